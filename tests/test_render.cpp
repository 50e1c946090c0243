// The frame renderer, the HUD and menus, floating texts, the level banner and
// the output stage, on small hand-made fixtures at depth 16.
#include <allegro.h>

#include <gtest/gtest.h>

#include "core/config.h"
#include "platform/i_driver.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/shop.h"
#include "output/output.h"
#include "output/scalers.h"
#include "render/render.h"
#include "render/text_box.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"
#include "support/kept_globals.h"

#include <cstring>
#include <vector>

namespace {

constexpr int MASK16 = 0xF81F;   // magenta at depth 16

// Raw 16-bit colours; distinct values are all these tests need.
constexpr int GROUND = 0x0011;
constexpr int MIDDLE = 0x0220;
constexpr int TOP = 0x3300;
constexpr int ENT_LOW = 0x0044;
constexpr int ENT_HIGH = 0x0550;
constexpr int ENT_SAME = 0x6600;
// The + 1 keeps cell 0 apart from the 0 that the buffers are cleared to, so a missing glyph can't
// pass for cell 0.
int small_colour(int cell) { return 0x0100 * (cell + 1); }
// A row holds 11 cells and is given 16 values, so no two cells share a colour: cell 2 of row 1 is
// 0x3012, cell 8 of row 0 is 0x3008.
int red_colour(int cell, int row) { return 0x3000 + row * 16 + cell; }
// The cell is the character code less 32, so 'R' (82) is cell 50 and shows as 0x2032.
int big_colour(int cell) { return 0x2000 + cell; }
int piece_colour(int i) { return 0x4000 + i; }
int icon_colour(int i) { return 0x5000 + i; }

// Saves the globals a test touches and puts them back afterwards, so the
// fixtures never leak into other suites.
class RenderTest : public ::testing::Test {
protected:
    // Saving comes first, because everything after it overwrites the saved globals. A test then
    // starts with an empty map, no art, no entities and no texts, and sees on the screen just what
    // it sets up itself.
    void SetUp() override {
        for (size_t i = 0; i < state_field_count; ++i)
            kept_.keep_bytes(state_fields[i].at, state_fields[i].size);
        kept_.keep(colour_mask); kept_.keep(low_pixel_mask); kept_.keep(q_colour_mask);
        kept_.keep(q_low_pixel_mask); kept_.keep(pixels_per_mask); kept_.keep(scaler_depth);

        std::memset(map_cells, 0, sizeof map_cells);
        map_width = VIEW_TILES_W;   // a map the view's size: no margins
        map_height = VIEW_TILES_H;
        std::memset(tile_sprites, 0, sizeof tile_sprites);
        std::memset(player_frames, 0, sizeof player_frames);
        std::memset(npc_frames, 0, sizeof npc_frames);
        std::memset(monster_frames, 0, sizeof monster_frames);
        std::memset(dialog_pieces, 0, sizeof dialog_pieces);
        // With the shared pictures null, a test that makes no fonts or HUD art gets no HUD pixels,
        // which is what lets BadTableLookupsDrawNothing expect a blank view.
        for (BITMAP** b : {&portrait_bitmap, &portrait_frame_bitmap, &shadow_bitmap,
                           &big_font_bitmap, &skeleton_bitmap, &small_font_bitmap,
                           &red_small_font_bitmap, &hand_bitmap, &energy_bar_bitmap,
                           &selection_bitmap, &objects_bitmap})
            *b = nullptr;
        // The buffer is 32 pixels wider and higher than the 320 x 240 view, whose top-left corner
        // is at (0, 0) of the buffer.
        back_buffer = bitmap(352, 272, 0);
        filter_buffer = bitmap(640, 480, 0);
        camera_x = camera_y = 0;
        for (Entity& e : entities) e = Entity{};
        // The kind is set by name, so an empty slot does not depend on what value Entity{} gives
        // it.
        for (Entity& e : entities) e.kind = Free;
        entity_count = 0;
        player_index = 32;          // no hero unless a test makes one
        target_index = 0;
        set_menu(MenuWalking);
        menu_cursor = 0;
        filter_mode = FilterNormal;
        floating_texts = nullptr;
        pending_text_box = nullptr;
        float_tick = 0;
        water_frame = 0;
    }

    // The order matters. The text list goes first, while the sheets its nodes point to still
    // exist, and the globals are restored last, because the steps before read floating_texts and
    // pending_text_box as the test left them.
    void TearDown() override {
        clear_floating_texts();
        if (pending_text_box) destroy_bitmap(pending_text_box);
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        kept_.restore();
    }

    // The fixture owns the result and destroys it in TearDown, so a test must not free it or hand
    // it to code that will. create_bitmap uses Allegro's current colour depth, which has to be 16
    // here.
    BITMAP* bitmap(int w, int h, int colour) {
        BITMAP* b = create_bitmap(w, h);
        clear_to_color(b, colour);
        bitmaps_.push_back(b);
        return b;
    }

    // A w x h sprite, transparent except the inclusive rectangle (x0,y0)-(x1,y1).
    RLE_SPRITE* sprite(int w, int h, int colour, int x0 = 0, int y0 = 0, int x1 = -1,
                       int y1 = -1) {
        // Drawn on a scratch bitmap filled with the mask colour, which get_rle_sprite turns into
        // transparent pixels. The sprite holds its own copy, so the scratch bitmap can go at once.
        // A negative x1 or y1 means up to the edge; with 0, 0, 3, 3 just a 4 x 4 corner is opaque.
        BITMAP* b = create_bitmap(w, h);
        clear_to_color(b, MASK16);
        rectfill(b, x0, y0, x1 < 0 ? w - 1 : x1, y1 < 0 ? h - 1 : y1, colour);
        RLE_SPRITE* s = get_rle_sprite(b);
        destroy_bitmap(b);
        sprites_.push_back(s);
        return s;
    }

    // Fills a slot of the entity table. (x, y) is the corner of the box, and the sprite's corner
    // lies dx left of it and dy above it: a box at (40, 40) with offsets 10 and 20 has its sprite
    // at (30, 20). The data pointer is stored as it is, so the stats must outlive the frames
    // drawn, and later changes to them show up in the next frame.
    Entity& place(int slot, uint8_t kind, int x, int y, int h, int dx, int dy, void* data) {
        Entity& e = entities[slot];
        e = Entity{};
        e.x = (uint16_t)x; e.y = (uint16_t)y; e.w = 16; e.h = (uint8_t)h;
        e.draw_dx = (uint8_t)dx; e.draw_dy = (uint8_t)dy;
        e.kind = kind;
        e.data = data;
        // The count grows to cover the slot but does not shrink here; a test that wants fewer
        // entities sets entity_count to 0 first.
        if (slot >= entity_count) entity_count = (uint8_t)(slot + 1);
        return e;
    }

    // map_cells is indexed column first. The rectangle is not held to map_width and map_height,
    // which lets a test put tiles beyond the edge of the map.
    void fill_layer(int layer, int w, int h, uint16_t tile) {
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) map_cells[x][y].layer[layer] = tile;
    }

    // Cells of the small fonts and the big font, each cell its own colour.
    void make_fonts() {
        // The small fonts have 11 cells of 8 x 8: '/' in cell 0 and the digits 0 to 9 in cells 1
        // to 10, so a character's cell is its code less 47. The red font has three such rows,
        // picked by the last argument of add_floating_text.
        small_font_bitmap = bitmap(88, 8, 0);
        red_small_font_bitmap = bitmap(88, 24, 0);
        for (int c = 0; c < 11; ++c) {
            rectfill(small_font_bitmap, 8 * c, 0, 8 * c + 7, 7, small_colour(c));
            for (int r = 0; r < 3; ++r)
                rectfill(red_small_font_bitmap, 8 * c, 8 * r, 8 * c + 7, 8 * r + 7,
                         red_colour(c, r));
        }
        big_font_bitmap = bitmap(256, 128, 0);
        for (int n = 0; n < 128; ++n) {
            // Sixteen cells to a row: cell 50 ('R') is at x 16 * 2 = 32, y 16 * 3 = 48.
            int x = 16 * (n % 16), y = 16 * (n / 16);
            rectfill(big_font_bitmap, x, y, x + 15, y + 15, big_colour(n));
        }
    }

    // The buffer reaches past the view, so rows 240 to 271 and columns 320 to 351 can be probed as
    // well.
    static int px(int x, int y) { return getpixel(back_buffer, x, y); }

    static bool view_is_blank() {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (getpixel(back_buffer, x, y) != 0) return false;
        return true;
    }

    // Each glyph of `text` from (x, y), `advance` apart, shows its cell.
    static void expect_text(int x, int y, const std::string& text, int advance) {
        // Glyph cells are 16 wide but stand 8 or 10 apart, so each one covers the right part of
        // the one before. The probe 2 pixels in from a glyph's left edge lies where its right
        // neighbour does not reach.
        for (size_t k = 0; k < text.size(); ++k)
            EXPECT_EQ(px(x + advance * (int)k + 2, y + 2), big_colour(text[k] - 32))
                << "'" << text << "' glyph " << k << " at x " << x + advance * (int)k;
    }

    static int list_length() {
        int n = 0;
        for (FloatingText* t = floating_texts; t; t = t->next) ++n;
        return n;
    }

private:
    KeptGlobals kept_;
    // Filled by sprite() and bitmap(), emptied by TearDown; whatever is in these two lists must
    // not be destroyed elsewhere.
    std::vector<RLE_SPRITE*> sprites_;
    std::vector<BITMAP*> bitmaps_;
};

// --- layers and depth order -------------------------------------------------

TEST_F(RenderTest, EntitiesSitBetweenTheLayersByTheirBoxRow) {
    tile_sprites[1] = sprite(16, 16, GROUND);
    tile_sprites[2] = sprite(16, 16, MIDDLE);
    tile_sprites[3] = sprite(16, 16, TOP, 0, 0, 3, 3);
    fill_layer(0, 4, 4, 1);
    map_cells[1][0].layer[1] = 2;
    map_cells[1][1].layer[1] = 2;
    map_cells[1][0].layer[2] = 3;
    // An NPC's entry is kind * 16 + frame * 4 + dir, so with frame and direction 0 the kinds 0, 1
    // and 2 use entries 0, 16 and 32.
    npc_frames[0] = sprite(16, 32, ENT_LOW);      // kind 0
    npc_frames[16] = sprite(16, 32, ENT_HIGH);    // kind 1
    npc_frames[32] = sprite(16, 32, ENT_SAME);    // kind 2
    NpcInfo low{}, high{}, same{};
    high.sprite = 1;
    same.sprite = 2;
    // Slot 0 stands in row 1, its sprite reaching up into row 0; slot 1
    // stands in row 0 at the same place, later in the table.
    place(0, Character, 16, 16, 16, 0, 16, &low);
    place(1, Character, 16, 0, 16, 0, 0, &high);
    // Slots 2 and 3 share row 1 and overlap at x 56..63.
    place(2, Character, 48, 16, 16, 0, 16, &same);
    place(3, Character, 56, 16, 16, 0, 16, &low);

    draw_frame();

    // Slot 1 comes later in the table and its sprite covers this pixel too, so drawing in plain
    // table order would leave ENT_HIGH here.
    EXPECT_EQ(px(24, 8), ENT_LOW) << "a lower row covers a higher row's entity and layer 1";
    EXPECT_EQ(px(24, 24), MIDDLE) << "the entity's own row's layer 1 covers it";
    EXPECT_EQ(px(17, 1), TOP) << "layer 2 lies over everything";
    EXPECT_EQ(px(24, 5), ENT_LOW) << "layer 2 is transparent outside its pixels";
    EXPECT_EQ(px(50, 8), ENT_SAME);
    EXPECT_EQ(px(60, 8), ENT_LOW) << "same row: table order";
    EXPECT_EQ(px(8, 40), GROUND);
}

TEST_F(RenderTest, TileZeroIsGroundOnly) {
    tile_sprites[0] = sprite(16, 16, ENT_HIGH);
    tile_sprites[5] = sprite(16, 16, GROUND);
    map_cells[1][0].layer[0] = 5;      // layers 1 and 2 hold tile 0 everywhere

    compose_frame();

    EXPECT_EQ(px(8, 8), ENT_HIGH);
    // If layers 1 and 2 drew tile 0 as well, its sprite would cover tile 5 at this pixel.
    EXPECT_EQ(px(24, 8), GROUND);
}

TEST_F(RenderTest, CellsBeyondTheMapStayColourZeroOnEveryLayer) {
    map_width = 21;   // one column and one row more than the view
    map_height = 16;
    tile_sprites[1] = sprite(16, 16, GROUND);
    tile_sprites[2] = sprite(16, 16, MIDDLE);
    tile_sprites[3] = sprite(16, 16, TOP, 0, 0, 3, 3);
    // The cells are filled well past the 21 x 16 map, so it is the map's size, not an empty cell,
    // that has to keep them off the screen.
    for (int layer = 0; layer < 3; ++layer) fill_layer(layer, 30, 30, (uint16_t)(layer + 1));
    camera_x = 20;    // first column 1, shifted 4 pixels left
    camera_y = 16;    // first row 1

    compose_frame();

    EXPECT_EQ(px(10, 10), MIDDLE);
    // Column 2 starts at world x 32, which the camera at 20 puts at view x 12; the 4 x 4 corner of
    // the layer 2 tile begins there.
    EXPECT_EQ(px(12, 0), TOP);
    EXPECT_EQ(px(315, 10), MIDDLE) << "map column 20 ends at view x 315";
    EXPECT_EQ(px(316, 10), 0) << "map column 21 is outside a 21-wide map";
    // World x 336 less 20: this is where column 21 would show its layer 2 corner.
    EXPECT_EQ(px(316, 0), 0);
    EXPECT_EQ(px(10, 240), 0) << "map row 16 is outside a 16-high map";
}

// A map smaller than the view sits in its middle, black around it; what
// stands on it goes with it, and the HUD stays at the view's corner.
TEST_F(RenderTest, ASmallMapIsCentredInTheView) {
    make_fonts();
    tile_sprites[1] = sprite(16, 16, GROUND);
    hand_bitmap = bitmap(4, 4, ENT_HIGH);
    npc_frames[0] = sprite(16, 16, ENT_LOW);
    NpcInfo npc{};
    PlayerStats stats{};
    stats.hp = stats.max_hp = 5;
    // The margins are half of what the map leaves free: 14 tiles are 224 pixels, so (320 - 224) /
    // 2 = 48, and 11 rows are 176, so (240 - 176) / 2 = 32. The sizes cover margins on both axes,
    // on one alone, and a map of just two cells.
    struct Case { int w, h, left, top; } cases[] = {{14, 11, 48, 32}, {20, 11, 0, 32}, {19, 15, 8, 0}, {2, 1, 144, 112}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        std::memset(map_cells, 0, sizeof map_cells);
        map_width = (uint8_t)c.w;
        map_height = (uint8_t)c.h;
        fill_layer(0, c.w, c.h, 1);
        // Starting the count again lets place() rebuild the same two slots for each map size.
        entity_count = 0;
        place(0, Hero, 0, 0, 8, 0, 0, &stats);
        player_index = 0;
        place(1, Character, 0, 0, 16, 0, 0, &npc);
        set_menu(MenuTarget);
        target_index = 1;
        clear_floating_texts();
        // At tick 0 the number is drawn at its own position, the map's corner. It covers 8 x 8
        // pixels there, which is why the character is probed at 9, 9, outside it.
        add_floating_text(nullptr, 0, 0, 20, "7", 0);
        compose_frame();
        int right = c.left + 16 * c.w, bottom = c.top + 16 * c.h;
        // Without a margin on a side, the pixel next to the map is outside the view, so that side
        // is not probed.
        if (c.left > 0) { EXPECT_EQ(px(c.left - 1, c.top + 1), 0) << "black left of the map"; }
        if (right < 320) { EXPECT_EQ(px(right, bottom - 1), 0) << "black right of it"; }
        if (c.top > 0) { EXPECT_EQ(px(right - 1, c.top - 1), 0) << "black above"; }
        if (bottom < 240) { EXPECT_EQ(px(c.left + 1, bottom), 0) << "black below"; }
        EXPECT_EQ(px(right - 1, bottom - 1), GROUND);
        EXPECT_EQ(px(c.left + 9, c.top + 9), ENT_LOW) << "a character at the map's corner";
        EXPECT_EQ(px(c.left + 2, c.top + 2), red_colour(8, 0)) << "a number over it";
        EXPECT_EQ(px(c.left + 11, c.top + 1), ENT_HIGH) << "the pointer's hand 10 pixels right";
        // One digit stands at x 52 to 59 from y 213 down, and '5' is cell 6. The place is the same
        // for each map size, since the HUD does not move with the map's margins.
        EXPECT_EQ(px(54, 215), small_colour(6)) << "the HUD's hit points at the view's corner";
    }
}

TEST_F(RenderTest, EachKindDrawsTheFrameItsIndexSelects) {
    constexpr int SHADOW = 0x0707, MONSTER = 0x7070, NPC = 0x0A0A, PLAYER = 0xA0A0;
    shadow_bitmap = bitmap(12, 6, SHADOW);
    // Monster kind 1, state 9, frame 0, dir 2: entry 1*40 + 9*4 + 2. Only its
    // last five columns are opaque, so the shadow shows beside them.
    monster_frames[78] = sprite(20, 30, MONSTER, 15, 0, 19, 29);
    // Kind 2, frame 1, direction 3: entry 2 * 16 + 1 * 4 + 3 = 39.
    npc_frames[2 * 16 + 1 * 4 + 3] = sprite(8, 8, NPC);
    // The hero's entry is (state + frame) * 4 + dir. Attack is 7, so with frame 2 and direction 1
    // it is entry 37.
    player_frames[(7 + 2) * 4 + 1] = sprite(8, 8, PLAYER);
    MonsterStats ms{};
    ms.sprite = 1;
    NpcInfo ni{};
    ni.sprite = 2;
    Entity& m = place(0, Monster, 40, 40, 10, 10, 20, &ms);
    m.state = Struck; m.dir = Up;
    Entity& c = place(1, Character, 100, 40, 8, 0, 0, &ni);
    c.frame = 1; c.dir = Right;
    // The player slot draws the hero's frames whatever its kind, without a shadow.
    MonsterStats other{};
    Entity& p = place(2, Monster, 150, 40, 8, 0, 0, &other);
    p.state = Attack; p.frame = 2; p.dir = Left;
    player_index = 2;

    compose_frame();

    EXPECT_EQ(px(42, 42), SHADOW) << "shadow at the box's top-left";
    EXPECT_EQ(px(47, 42), MONSTER) << "sprite drawn over the shadow";
    EXPECT_EQ(px(50, 42), SHADOW);
    // The sprite's corner is at (30, 20), and this pixel of it is transparent; a shadow placed by
    // the sprite instead of by the box would show here.
    EXPECT_EQ(px(35, 25), 0) << "no shadow at the sprite's own corner";
    EXPECT_EQ(px(102, 42), NPC);
    EXPECT_EQ(px(152, 42), PLAYER);
    // The hero's sprite ends at x 157 while a 12 pixel shadow from x 150 would reach 161, so at x
    // 160 a shadow could not hide behind the sprite.
    EXPECT_EQ(px(160, 42), 0) << "the player slot has no shadow";
}

TEST_F(RenderTest, TopLayerIsTranslucentOnlyForStoredTiles560To569) {
    // Sets the mix that draw_trans_rle_sprite uses, alpha 122 of 255, so a translucent tile should
    // come out between the water and the ground colour.
    set_trans_blender(122, 122, 122, 122);
    // Real colours are needed here instead of the raw values above, because blending works on the
    // red, green and blue parts.
    const int ground = makecol(200, 40, 40);
    const int water = makecol(40, 200, 240);
    tile_sprites[1] = sprite(16, 16, ground);
    fill_layer(0, 4, 1, 1);
    // Frame 1 adds 10 to a tile of the group, so stored 560 and 569 need the sprites 570 and 579.
    // Entries 560 and 569 stay empty: drawing the stored number would leave bare ground.
    for (int t : {559, 570, 579}) tile_sprites[t] = sprite(16, 16, water);
    water_frame = 1;                     // animated tiles show their frame 1
    map_cells[0][0].layer[2] = 560;      // drawn as 570, translucent
    map_cells[1][0].layer[2] = 570;      // stored past the group: opaque
    map_cells[2][0].layer[2] = 559;
    map_cells[3][0].layer[2] = 569;      // drawn as 579, translucent

    compose_frame();

    // The expected colour comes from the same Allegro call on a plain ground tile, not from a
    // worked-out value. The check that it differs from the water colour makes sure that opaque and
    // blended can be told apart.
    BITMAP* ref = bitmap(16, 16, ground);
    draw_trans_rle_sprite(ref, tile_sprites[570], 0, 0);
    const int blended = getpixel(ref, 8, 8);
    ASSERT_NE(blended, water);
    EXPECT_EQ(px(8, 8), blended);
    EXPECT_EQ(px(24, 8), water);
    EXPECT_EQ(px(40, 8), water);
    EXPECT_EQ(px(56, 8), blended);
}

TEST_F(RenderTest, BadTableLookupsDrawNothing) {
    map_cells[0][0].layer[0] = 600;      // past the table
    map_cells[1][0].layer[0] = 65535;
    map_cells[2][0].layer[0] = 4;        // entry never loaded
    map_cells[0][0].layer[1] = 700;
    map_cells[1][0].layer[2] = 569;      // frame 3 would be 599, not loaded
    water_frame = 3;
    NpcInfo far_npc{};
    // Kind 255 would select entry 255 * 16 = 4080, and the monster kind 200 below entry 200 * 40 =
    // 8000.
    far_npc.sprite = 255;
    MonsterStats far_monster{};
    far_monster.sprite = 200;
    place(0, Character, 10, 10, 8, 0, 0, &far_npc);
    place(1, Monster, 30, 10, 8, 0, 0, &far_monster);
    place(2, Character, 50, 10, 8, 0, 0, nullptr);
    place(3, Monster, 70, 10, 8, 0, 0, nullptr);
    PlayerStats stats{};
    stats.hp = stats.max_hp = 10;
    // One carried item keeps the inventory from being empty, so the menu has an entry and an icon
    // to look up, with a cursor of 200 and no pictures loaded.
    stats.item_counts[0] = 1;
    Entity& hero_slot = place(4, Hero, 90, 10, 8, 0, 0, &stats);
    // State 250 would give hero entry 250 * 4 = 1000.
    hero_slot.state = 250;
    player_index = 4;
    BITMAP* sheet = bitmap(8, 8, GROUND);
    add_floating_text(sheet, 100, 100, 0, "9", 0);     // sheet with no frames
    // 8 rows shared among 30 pictures give a picture height of 0 in whole numbers.
    add_floating_text(sheet, 120, 100, 30, "", 0);     // taller than its sheet
    target_index = 200;

    for (MenuState state : {MenuTarget, MenuInventory, MenuShop}) {
        set_menu(state);
        menu_cursor = 200;
        compose_frame();
        EXPECT_TRUE(view_is_blank()) << "menu state " << int(state);
    }
    // With a life of 0 frames the first node is finished at tick 0 and goes without any float
    // tick. The second has a life of 30 and is still at tick 0 after the three frames.
    EXPECT_EQ(list_length(), 1) << "the frameless node expired at once";
}

// --- HUD and menus ------------------------------------------------------------

TEST_F(RenderTest, HudNumbersEndAtTheSlash) {
    make_fonts();
    portrait_bitmap = bitmap(16, 16, 0x0F0F);
    portrait_frame_bitmap = bitmap(16, 16, MASK16);
    // Just the border of the frame is opaque; inside it the mask colour lets the portrait show
    // through.
    rect(portrait_frame_bitmap, 0, 0, 15, 15, 0xF0F0);
    energy_bar_bitmap = bitmap(22, 35, 0);
    // Five levels of 7 rows each, the weapon gauge in the left 11 columns and the magic gauge in
    // the right 11. Level 3 is taken from rows 21 to 27.
    for (int level = 0; level < 5; ++level) {
        rectfill(energy_bar_bitmap, 0, 7 * level, 10, 7 * level + 6, 0x1100 + level);
        rectfill(energy_bar_bitmap, 11, 7 * level, 21, 7 * level + 6, 0x2200 + level);
    }
    PlayerStats stats{};
    // Five digits over a maximum of 99 show that the value is neither cut nor held to the maximum.
    // It ends at the slash at x 60, so it starts at 60 - 5 * 8 = 20.
    stats.hp = 12345; stats.max_hp = 99;
    stats.mp = 0; stats.max_mp = 5;
    stats.weapon_gauge = 3; stats.magic_gauge = 4;
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;

    compose_frame();

    struct Glyph { int x, y; char c; };
    const Glyph glyphs[] = {
        {20, 213, '1'}, {28, 213, '2'}, {36, 213, '3'}, {44, 213, '4'}, {52, 213, '5'},
        {60, 213, '/'}, {68, 213, '9'}, {76, 213, '9'},
        {52, 223, '0'}, {60, 223, '/'}, {68, 223, '5'},
    };
    for (const Glyph& g : glyphs)
        EXPECT_EQ(px(g.x + 4, g.y + 4), small_colour(g.c - 47)) << g.c << " at " << g.x;
    // A second digit would cover x 44 to 51.
    EXPECT_EQ(px(47, 226), 0) << "nothing left of a one-digit value";
    // The second 9 covers x 76 to 83, so 84 is the first pixel after it.
    EXPECT_EQ(px(84, 216), 0) << "nothing after the maximum";
    EXPECT_EQ(px(8, 217), 0x1100 + 3) << "weapon gauge strip";
    EXPECT_EQ(px(8, 226), 0x2200 + 4) << "magic gauge strip";
    EXPECT_EQ(px(16, 229), 0xF0F0) << "frame over the portrait";
    EXPECT_EQ(px(17, 228), 0x0F0F);
}

TEST_F(RenderTest, TargetPointerIsRaisedToWorldRowZero) {
    hand_bitmap = bitmap(6, 6, 0x0BB0);
    camera_y = 0;
    struct Case { int y, hand_y; };
    // The hand is 10 right of the target and 10 above it, but not above world row 0: y 4 would
    // give -6 and is raised to 0, y 30 gives 20.
    for (const Case& c : {Case{4, 0}, Case{30, 20}}) {
        // The null data makes the monster itself draw nothing, so just the hand can colour the
        // pixels; the pointer needs no more than the target's position.
        place(1, Monster, 50, c.y, 8, 0, 0, nullptr);
        target_index = 1;
        set_menu(MenuTarget);
        compose_frame();
        EXPECT_EQ(px(60, c.hand_y), 0x0BB0) << "target y " << c.y;
        EXPECT_EQ(px(59, c.hand_y), 0);
        EXPECT_EQ(px(60, c.hand_y + 6), 0);
    }
}

TEST_F(RenderTest, InventoryStripNamesTheSelectedItemAndItsCount) {
    make_fonts();
    selection_bitmap = bitmap(24, 24, MASK16);
    rect(selection_bitmap, 0, 0, 23, 23, 0x0CC0);
    objects_bitmap = bitmap(64, 16, 0);
    for (int i = 0; i < 4; ++i) rectfill(objects_bitmap, 16 * i, 0, 16 * i + 15, 15, icon_colour(i));
    PlayerStats stats{};
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;
    set_menu(MenuInventory);
    menu_cursor = 1;

    // The stats are still zero, so no slot holds an item, whatever the cursor says.
    compose_frame();
    EXPECT_EQ(px(8, 12), 0x0CC0) << "the selection frame";
    EXPECT_NE(px(20, 24), icon_colour(0)) << "empty inventory: no icon";
    expect_text(40, 8, "Nothing carried", 8);

    // Item 3 has no name of its own and falls back to its number. 255 is the largest count a
    // uint8_t holds and gives the widest text.
    struct Case { uint8_t id, count; const char* name; const char* count_text; } cases[] = {
        {1, 7, "Big potion", "x7"}, {3, 255, "Item 3", "x255"}, {0, 1, "Potion", "x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 holds a different item, so an icon or name taken from there instead of from the
        // cursor's slot 1 would fail.
        stats.item_ids[0] = 2;
        stats.item_counts[0] = 1;
        stats.item_ids[1] = c.id;
        stats.item_counts[1] = c.count;
        compose_frame();
        EXPECT_EQ(px(20, 24), icon_colour(c.id == 3 ? 3 : c.id));
        expect_text(40, 8, c.name, 8);
        // The count ends at x 300 whatever its length: "x7" starts at 284, "x255" at 268.
        expect_text(300 - 8 * (int)std::strlen(c.count_text), 8, c.count_text, 8);
        expect_text(40, 24, "Right: next Z: use S: close", 8);
    }

    // A value that is none of the menus tested here. No map tile is loaded, so without an overlay
    // the pixel goes back to 0.
    set_menu(MenuState(7));
    compose_frame();
    EXPECT_EQ(px(8, 12), 0) << "other states draw no overlay";
}

TEST_F(RenderTest, ShopStripLabelsTheItemItsPriceAndTheGold) {
    make_fonts();
    objects_bitmap = bitmap(64, 16, 0);
    for (int i = 0; i < 4; ++i) rectfill(objects_bitmap, 16 * i, 0, 16 * i + 15, 15, icon_colour(i));
    store_count = 3;
    // Entry 2 sells item 1. The two numbers differ so that an icon or name looked up by the cursor
    // instead of by the item would show.
    store_items[2] = 1;
    store_prices[2] = 25;
    PlayerStats stats{};
    stats.gold = 340;
    stats.item_counts[0] = 1;
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;
    set_menu(MenuShop);
    menu_cursor = 2;

    compose_frame();

    EXPECT_EQ(px(20, 24), icon_colour(1)) << "icon of the entry's item";
    expect_text(40, 8, "Big potion", 8);
    expect_text(40, 24, "Price 25 Gp", 8);
    // Right-aligned to x 300 with 8 pixels a character: the 11 characters of the gold start at
    // 212, the 16 of the key help at 172.
    expect_text(300 - 8 * 11, 8, "Gold 340 Gp", 8);
    expect_text(300 - 8 * 16, 24, "Z: buy  A: leave", 8);
    EXPECT_EQ(px(20, 50), 0) << "the strip ends at y 48: the room below shows";
}

// A shop with nothing on offer (a missing or empty store file) says so and
// shows the gold, never item 0 for 0 Gp.
TEST_F(RenderTest, EmptyShopSaysNothingIsForSale) {
    make_fonts();
    selection_bitmap = bitmap(24, 24, MASK16);
    rect(selection_bitmap, 0, 0, 23, 23, 0x0CC0);
    objects_bitmap = bitmap(64, 16, 0);
    for (int i = 0; i < 4; ++i) rectfill(objects_bitmap, 16 * i, 0, 16 * i + 15, 15, icon_colour(i));
    PlayerStats stats{};
    stats.gold = 7;
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;
    set_menu(MenuShop);
    // An empty shop, and a shop of two entries (0 and 1) with the cursor at 2, one past the last.
    struct Case { int count, cursor; } cases[] = {{0, 0}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", cursor " << c.cursor);
        parse_store(nullptr, 0);   // every entry item 0 at price 0
        // Set after parse_store, so that the count under test is the one the frame sees.
        store_count = (uint8_t)c.count;
        menu_cursor = (uint8_t)c.cursor;
        compose_frame();
        EXPECT_EQ(px(8, 12), 0x0CC0) << "the frame";
        EXPECT_NE(px(20, 24), icon_colour(0)) << "no icon";
        expect_text(40, 8, "Nothing for sale", 8);
        // (42, 26) is inside the first glyph of the price line, which a shop with goods draws at
        // (40, 24).
        EXPECT_NE(px(42, 26), big_colour('P' - 32)) << "no price";
        expect_text(300 - 8 * 9, 8, "Gold 7 Gp", 8);
    }
}

// --- the pause ---------------------------------------------------------------

TEST_F(RenderTest, PausePanelShowsTheStatusThenTheItems) {
    make_fonts();
    map_width = map_height = 20;
    // White, so that dimming is easy to work out: the channels 31, 63 and 31 halve to 15, 31 and
    // 15, which pack to 0x7BEF.
    tile_sprites[1] = sprite(16, 16, 0xFFFF);
    fill_layer(0, 20, 20, 1);
    PlayerStats stats{};
    stats.level = 3; stats.exp = 25; stats.next_level_exp = 40;
    stats.hp = 80; stats.max_hp = 120; stats.mp = 6; stats.max_mp = 30;
    stats.attack = 14; stats.defence = 4; stats.gold = 340;
    stats.item_ids[0] = 0; stats.item_counts[0] = 2;
    stats.item_ids[1] = 9; stats.item_counts[1] = 12;
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;

    pause_page = PauseStatus;
    compose_frame();
    EXPECT_EQ(px(2, 2), 0x7BEF) << "the view around the panel is dimmed to half";
    // Headings are centred with 10 pixels a character: 19 characters are 190 wide and start at
    // (320 - 190) / 2 = 65, and the 13 of "Items carried" start at 95.
    expect_text(65, 20, "Paused  S: settings", 10);
    struct Line { const char* label; const char* value; } lines[] = {
        {"Level", "3"}, {"Experience", "25/40"}, {"Hit points", "80/120"}, {"Magic points", "6/30"},
        {"Attack", "14"}, {"Defence", "4"}, {"Gold", "340 Gp"},
    };
    int y = 48;
    for (const Line& l : lines) {
        expect_text(24, y, l.label, 10);
        expect_text(160, y, l.value, 10);
        y += 20;
    }

    pause_page = PauseItems;
    compose_frame();
    expect_text(95, 20, "Items carried", 10);
    expect_text(20, 44, "Potion", 10);
    expect_text(146, 44, "2", 10);
    expect_text(20, 60, "Item 9", 10);
    // Counts are right-aligned to x 156: one digit starts at 146, two at 136. Item 9 has no name,
    // so its number stands in for one.
    expect_text(136, 60, "12", 10);

    pause_page = PauseOff;
    compose_frame();
    EXPECT_EQ(px(2, 2), 0xFFFF) << "no pause, no panel";
}

// --- banners -------------------------------------------------------------------

TEST_F(RenderTest, BannersLieOverEveryLayerAndMenuNumbersStayInTheWorld) {
    make_fonts();
    for (int i = 0; i < 15; ++i) dialog_pieces[i] = sprite(16, 16, piece_colour(i));
    map_width = map_height = 20;
    tile_sprites[3] = sprite(16, 16, TOP);
    // An opaque top layer over the whole map hides whatever is drawn beneath it, so what still
    // shows must have been drawn later.
    fill_layer(2, 20, 20, 3);
    camera_x = 48;
    camera_y = 32;
    show_banner("Game saved");
    show_banner("Reached level 2");
    add_floating_text(nullptr, 100, 100, 20, "7", 0);
    compose_frame();
    EXPECT_EQ(px(0, 0), piece_colour(0)) << "the first banner over the top layer";
    EXPECT_EQ(px(0, 32), piece_colour(0)) << "the second under it";
    EXPECT_EQ(px(0, 64), TOP);
    // View (54, 70), below the two banners, which end at y 64, so it is the top layer and not a
    // banner that hides the number.
    EXPECT_EQ(px(100 - 48 + 2, 100 - 32 + 2), TOP) << "a number stays under the top layer";

    // Scrolled, the banners stay where they were in the view.
    camera_x = 80;
    compose_frame();
    EXPECT_EQ(px(0, 0), piece_colour(0));
    EXPECT_EQ(px(304, 32), piece_colour(2));

    // Under the shop's strip, not over it.
    PlayerStats stats{};
    place(0, Hero, 200, 100, 8, 0, 0, &stats);
    player_index = 0;
    // The shop strip takes the rows down to y 48, so the banners move to 48 and 80 and end at 112.
    set_menu(MenuShop);
    compose_frame();
    EXPECT_EQ(px(0, 48), piece_colour(0));
    EXPECT_EQ(px(0, 80), piece_colour(0));
    EXPECT_EQ(px(0, 112), TOP);
}

TEST_F(RenderTest, PendingTextBoxIsDrawnOnceAndFreed) {
    // Made with create_bitmap and not with the fixture's bitmap(), because compose_frame destroys
    // it; in the fixture's list it would be freed twice.
    pending_text_box = create_bitmap(32, 16);
    clear_to_color(pending_text_box, 0x0D0D);
    compose_frame();
    EXPECT_EQ(px(0, 0), 0x0D0D);   // at the view's top-left
    EXPECT_EQ(px(31, 15), 0x0D0D);
    EXPECT_EQ(px(32, 15), 0);
    EXPECT_EQ(px(31, 16), 0);
    EXPECT_EQ(pending_text_box, nullptr);
    // The second frame shows the box is gone from the buffer too, not just from the pointer.
    compose_frame();
    EXPECT_EQ(px(0, 0), 0);
}

// --- floating texts --------------------------------------------------------------

TEST_F(RenderTest, FloatingTextRisesTwoPixelsPerTick) {
    make_fonts();
    camera_x = 16;
    camera_y = 8;
    FloatingText* t = add_floating_text(nullptr, 100, 80, 20, "123", 1);
    // Five ticks raise it 10 pixels: 80 - 10 - 8 for the camera puts it at view y 62, and 100 - 16
    // at x 84. The digits 1, 2 and 3 are cells 2, 3 and 4.
    t->tick = 5;

    compose_frame();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(px(84 + 8 * k + 3, 62 + 3), red_colour(2 + k, 1)) << "glyph " << k;
    EXPECT_EQ(t->tick, 5) << "no float tick, no ageing";

    float_tick = FLAG_RAISED;
    compose_frame();
    EXPECT_EQ(t->tick, 6) << "one step per frame";
    EXPECT_EQ(float_tick, 0);
    EXPECT_EQ(px(84 + 3, 60), red_colour(2, 1)) << "new height";
    // The old glyph covered rows 62 to 69 and the new one covers 60 to 67, so row 69 can come just
    // from the pass before the tick was counted.
    EXPECT_EQ(px(84 + 3, 69), red_colour(2, 1)) << "first pass drew the old height";
}

// Pictures and numbers that start above or left of the view are drawn cut,
// never dropped: a world corner left of or above the camera is negative.
TEST_F(RenderTest, FloatingTextsNearTheTopOrLeftEdgeAreDrawnClipped) {
    make_fonts();
    constexpr int SHEET = 0x0F0F;
    struct Probe { int x, y, colour; };
    struct Case {
        const char* what;
        // One picture is sheet_h / frames rows high: 720 / 12 = 60 for the magic, 300 / 10 = 30
        // for the remains.
        int sheet_w, sheet_h, frames;   // no sheet when 0
        // A sheet is drawn 10 left of the node and 50 above it, so the node (70, 20) has its
        // picture's corner at (60, -30). Text starts at the node's own x.
        int x, y;                       // the node, as its maker adds it
        const char* text;
        uint16_t cam_x, cam_y;
        std::vector<Probe> probes;
    } cases[] = {
        // Magic over a target at (100, 30): the node is (70, 20), the
        // picture's corner (60, -30): its lower 30 rows show.
        {"magic, target near the top", 60, 720, 12, 70, 20, "", 0, 0,
         {{61, 0, SHEET}, {118, 29, SHEET}, {61, 30, 0}, {59, 0, 0}}},
        // Magic over a target at (20, 100): corner (-20, 40).
        {"magic, target near the left", 60, 720, 12, -10, 90, "", 0, 0,
         {{0, 41, SHEET}, {39, 99, SHEET}, {40, 41, 0}, {0, 100, 0}}},
        // The F2 animation over a target at (40, 100): the node is (-10, 100).
        {"F2 animation near the left", 60, 720, 12, -10, 100, "", 0, 0,
         {{0, 50, SHEET}, {39, 50, SHEET}, {40, 50, 0}}},
        // Remains of a monster at y 20: the node is (100, 30), corner (90, -20).
        {"remains near the top", 30, 300, 10, 100, 30, "", 0, 0,
         {{90, 0, SHEET}, {119, 9, SHEET}, {90, 10, 0}}},
        // The same remains seen by a camera lower down the map.
        {"remains above the camera", 30, 300, 10, 100, 46, "", 0, 16,
         {{90, 0, SHEET}, {90, 9, SHEET}, {90, 10, 0}}},
        // A number at y 4 after 5 ticks: its glyphs start at y -6.
        {"number near the top", 0, 0, 0, 100, 4 + 10, "12", 0, 10,
         {{103, 0, red_colour(2, 0)}, {111, 1, red_colour(3, 0)}, {103, 2, 0}}},
        {"number left of the view", 0, 0, 0, -4, 100, "12", 0, 0,
         {{0, 91, red_colour(2, 0)}, {3, 91, red_colour(2, 0)}, {4, 91, red_colour(3, 0)}, {12, 91, 0}}},
    };
    for (const Case& c : cases) {
        BITMAP* sheet = c.frames ? bitmap(c.sheet_w, c.sheet_h, SHEET) : nullptr;
        camera_x = c.cam_x;
        camera_y = c.cam_y;
        FloatingText* t = add_floating_text(sheet, c.x, c.y, c.frames ? c.frames : 20, c.text, 0);
        // The numbers have risen 10 pixels by tick 5, so a node at y 100 shows its glyphs in rows
        // 90 to 97.
        if (!c.frames) t->tick = 5;
        compose_frame();
        for (const Probe& p : c.probes)
            EXPECT_EQ(px(p.x, p.y), p.colour) << c.what << " at (" << p.x << ", " << p.y << ")";
        // The list must be empty before the next case, or the old node would be drawn into its
        // probes.
        clear_floating_texts();
    }
}

TEST_F(RenderTest, HeadsExpireOneAPassAndOnlyAtTheHead) {
    make_fonts();
    constexpr int SHEET_A = 0x0E0E, SHEET_B = 0xE0E0;
    BITMAP* a_sheet = bitmap(8, 80, SHEET_A);     // 20 pictures of 4 rows
    BITMAP* b_sheet = bitmap(8, 40, SHEET_B);     // 10 pictures
    add_floating_text(a_sheet, 110, 100, 20, "", 0);     // shown at (100, 50)
    add_floating_text(b_sheet, 150, 100, 10, "7", 2);    // shown at (140, 50)
    const int b_text = red_colour('7' - 47, 2);

    // Ten ticks finish the second node, whose life is 10, while the head with a life of 20 is
    // halfway. Nodes are removed just at the head, so the finished one has to wait.
    for (int frame = 1; frame <= 10; ++frame) {
        float_tick = FLAG_RAISED;
        compose_frame();
    }
    float_tick = FLAG_RAISED;
    compose_frame();
    EXPECT_EQ(list_length(), 2) << "an expired node waits behind the head";
    // Its pictures are 40 / 10 = 4 rows high, so picture 10 would start at row 40, the end of the
    // sheet.
    EXPECT_EQ(px(142, 51), 0) << "its sheet is past its last picture";
    // The text stops at 100 - 2 * 10 = 80 and covers rows 80 to 87, however long the node waits.
    EXPECT_EQ(px(152, 81), b_text) << "its text stays at the final height";
    EXPECT_EQ(px(102, 51), SHEET_A);

    for (int frame = 12; frame <= 19; ++frame) {
        float_tick = FLAG_RAISED;
        compose_frame();
    }
    // Nineteen ticks so far: the head is one short of its life of 20, and the second node is still
    // behind it.
    EXPECT_EQ(list_length(), 2);
    EXPECT_EQ(floating_texts->tick, 19);

    // The head ends in the first pass and goes in the second; the node behind
    // it is drawn once more there and goes in the third.
    float_tick = FLAG_RAISED;
    compose_frame();
    EXPECT_EQ(list_length(), 0);
    EXPECT_EQ(px(102, 51), SHEET_A) << "its last picture, from the first pass";
    EXPECT_EQ(px(152, 81), b_text);

    // Two finished nodes: the first pass removes only the head and still
    // draws the second.
    add_floating_text(nullptr, 110, 100, 3, "", 0)->tick = 3;
    add_floating_text(nullptr, 150, 100, 10, "7", 2)->tick = 10;
    compose_frame();
    EXPECT_EQ(list_length(), 0);
    EXPECT_EQ(px(152, 81), b_text) << "one head removed per pass";
}

TEST_F(RenderTest, FloatingTextLiesOverRowsZeroTo16AndUnderRow17) {
    make_fonts();
    map_width = 20;
    map_height = 18;
    tile_sprites[1] = sprite(16, 16, GROUND);
    tile_sprites[2] = sprite(16, 16, MIDDLE);
    fill_layer(0, 20, 18, 1);
    camera_y = 8;                        // row 16 at y 248..263, row 17 at 264..279
    map_cells[2][16].layer[1] = 2;
    map_cells[4][17].layer[1] = 2;
    npc_frames[0] = sprite(16, 16, ENT_LOW);
    NpcInfo npc{};
    place(0, Character, 100, 188, 16, 0, 0, &npc);      // box bottom in world row 12
    const int one = red_colour('1' - 47, 0);
    add_floating_text(nullptr, 32, 258, 20, "1", 0);     // view (32, 250)
    add_floating_text(nullptr, 64, 274, 20, "1", 0);     // view (64, 266)
    add_floating_text(nullptr, 102, 190, 20, "1", 0);    // over the character
    add_floating_text(nullptr, 150, 8, 20, "1", 0);      // view row 0
    add_floating_text(nullptr, 200, 88, 20, "1", 0);     // view row 5
    // The list is drawn once in row 0 at the old heights and again after row 16 at the new ones.
    // The probes below pick pixels that just one of the two passes can reach.
    float_tick = FLAG_RAISED;                            // every text rises 2

    compose_frame();

    EXPECT_EQ(px(34, 252), one) << "over layer 1 of row 16";
    // The text has risen to rows 264 to 271 of the view, but row 17 is drawn after the last pass
    // and covers it.
    EXPECT_EQ(px(66, 268), MIDDLE) << "under layer 1 of row 17";
    EXPECT_EQ(px(104, 184), one) << "over an entity of a later row";
    EXPECT_EQ(px(104, 194), ENT_LOW);
    // The old glyph filled view rows 0 to 7, the new one -2 to 5, so row 6 belongs to the first
    // pass.
    EXPECT_EQ(px(152, 6), one) << "the old height stays in row 0";
    EXPECT_EQ(px(152, 3), one);
    // The old glyph filled rows 80 to 87, the new one 78 to 85. Row 86 held the first pass until
    // the ground of view row 5 was drawn over it.
    EXPECT_EQ(px(202, 86), GROUND) << "the old height is covered in later rows";
    EXPECT_EQ(px(202, 83), one);
}

// --- banner ----------------------------------------------------------------------

TEST_F(RenderTest, LevelBannerLayout) {
    make_fonts();
    // The pieces are opaque in their top-left 8 x 8 pixels alone, so points such as (12, 4) show
    // whether the banner keeps its gaps in the mask colour.
    for (int i = 0; i < 15; ++i) dialog_pieces[i] = sprite(16, 16, piece_colour(i), 0, 0, 7, 7);
    BITMAP* b = make_level_banner("R7");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 320);
    EXPECT_EQ(b->h, 640);
    EXPECT_EQ(bitmap_color_depth(b), 16);

    struct Point { int x, y, colour; };
    const Point points[] = {
        {0, 0, piece_colour(0)}, {16, 0, piece_colour(1)}, {288, 0, piece_colour(1)},
        {304, 0, piece_colour(2)}, {0, 16, piece_colour(12)}, {288, 16, piece_colour(13)},
        {304, 16, piece_colour(14)}, {12, 4, MASK16}, {312, 28, MASK16},
        {18, 10, big_colour('R' - 32)}, {30, 10, big_colour('7' - 32)}, {42, 10, MASK16},
    };
    for (const Point& p : points) EXPECT_EQ(getpixel(b, p.x, p.y), p.colour) << p.x << "," << p.y;
    int mismatches = 0;
    // The sheet is 640 / 32 = 20 pictures, one for each tick of a 20 tick life. They must be
    // alike, or the banner would change while it is shown.
    for (int picture = 1; picture < 20; ++picture)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 320; ++x)
                if (getpixel(b, x, 32 * picture + y) != getpixel(b, x, y)) ++mismatches;
    EXPECT_EQ(mismatches, 0) << "every picture is the top strip";

    // Placed the way a level gain places it, it covers the view's corner.
    camera_x = 48;
    camera_y = 32;
    // The 10 and 50 cancel the offset at which a sheet is drawn, so the picture's corner lands on
    // the camera's, view (0, 0).
    FloatingText* node = add_floating_text(b, camera_x + 10, camera_y + 50, 20, "", 0);
    // The banner is not in the fixture's list; with this flag the node frees it when TearDown
    // clears the texts.
    node->owns_sheet = true;
    compose_frame();
    EXPECT_EQ(px(0, 0), piece_colour(0));
    EXPECT_EQ(px(304, 16), piece_colour(14));
}

// --- output stage ----------------------------------------------------------------

class OutputStageTest : public RenderTest {
protected:
    // Pixels in which two 640 x 480 pictures differ.
    static int differences(BITMAP* a, BITMAP* b) {
        int n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (getpixel(a, x, y) != getpixel(b, x, y)) ++n;
        return n;
    }
    // The base part must run first, as it makes the back buffer that is filled here. Neighbouring
    // pixels differ, so a shifted or doubled pixel shows, and the pattern goes past the view so
    // that reading too far shows as well.
    void SetUp() override {
        RenderTest::SetUp();
        for (int y = 0; y < 272; ++y)
            for (int x = 0; x < 352; ++x) putpixel(back_buffer, x, y, (x * 7 + y * 131) & 0x7FFF);
    }
};

TEST_F(OutputStageTest, NormalModeCopiesTheView) {
    ASSERT_TRUE(i_open_display(16, 1, 320, 240));
    filter_mode = FilterNormal;
    present_frame();
    BITMAP* out = i_present_target();
    int mismatches = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (getpixel(out, x, y) != getpixel(back_buffer, x, y)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

TEST_F(OutputStageTest, DoubleSizeMakesTwoByTwoBlocks) {
    ASSERT_TRUE(i_open_display(16, 1, 640, 480));
    filter_mode = FilterDoubleSize;
    present_frame();
    BITMAP* out = i_present_target();
    int mismatches = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (getpixel(out, x, y) != getpixel(back_buffer, x / 2, y / 2)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

// The doubling loop gives what stretch_blit gives, in every depth the game
// may choose, from a back buffer larger than the view.
TEST_F(OutputStageTest, DoubleSizeIsStretchBlitPixelForPixel) {
    // Kept so that the global can go back to the fixture's buffer before each round's view is
    // destroyed, and does not point to freed memory.
    BITMAP* const game_buffer = back_buffer;
    for (int depth : {15, 16, 24, 32}) {
        ASSERT_TRUE(i_open_display(depth, 1, 640, 480));
        // The view is made in the round's own depth, and its colours with makecol_depth, since the
        // fixture's buffer is 16 bits deep.
        BITMAP* view = create_bitmap_ex(depth, 352, 272);
        ASSERT_NE(view, nullptr);
        for (int y = 0; y < 272; ++y)
            for (int x = 0; x < 352; ++x) putpixel(view, x, y, makecol_depth(depth, x * 5, y * 3, (x ^ y) * 7));
        back_buffer = view;
        filter_mode = FilterDoubleSize;
        present_frame();
        BITMAP* expected = create_bitmap_ex(depth, 640, 480);
        stretch_blit(view, expected, 0, 0, 320, 240, 0, 0, 640, 480);
        EXPECT_EQ(differences(i_present_target(), expected), 0) << "depth " << depth;
        destroy_bitmap(expected);
        back_buffer = game_buffer;
        destroy_bitmap(view);
    }
    // create_bitmap takes Allegro's current depth, and the fixtures that follow need it to be 16
    // whatever the last round, at 32, left behind.
    set_color_depth(16);
}

// On demand a present leaves the target alone; reading it then gives what
// presenting at once gives, in every filter.
TEST_F(OutputStageTest, OnDemandPicturesAreThePresentedOnes) {
    ASSERT_EQ(init_colour_masks(16), 0);
    for (uint8_t mode : {FilterNormal, FilterDoubleSize, Filter2xSai, FilterSuperEagle}) {
        const int w = mode == FilterNormal ? 320 : 640, h = mode == FilterNormal ? 240 : 480;
        ASSERT_TRUE(i_open_display(16, 1, w, h));
        filter_mode = mode;
        set_present_on_demand(false);
        present_frame();
        // The picture is copied because the target is overwritten below.
        BITMAP* eager = bitmap(w, h, 0);
        blit(i_present_target(), eager, 0, 0, 0, 0, w, h);
        set_present_on_demand(true);
        // A marker colour: if it is still at (0, 0) after present_frame, nothing was written
        // there. The picture is made when presented_picture asks for it.
        clear_to_color(i_present_target(), 12345);
        present_frame();
        EXPECT_EQ(getpixel(i_present_target(), 0, 0), 12345) << int(mode);
        BITMAP* late = presented_picture();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += getpixel(late, x, y) != getpixel(eager, x, y);
        EXPECT_EQ(wrong, 0) << int(mode);
        // Leaves the switch off for the tests that follow, not just for the next round.
        set_present_on_demand(false);
    }
}

TEST_F(OutputStageTest, ScalerModesPresentTheirScalersOutput) {
    ASSERT_TRUE(i_open_display(16, 1, 640, 480));
    // The scalers are called directly below, before any present_frame, so their masks for depth 16
    // have to be set up here.
    ASSERT_EQ(init_colour_masks(16), 0);
    BITMAP* sai = bitmap(640, 480, 0);
    BITMAP* eagle = bitmap(640, 480, 0);
    super_2xsai(back_buffer, sai, 0, 0, 0, 0, 320, 240);
    super_eagle(back_buffer, eagle, 0, 0, 0, 0, 320, 240);
    ASSERT_GT(differences(sai, eagle), 0) << "the pattern must tell the scalers apart";
    struct Case { uint8_t mode; BITMAP* expected; };
    // Mode 2 is the first scaler and 3 the second. The values 4 and 255 are no filter of their own
    // and get the second too.
    for (const Case& c : {Case{2, sai}, Case{3, eagle}, Case{4, eagle}, Case{255, eagle}}) {
        filter_mode = c.mode;
        // Three of the cases expect the same picture, so the target is cleared; otherwise one left
        // by the case before could pass for a new one.
        clear_bitmap(i_present_target());
        present_frame();
        EXPECT_EQ(differences(i_present_target(), c.expected), 0) << "mode " << int(c.mode);
    }
}

// Only the rows whose neighbourhood changed are scaled again; the picture
// must still be the whole scale of the view after every kind of change, on
// a side that keeps its picture between frames (as the real one does: only
// the changed rows are handed over) and on one that does not.
TEST_F(OutputStageTest, AChangingViewIsAlwaysTheWholeScaleOfIt) {
    // Like the real side: kept once a frame was shown on this display.
    static bool shown;
    // A copy of the virtual driver with two calls replaced. The lambdas capture nothing and reach
    // the flag because it is static.
    PlatformDriver keeping = virtual_driver;
    keeping.show_frame = [](int) { shown = true; };
    keeping.present_target_kept = [] { return shown; };
    // The destructor puts the driver back even when an ASSERT leaves the test early. It is
    // declared after keeping and so runs before that local is gone, and no pointer to it is left
    // in use.
    struct Restore {
        ~Restore() { use_platform_driver(&virtual_driver); }
    } restore;
    // Scales the whole view afresh, as the picture to compare with. Each call adds a 640 x 480
    // bitmap that lives until TearDown: 56 of them for two drivers, two modes, and 13 changes plus
    // a first frame.
    auto whole_scale = [this](bool eagle) {
        BITMAP* want = bitmap(640, 480, 0);
        if (eagle)
            super_eagle(back_buffer, want, 0, 0, 0, 0, 320, 240);
        else
            super_2xsai(back_buffer, want, 0, 0, 0, 0, 320, 240);
        return want;
    };
    // The changes add up: each one is made to the view the one before left, so a row that was
    // wrongly skipped stays wrong in later comparisons as well. The filter is passed by reference
    // so that a case can replace it.
    const struct {
        const char* name;
        void (*change)(BITMAP* view, BITMAP*& filter);
    } changes[] = {
        {"nothing", [](BITMAP*, BITMAP*&) {}},
        {"a pixel in the top row", [](BITMAP* v, BITMAP*&) { putpixel(v, 5, 0, 0x7C00); }},
        {"a pixel in row 1", [](BITMAP* v, BITMAP*&) { putpixel(v, 300, 1, 0x03E0); }},
        {"a pixel in the last row", [](BITMAP* v, BITMAP*&) { putpixel(v, 319, 239, 0x001F); }},
        {"a pixel in row 238", [](BITMAP* v, BITMAP*&) { putpixel(v, 0, 238, 0x7FFF); }},
        {"two far apart", [](BITMAP* v, BITMAP*&) { putpixel(v, 10, 20, 0x1111); putpixel(v, 200, 200, 0x2222); }},
        {"rows 6 apart", [](BITMAP* v, BITMAP*&) { putpixel(v, 40, 100, 0x3333); putpixel(v, 40, 106, 0x4444); }},
        {"a figure's box", [](BITMAP* v, BITMAP*&) { rectfill(v, 150, 120, 165, 143, 0x5555); }},
        {"below the view only", [](BITMAP* v, BITMAP*&) { rectfill(v, 0, 240, 351, 271, 0x6666); }},
        {"the whole view scrolled", [](BITMAP* v, BITMAP*&) { blit(v, v, 0, 1, 0, 0, 352, 271); }},
        {"every other row", [](BITMAP* v, BITMAP*&) { for (int y = 0; y < 240; y += 2) putpixel(v, y, y, y * 37); }},
        {"filter_buffer scribbled", [](BITMAP*, BITMAP*& f) { clear_to_color(f, 0x1234); }},
        {"a new filter_buffer", [](BITMAP* v, BITMAP*& f) {
             // Made before the old one goes, so it cannot take its address.
             BITMAP* fresh = create_bitmap(640, 480);
             clear_to_color(fresh, 0x0F0F);
             destroy_bitmap(f);
             f = fresh;
             // One pixel changes along with the buffer. Scaling just the rows around 70 would
             // leave the fill colour of the new buffer in the rest of the picture.
             putpixel(v, 70, 70, 0x0101);
         }},
    };
    ASSERT_TRUE(i_open_display(16, 1, 640, 480));
    ASSERT_EQ(init_colour_masks(16), 0);
    // filter_buffer is the fixture's; the case that replaces it owns the new one.
    BITMAP* const fixture_filter = filter_buffer;
    BITMAP* own_filter = create_bitmap(640, 480);
    filter_buffer = own_filter;
    for (bool kept : {true, false}) {
        // The driver is chosen before the display is opened, so that the display belongs to it;
        // with the flag cleared, the new display counts as having no frame yet.
        use_platform_driver(kept ? &keeping : &virtual_driver);
        shown = false;
        ASSERT_TRUE(i_open_display(16, 1, 640, 480));
        for (uint8_t mode : {FilterSuperEagle, Filter2xSai}) {
            filter_mode = mode;
            const bool eagle = mode == FilterSuperEagle;
            // When the mode has just switched, the view is the same as in the last frame, yet the
            // whole picture must be scaled again because the scaler is another.
            present_frame();
            EXPECT_EQ(differences(i_present_target(), whole_scale(eagle)), 0) << "first frame";
            for (const auto& c : changes) {
                c.change(back_buffer, own_filter);
                // The change may have destroyed the buffer that filter_buffer still points to, so
                // the global is set again before anything is presented.
                filter_buffer = own_filter;
                present_frame();
                EXPECT_EQ(differences(i_present_target(), whole_scale(eagle)), 0)
                    << c.name << (eagle ? ", super eagle" : ", 2xsai") << (kept ? ", kept target" : "");
            }
        }
    }
    // The global goes back to the fixture's bitmap first, so that it does not point to the one
    // freed next.
    filter_buffer = fixture_filter;
    destroy_bitmap(own_filter);
}

}  // namespace
