// Whole frames and map pictures at depths 15, 16, 24 and 32: a small world
// drawn by hand, and random worlds for what must hold of any picture (the
// old buffer never shows; the view is the map picture seen from the
// camera). The rules of each pass are pinned by the pictures of
// test_render.cpp.
#include <allegro.h>

#include <gtest/gtest.h>

#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/shop.h"
#include "render/render.h"
#include "world/map.h"
#include "world/sprites.h"
#include "support/kept_globals.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int DEPTHS[] = {15, 16, 24, 32};

// Rounds up to whole bytes, so depth 15 gives 22 / 8 = 2 and depth 24 gives 31 / 8 = 3.
int bytes_of(int depth) { return (depth + 7) / 8; }

uint32_t mask_of(int depth) {
    switch (depth) {
    case 15: return MASK_COLOR_15;
    case 16: return MASK_COLOR_16;
    case 24: return MASK_COLOR_24;
    default: return MASK_COLOR_32;
    }
}

// Copies the stored bytes without going through the library, so the spare bits of 15 and 32-bit
// pixels are seen too. Bytes that a shallower pixel lacks stay zero in v. Nothing checks bounds: x
// and y must lie inside a memory bitmap.
uint32_t get_raw(BITMAP* b, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, b->line[y] + x * bytes_of(bitmap_color_depth(b)), bytes_of(bitmap_color_depth(b)));
    return v;
}

// Writes just the pixel's own bytes; at depth 24 a four-byte write would spill into the pixel to
// the right.
void put_raw(BITMAP* b, int x, int y, uint32_t v) {
    std::memcpy(b->line[y] + x * bytes_of(bitmap_color_depth(b)), &v, bytes_of(bitmap_color_depth(b)));
}

// "" when the two bitmaps hold the same bytes (inside the rectangle x0, y0 to
// x1 - 1, y1 - 1 when one is given), else where they first differ.
std::string difference(BITMAP* a, BITMAP* b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    // Must come before the row comparison, which uses a's size to read both bitmaps.
    if (a->w != b->w || a->h != b->h) return "sizes differ";
    if (x1 < 0) x1 = a->w;
    if (y1 < 0) y1 = a->h;
    const int depth = bitmap_color_depth(a);
    const int bytes = bytes_of(depth);
    // Whole rows are compared first and single pixels are looked at just in a row that differs,
    // which keeps millions of equal pixels cheap. Pass the expected picture as a and the tested
    // one as b: the message reads "is b's value, not a's".
    for (int y = y0; y < y1; ++y)
        if (x0 < x1 && std::memcmp(a->line[y] + x0 * bytes, b->line[y] + x0 * bytes,
                                   size_t(x1 - x0) * bytes) != 0)
            for (int x = x0; x < x1; ++x)
                if (get_raw(a, x, y) != get_raw(b, x, y)) {
                    char text[120];
                    std::snprintf(text, sizeof text, "depth %d: (%d, %d) is %#x, not %#x", depth, x,
                                  y, get_raw(b, x, y), get_raw(a, x, y));
                    return text;
                }
    return "";
}

// A quick generator (xorshift64*): the tests draw millions of pixels.
struct Rng {
    uint64_t s;
    // The + 1 keeps seed 0 from giving a zero state, which xorshift could not leave. The sequence
    // depends on the seed alone, so an extra draw anywhere changes every world built after it.
    explicit Rng(uint32_t seed) : s(0x9E3779B97F4A7C15ull * (seed + 1)) {}
    uint32_t bits() {
        s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
        // The upper half of the product is returned because its bits are better mixed than the low
        // ones.
        return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t g() { return bits(); }
    // An n of zero or less gives 0 without a division by zero and without using up a draw. in()
    // leans on this: in(10, 6) calls below(-3) and returns 10.
    int below(int n) { return n <= 0 ? 0 : int(g() % uint32_t(n)); }
    int in(int lo, int hi) { return lo + below(hi - lo + 1); }   // inclusive
    bool chance(int percent) { return below(100) < percent; }
};

// A pixel value as the bitmaps of `depth` may hold it: mostly plain colours,
// sometimes the spare high bits set or a near miss of the mask colour.
uint32_t random_pixel(Rng& r, int depth) {
    const uint32_t mask = mask_of(depth);
    switch (r.below(10)) {
    // One flipped bit makes a colour that must still be drawn. At depth 32 the bit is taken from
    // the low 24, since a change in the top byte alone would leave the pixel transparent to the
    // library.
    case 0: return mask ^ (1u << r.below(depth == 32 ? 24 : depth));
    // The mask colour with spare bits set: at depth 32 a random top byte, at depth 15 bit 15.
    // Depths 16 and 24 have no spare bits and get 0 here.
    case 1: return depth == 32 ? mask | (r.bits() & 0xFF000000u) : depth == 15 ? mask | 0x8000 : 0;
    case 2: return depth == 32 ? r.bits() : depth == 15 ? r.bits() & 0xFFFF : r.bits() & 0xFFFF;
    default:
        switch (depth) {
        case 15: return r.bits() & 0x7FFF;
        case 16: return r.bits() & 0xFFFF;
        default: return r.bits() & 0xFFFFFF;
        }
    }
}

// ShapeCount must stay last: Shape(r.below(ShapeCount)) picks among the shapes before it. Sparse
// has no case of its own in paint() and is handled by the default.
enum Shape { Solid, Holes, Blob, Rows, Empty, Sparse, ShapeCount };

// Paints a w x h area of b (at x0, y0) in a shape, the mask colour where it
// is transparent.
void paint(BITMAP* b, Rng& r, int x0, int y0, int w, int h, Shape shape) {
    const int depth = bitmap_color_depth(b);
    const uint32_t mask = mask_of(depth);
    // The centre, radius and stripe height are drawn for every shape, also for those that ignore
    // them. w and h must be at least 1 for the centre to lie inside the area.
    const int cx = r.below(w), cy = r.below(h), rad = 1 + r.below(w > h ? w : h);
    const int step = 1 + r.below(4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool set = true;
            switch (shape) {
            case Solid: break;
            case Holes: set = !r.chance(20); break;
            case Blob: set = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad; break;
            // Stripes step rows high, every second one filled from column cx / 2 rightwards. With
            // step 3, rows 0 to 2 are filled, 3 to 5 clear, 6 to 8 filled.
            case Rows: set = (y / step) % 2 == 0 && x >= cx / 2; break;
            case Empty: set = false; break;
            default: set = r.chance(5); break;
            }
            // Drawn even when the pixel ends up transparent. Outside Solid the value may itself be
            // the mask colour, so a shape can have a few more holes than its rule says.
            uint32_t v = random_pixel(r, depth);
            // Solid means no hole: the library takes a 32-bit pixel for the
            // mask colour by its low 24 bits.
            while (shape == Solid && (depth == 32 ? (v & 0xFFFFFF) == mask : v == mask))
                v = random_pixel(r, depth);
            put_raw(b, x0 + x, y0 + y, set ? v : mask);
        }
}

class World;

class RenderOrderTest : public ::testing::Test {
    // World makes its pictures through the protected helpers below, which leaves their ownership
    // with the fixture.
    friend class World;

protected:
    void SetUp() override {
        kept_.keep(map_cells); kept_.keep(map_width); kept_.keep(map_height);
        kept_.keep(tile_sprites); kept_.keep(player_frames); kept_.keep(npc_frames);
        kept_.keep(monster_frames);
        kept_.keep(back_buffer);
        kept_.keep(portrait_bitmap); kept_.keep(portrait_frame_bitmap); kept_.keep(shadow_bitmap);
        kept_.keep(big_font_bitmap); kept_.keep(skeleton_bitmap); kept_.keep(small_font_bitmap);
        kept_.keep(red_small_font_bitmap); kept_.keep(hand_bitmap); kept_.keep(energy_bar_bitmap);
        kept_.keep(selection_bitmap); kept_.keep(objects_bitmap);
        kept_.keep(camera_x); kept_.keep(camera_y);
        kept_.keep(entities); kept_.keep(entity_count); kept_.keep(player_index);
        kept_.keep(target_index);
        saved_menu_ = MenuState(menu_state); kept_.keep(menu_cursor);
        kept_.keep(store_items); kept_.keep(store_prices);
        kept_.keep(floating_texts); kept_.keep(pending_text_box);
        saved_float_ = float_tick;
        saved_water_ = water_frame;
        saved_depth_ = get_color_depth();
        floating_texts = nullptr;
        pending_text_box = nullptr;
    }

    void TearDown() override {
        clear_floating_texts();
        if (pending_text_box) destroy_bitmap(pending_text_box);
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        kept_.restore();
        float_tick = saved_float_;
        water_frame = saved_water_;
        set_menu(saved_menu_);
        set_color_depth(saved_depth_);
    }

    // The fixture owns the result, so callers must not destroy it. The pixels are not cleared:
    // fill or litter the bitmap before reading it.
    BITMAP* bitmap(int depth, int w, int h) {
        BITMAP* b = create_bitmap_ex(depth, w, h);
        bitmaps_.push_back(b);
        return b;
    }

    BITMAP* random_bitmap(Rng& r, int depth, int w, int h, Shape shape) {
        BITMAP* b = bitmap(depth, w, h);
        paint(b, r, 0, 0, w, h, shape);
        return b;
    }

    RLE_SPRITE* keep_sprite(RLE_SPRITE* s) {
        sprites_.push_back(s);
        return s;
    }

    RLE_SPRITE* random_sprite(Rng& r, int depth, int w, int h, Shape shape) {
        BITMAP* b = create_bitmap_ex(depth, w, h);
        paint(b, r, 0, 0, w, h, shape);
        // The sprite holds its own copy of the pixels, with the mask colour stored as skipped
        // runs, so the painted bitmap can go at once.
        RLE_SPRITE* s = get_rle_sprite(b);
        destroy_bitmap(b);
        return keep_sprite(s);
    }

    void drop_bitmaps() {
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        bitmaps_.clear();
    }

    // Everything made so far, the tables that point at it emptied first.
    void drop_all() {
        // The texts go first, while the sheets they point to still exist; those sheets are in
        // bitmaps_.
        clear_floating_texts();
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = nullptr;
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        for (RLE_SPRITE*& s : player_frames) s = nullptr;
        for (RLE_SPRITE*& s : npc_frames) s = nullptr;
        for (RLE_SPRITE*& s : monster_frames) s = nullptr;
        for (BITMAP** b : {&portrait_bitmap, &portrait_frame_bitmap, &shadow_bitmap,
                           &big_font_bitmap, &skeleton_bitmap, &small_font_bitmap,
                           &red_small_font_bitmap, &hand_bitmap, &energy_bar_bitmap,
                           &selection_bitmap, &objects_bitmap, &back_buffer})
            *b = nullptr;
        // The data pointers lead into the records of the current World, which dies at the end of
        // the round.
        for (Entity& e : entities) e = Entity{};
        entity_count = 0;
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        sprites_.clear();
        drop_bitmaps();
    }

    std::vector<RLE_SPRITE*> sprites_;
    std::vector<BITMAP*> bitmaps_;
    KeptGlobals kept_;
    int32_t saved_float_ = 0;
    uint8_t saved_water_ = 0;
    int saved_depth_ = 16;
    MenuState saved_menu_ = MenuWalking;
};


// Everything a frame reads, made at random; the parts a frame consumes
// (floating texts, the pending text box, float_tick) are made again before
// every composition.
class World {
public:
    // Keeps references, so the fixture and the generator must outlive the world.
    World(RenderOrderTest& t, Rng& r, int depth) : t_(t), r_(r), depth_(depth) {}

    void build() {
        make_sprite_pool();
        make_tiles();
        make_map();
        choose_camera();
        make_frames();
        make_fixed_bitmaps();
        make_entities();
        make_menus();
        make_texts();
        water_frame = uint8_t(r_.below(4));
        camera();
    }

    // The consumed parts, as the frame rules say.
    void renew() {
        clear_floating_texts();
        for (const Text& n : texts_) {
            FloatingText* f = add_floating_text(n.sheet, n.x, n.y, n.frames, n.text.c_str(), n.colour);
            f->tick = n.tick;
        }
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = nullptr;
        if (box_) {
            pending_text_box = create_bitmap_ex(depth_, box_->w, box_->h);
            blit(box_, pending_text_box, 0, 0, 0, 0, box_->w, box_->h);
        }
        float_tick = float_raised_;
    }

private:
    // The recipe for one floating text, from which renew() can make the same text any number of
    // times.
    struct Text {
        BITMAP* sheet;
        int32_t x, y;
        uint8_t frames, tick;
        std::string text;
        uint8_t colour;
    };

    RLE_SPRITE* any_sprite(int max_w, int max_h) {
        return t_.random_sprite(r_, depth_, r_.in(1, max_w), r_.in(1, max_h), Shape(r_.below(ShapeCount)));
    }

    void make_sprite_pool() {
        pool_.clear();
        for (int k = 0; k < 14; ++k) pool_.push_back(any_sprite(90, 80));
        // One null among 15 entries, so about one frame slot in 15 has no picture and must be
        // skipped.
        pool_.push_back(nullptr);
    }

    RLE_SPRITE* tile_sprite() {
        if (r_.chance(6)) return nullptr;
        if (r_.chance(6)) return any_sprite(40, 40);   // not a tile's size
        // Solid comes up in 45% of the cases directly and in a sixth of the rest, about 54%
        // together, so covered and see-through tiles are both common.
        Shape shape = r_.chance(45) ? Solid : Shape(r_.below(ShapeCount));
        return t_.random_sprite(r_, depth_, 16, 16, shape);
    }

    void make_tiles() {
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        // A few distinct tiles, shared out over the numbers a map uses, the
        // animated ones with their four phases.
        std::vector<RLE_SPRITE*> tiles;
        for (int k = 0; k < 24; ++k) tiles.push_back(tile_sprite());
        // Gives sprites to 0-11, 160-209, 360-409 and 560 upwards. The three animated tens need 40
        // slots each, because phase 3 adds 30: tile 169 then shows 199. Other numbers stay null,
        // such as 59, which tile_number() still uses on the middle layer.
        for (int t = 0; t < TILE_COUNT; ++t)
            if (t < 12 || (t >= 160 && t < 200) || (t >= 200 && t < 210) || (t >= 360 && t < 400) ||
                (t >= 400 && t < 410) || t >= 560)
                tile_sprites[t] = tiles[size_t(r_.below(int(tiles.size())))];
    }

    uint16_t tile_number(int layer) {
        // The counts 12, 11 and 13 in the switch must match these lists. Repeated zeros make empty
        // cells more common on the upper layers. 169, 369 and 569 are the last animated numbers of
        // their tens, 370 and 570 the first ones past them.
        static const int ground[] = {0, 1, 2, 3, 4, 5, 160, 161, 169, 11, 599, 700};
        static const int middle[] = {0, 0, 200, 201, 205, 360, 365, 369, 0, 7, 59};
        static const int top[] = {0, 0, 0, 400, 404, 560, 561, 565, 569, 168, 370, 570, 590};
        switch (layer) {
        case 0: return uint16_t(ground[r_.below(12)]);
        case 1: return uint16_t(middle[r_.below(11)]);
        default: return uint16_t(top[r_.below(13)]);
        }
    }

    void make_map() {
        // Clears the whole array and not just the new map's area, so cells outside the map hold
        // tile 0. The map picture test relies on this when it changes the size afterwards.
        std::memset(map_cells, 0, sizeof map_cells);
        // One map in ten is 1 to 6 cells wide, smaller than the 21 columns of a frame. The others
        // are 10 to 40 wide, now and then up to 255, the largest value a uint8_t holds.
        map_width = uint8_t(r_.chance(10) ? r_.in(1, 6) : r_.in(10, r_.chance(5) ? 255 : 40));
        map_height = uint8_t(r_.chance(10) ? r_.in(1, 6) : r_.in(10, r_.chance(5) ? 255 : 40));
        for (int x = 0; x < map_width; ++x)
            for (int y = 0; y < map_height; ++y)
                for (int l = 0; l < 3; ++l) map_cells[x][y].layer[l] = tile_number(l);
    }

    void make_frames() {
        auto fill = [&](RLE_SPRITE** table, int n) {
            for (int k = 0; k < n; ++k) table[k] = pool_[size_t(r_.below(int(pool_.size())))];
        };
        fill(player_frames, PLAYER_ROWS * DIRECTIONS);
        fill(npc_frames, NPC_ROWS * DIRECTIONS);
        fill(monster_frames, MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS);
    }

    BITMAP* picture(int w, int h) {
        // Leaves a picture out at times, so that the drawing code's null checks are exercised.
        if (r_.chance(4)) return nullptr;
        return t_.random_bitmap(r_, depth_, w, h, r_.chance(50) ? Holes : Shape(r_.below(ShapeCount)));
    }

    void make_fixed_bitmaps() {
        portrait_bitmap = picture(16, 16);
        portrait_frame_bitmap = picture(16, 16);
        shadow_bitmap = picture(12, 6);
        big_font_bitmap = picture(256, 96);
        skeleton_bitmap = picture(40, 400);
        small_font_bitmap = picture(88, 8);
        // At 40 wide the sheet holds just the five cells from '/' to '3'; a '9' starts at column
        // (57 - 47) * 8 = 80 and is clipped away. The height gives three colour rows, while texts
        // may ask for a fourth.
        red_small_font_bitmap = picture(r_.chance(20) ? 40 : 88, 24);
        hand_bitmap = picture(16, 16);
        energy_bar_bitmap = picture(22, 35);
        selection_bitmap = picture(24, 24);
        objects_bitmap = picture(48, 16);
    }

    void make_entities() {
        for (Entity& e : entities) e = Entity{};
        entity_count = uint8_t(r_.in(0, ENTITY_CAPACITY));
        // below(entity_count + 1) can return entity_count itself, one past the last live slot; the
        // other draws go up to 39, live or not.
        player_index = uint8_t(r_.chance(80) ? r_.below(entity_count + 1) : r_.below(40));
        target_index = uint8_t(r_.below(40));
        for (int k = 0; k < 16; ++k) {
            npcs_[k] = NpcInfo{};
            npcs_[k].sprite = uint8_t(r_.below(12));
            monsters_[k] = MonsterStats{};
            monsters_[k].sprite = uint8_t(r_.below(5));
        }
        hero_ = PlayerStats{};
        // Values above 65535 wrap in the cast: 66000 is stored as 464.
        hero_.hp = uint16_t(r_.below(70000));
        hero_.max_hp = uint16_t(r_.below(70000));
        hero_.mp = uint16_t(r_.below(300));
        hero_.max_mp = uint16_t(r_.below(300));
        hero_.weapon_gauge = uint8_t(r_.below(5));
        hero_.magic_gauge = uint8_t(r_.below(5));
        hero_.gold = uint16_t(r_.below(70000));
        for (int k = 0; k < INVENTORY_SLOTS; ++k) {
            hero_.item_counts[k] = uint8_t(r_.below(3));
            hero_.item_ids[k] = uint8_t(r_.below(4));
        }
        // Fills every slot, also those from entity_count on. These look alive and would show in
        // the picture if a loop ran past the count.
        for (int k = 0; k < ENTITY_CAPACITY; ++k) {
            Entity& e = entities[k];
            const int kinds[] = {Hero, Character, Monster, Free, 7};
            e.kind = uint8_t(kinds[r_.below(5)]);
            // Negative positions wrap: with the camera at 0, -60 is stored as 65476. Positions
            // reach past every edge of the view, so sprites get clipped on all sides.
            e.x = uint16_t(r_.in(-60, 420) + camera_guess_x_);
            e.y = uint16_t(r_.in(-60, 330) + camera_guess_y_);
            e.w = uint8_t(r_.in(1, 32));
            e.h = uint8_t(r_.in(1, 40));
            e.draw_dx = uint8_t(r_.below(60));
            e.draw_dy = uint8_t(r_.below(70));
            // Can be 4, which in the frame index leads to the first picture of the next row: (0 +
            // 0) * 4 + 4 equals row 1, direction 0.
            e.dir = uint8_t(r_.below(5));
            // One in five takes any byte, so the frame index can run far past its table: state 255
            // with frame 4 and direction 0 gives 259 * 4 = 1036.
            e.state = uint8_t(r_.chance(80) ? r_.below(12) : r_.below(256));
            e.frame = uint8_t(r_.below(5));
            switch (e.kind) {
            case Hero: e.data = &hero_; break;
            // Several entities may share one of the 16 records. A null record means the entity
            // must not be drawn, unless it is in the player's slot.
            case Character: e.data = r_.chance(90) ? &npcs_[k % 16] : nullptr; break;
            case Monster: e.data = r_.chance(90) ? &monsters_[k % 16] : nullptr; break;
            default: e.data = nullptr; break;
            }
        }
        // player_index may lie past the table, so it is checked before it is used.
        if (player_index < ENTITY_CAPACITY && r_.chance(80)) {
            entities[player_index].kind = Hero;
            entities[player_index].data = &hero_;
        }
    }

    void make_menus() {
        set_menu(MenuState(r_.below(5)));
        menu_cursor = uint8_t(r_.below(22));
        for (int k = 0; k < STORE_CAPACITY; ++k) {
            store_items[k] = r_.chance(90) ? r_.below(4) : int32_t(r_.bits());
            store_prices[k] = r_.chance(90) ? r_.below(100000) : int32_t(r_.bits());
        }
        box_ = r_.chance(30) ? t_.random_bitmap(r_, depth_, r_.in(8, 300), r_.in(8, 80), Holes) : nullptr;
    }

    void make_texts() {
        texts_.clear();
        const int n = r_.below(7);
        // The last entry starts with a byte that is negative as a signed char, so its glyph column
        // lies left of the font sheet.
        static const char* const words[] = {"", "0", "123", "99999", "1/2", "Gp", "\xF0z"};
        for (int k = 0; k < n; ++k) {
            Text t;
            // Zero frames must be possible: a sheet height divided by it would crash, so drawing
            // has to test for it first.
            t.frames = uint8_t(r_.chance(5) ? 0 : r_.in(1, 20));
            t.sheet = r_.chance(40) ? t_.random_bitmap(r_, depth_, r_.in(1, 80), r_.in(1, 200), Blob) : nullptr;
            t.x = camera_guess_x_ + r_.in(-60, 380);
            t.y = camera_guess_y_ + r_.in(-20, 320);
            // Ranges from 0 to frames + 1, so some texts are finished or past their end before the
            // first pass.
            t.tick = uint8_t(r_.below(t.frames + 2));
            t.text = words[r_.below(7)];
            t.colour = uint8_t(r_.below(4));
            texts_.push_back(t);
        }
        float_raised_ = r_.chance(50) ? 1 : 0;
    }

public:
    // No menu, no text box and no hero record: the HUD is then only the
    // portrait and its frame.
    void quiet() {
        set_menu(MenuWalking);
        box_ = nullptr;
        if (player_index < ENTITY_CAPACITY && entities[player_index].kind == Hero)
            entities[player_index].kind = Character;
    }

    // Quiet, and besides no hero picture, no floating text, no portrait, no
    // tile larger than a cell, and every character and monster inside the
    // map with a sprite that ends above its feet and reaches at most 18
    // pixels higher: what the view shows of the map is then all the frame
    // draws, and nothing outside the cells the frame goes through reaches
    // into the view.
    void calm() {
        quiet();
        for (RLE_SPRITE*& s : tile_sprites)
            if (s && (s->w > 16 || s->h > 16)) s = nullptr;
        texts_.clear();
        for (RLE_SPRITE*& s : player_frames) s = nullptr;
        portrait_bitmap = portrait_frame_bitmap = nullptr;
        RLE_SPRITE* small[6];
        for (RLE_SPRITE*& s : small) s = any_sprite(40, 16);
        for (RLE_SPRITE*& s : npc_frames) s = small[r_.below(6)];
        for (RLE_SPRITE*& s : monster_frames) s = small[r_.below(6)];
        for (int k = 0; k < ENTITY_CAPACITY; ++k) {
            Entity& e = entities[k];
            e.h = uint8_t(r_.in(6, 16));
            e.draw_dy = uint8_t(r_.in(16, 18));
            e.x = uint16_t(r_.in(0, map_width * 16 + 20));
            e.y = uint16_t(r_.in(0, map_height * 16 - e.h));
        }
    }

    // choose_camera() only works out a position; this call puts it into the globals. Entities and
    // texts stay where the earlier camera placed them.
    void camera() {
        camera_x = uint16_t(camera_guess_x_);
        camera_y = uint16_t(camera_guess_y_);
    }

    // The camera is drawn first, so that entities and texts gather round it.
    void choose_camera() {
        const int w = map_width * 16, h = map_height * 16;
        // One case in six each for the map's origin, its far corner and anywhere in the 16-bit
        // range; the remaining half lies on the map.
        switch (r_.below(6)) {
        case 0: camera_guess_x_ = 0; camera_guess_y_ = 0; break;
        case 1: camera_guess_x_ = r_.in(w - 330, w + 20); camera_guess_y_ = r_.in(h - 250, h + 20); break;
        case 2: camera_guess_x_ = r_.in(0, 65535); camera_guess_y_ = r_.in(0, 65535); break;
        default: camera_guess_x_ = r_.in(0, w); camera_guess_y_ = r_.in(0, h); break;
        }
        // On a small map the far-corner case can go below zero: 6 columns are 96 pixels, so the
        // range starts at -234. Stored in camera_x it would wrap to a huge value.
        if (camera_guess_x_ < 0) camera_guess_x_ = r_.below(16);
        if (camera_guess_y_ < 0) camera_guess_y_ = r_.below(16);
        if (camera_guess_x_ > 65535) camera_guess_x_ = 65535;
        if (camera_guess_y_ > 65535) camera_guess_y_ = 65535;
    }

private:
    RenderOrderTest& t_;
    Rng& r_;
    int depth_;
    // Borrowed pointers: the fixture owns and destroys these sprites, and many table entries may
    // share one.
    std::vector<RLE_SPRITE*> pool_;
    std::vector<Text> texts_;
    BITMAP* box_ = nullptr;
    int32_t float_raised_ = 0;
    int camera_guess_x_ = 0, camera_guess_y_ = 0;
    // Entities point straight into these records, so a World must neither move nor die while its
    // frames are being composed.
    PlayerStats hero_{};
    NpcInfo npcs_[16]{};
    MonsterStats monsters_[16]{};
};

// Garbage of its own in every byte of b.
void litter(Rng& r, BITMAP* b) {
    // The | 1 keeps the state from being zero, where this generator would stick. Each call leaves
    // different bytes, so a pixel that one composition fails to paint shows up as a difference.
    uint64_t x = (uint64_t(r.bits()) << 32 | r.bits()) | 1;
    const size_t bytes = size_t(b->w) * bytes_of(bitmap_color_depth(b));
    for (int y = 0; y < b->h; ++y)
        for (size_t k = 0; k < bytes; k += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            // The last chunk of a row is cut to the bytes that remain, so nothing is written past
            // the row.
            std::memcpy(b->line[y] + k, &x, bytes - k < 8 ? bytes - k : 8);
        }
}

void litter_with(BITMAP* b, uint32_t seed) {
    Rng r(seed);
    litter(r, b);
}


// A small world drawn by hand at every depth, in the frame (camera at 8, 4)
// and in the map picture: what covers what, read off single pixels.
//   cells: ground G everywhere (4 x 3 tiles); middle M2 on all of (1, 0) and
//   M on the upper half of (1, 1); top T on the lowest 4 rows of (1, 1).
//   A character (feet in row 0) whose 16 x 16 sprite C spans x 20..35,
//   y 0..15; a monster (feet in row 1) whose sprite E spans x 16..23,
//   y 8..31, its shadow S at x 16..27, y 24..29.
TEST_F(RenderOrderTest, HandMadeWorldAtEveryDepth) {
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        const int G = makecol_depth(depth, 0, 96, 0), M = makecol_depth(depth, 0, 0, 200),
                  M2 = makecol_depth(depth, 0, 200, 200), T = makecol_depth(depth, 200, 200, 0),
                  C = makecol_depth(depth, 200, 0, 0), E = makecol_depth(depth, 255, 255, 255),
                  S = makecol_depth(depth, 64, 64, 64);
        auto solid = [&](int w, int h, int colour, int y0 = 0, int y1 = -1, int x1 = -1) {
            BITMAP* b = create_bitmap_ex(depth, w, h);
            clear_to_color(b, bitmap_mask_color(b));
            rectfill(b, 0, y0, x1 < 0 ? w - 1 : x1, y1 < 0 ? h - 1 : y1, colour);
            RLE_SPRITE* s = get_rle_sprite(b);
            destroy_bitmap(b);
            return keep_sprite(s);
        };
        std::memset(map_cells, 0, sizeof map_cells);
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        map_width = 4;
        map_height = 3;
        tile_sprites[1] = solid(16, 16, G);
        tile_sprites[2] = solid(16, 16, M2);
        tile_sprites[3] = solid(16, 16, M, 0, 7);
        tile_sprites[4] = solid(16, 16, T, 12, 15);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y) map_cells[x][y].layer[0] = 1;
        map_cells[1][0].layer[1] = 2;
        map_cells[1][1].layer[1] = 3;
        map_cells[1][1].layer[2] = 4;
        for (RLE_SPRITE*& s : npc_frames) s = solid(16, 16, C);
        for (RLE_SPRITE*& s : monster_frames) s = solid(16, 24, E, 0, -1, 7);
        shadow_bitmap = bitmap(depth, 12, 6);
        clear_to_color(shadow_bitmap, S);
        static NpcInfo npc{};
        static MonsterStats monster{};
        for (Entity& e : entities) e = Entity{};
        Entity& c = entities[1];
        c.kind = Character; c.data = &npc; c.x = 20; c.y = 8; c.h = 8; c.draw_dy = 8;
        Entity& m = entities[2];
        m.kind = Monster; m.data = &monster; m.x = 16; m.y = 24; m.h = 8; m.draw_dy = 16;
        entity_count = 3;
        player_index = 32;   // no hero

        struct Pixel { int x, y, colour; const char* why; };
        const Pixel expected[] = {
            {12, 8, G, "ground"},
            {20, 4, M2, "the middle layer over the ground"},
            {30, 12, M2, "the middle layer of a row over its own characters"},
            {34, 12, C, "a character where no middle tile is"},
            {21, 12, E, "a monster of the row below over the middle layer and a character above"},
            {20, 20, M, "the middle layer of the monster's own row over it"},
            {20, 26, E, "the monster where its row's middle tile is clear"},
            {26, 26, S, "its shadow beside it, under nothing"},
            {20, 30, T, "the top layer over the monster"},
            {26, 29, T, "the top layer over the shadow"},
            {40, 40, G, "ground"},
        };
        BITMAP* picture = bitmap(depth, 64, 48);
        litter_with(picture, 7);
        compose_map_picture(picture, true);
        back_buffer = bitmap(depth, 352, 272);
        litter_with(back_buffer, 8);
        camera_x = 8;
        camera_y = 4;
        compose_frame();
        // The 4 x 3 map sits in the middle of the view: its corner at (128, 96).
        const int vx = 128 - 8, vy = 96 - 4;
        for (const Pixel& p : expected) {
            EXPECT_EQ(int(get_raw(picture, p.x, p.y)), p.colour) << "map picture, depth " << depth << ": " << p.why;
            EXPECT_EQ(int(get_raw(back_buffer, p.x + vx, p.y + vy)), p.colour) << "frame, depth " << depth << ": " << p.why;
        }
        // Past the map's edges the view stays colour 0.
        EXPECT_EQ(get_raw(back_buffer, 64 + vx, 10 + vy), 0u) << depth;
        EXPECT_EQ(get_raw(back_buffer, 10 + vx, 48 + vy), 0u) << depth;
        EXPECT_EQ(get_raw(back_buffer, vx - 1, 10 + vy), 0u) << depth;
        EXPECT_EQ(get_raw(back_buffer, 319, 239), 0u) << depth;
        drop_all();
    }
}

// Random worlds at every depth, composed twice over different garbage left
// in the back buffer: the same bytes both times, so nothing of the old
// picture shows through anywhere.
TEST_F(RenderOrderTest, NothingOfTheOldBufferShows) {
    Rng r(13);
    set_trans_blender(122, 122, 122, 122);   // as start-up sets it
    for (int round = 0; round < 120; ++round) {
        const int depth = DEPTHS[round % 4];
        set_color_depth(depth);
        World world(*this, r, depth);
        world.build();
        BITMAP* first = bitmap(depth, 352, 272);
        BITMAP* second = bitmap(depth, 352, 272);
        back_buffer = first;
        world.renew();
        litter(r, first);
        compose_frame();
        back_buffer = second;
        world.renew();
        litter(r, second);
        compose_frame();
        ASSERT_EQ(difference(first, second), "")
            << "round " << round << " camera " << camera_x << ", " << camera_y;
        drop_all();
    }
}

// Random calm worlds at every depth: wherever the camera stands, the view
// shows the map picture's pixels from the camera on, and drawing the map
// picture leaves the frame's back buffer and camera alone.
TEST_F(RenderOrderTest, TheViewIsTheMapPictureSeenFromTheCamera) {
    Rng r(12);
    set_trans_blender(122, 122, 122, 122);
    int compared = 0;
    for (int round = 0; round < 120; ++round) {
        const int depth = DEPTHS[round % 4];
        set_color_depth(depth);
        World world(*this, r, depth);
        world.build();
        if (map_width > 60) map_width = uint8_t(r.in(1, 60));
        if (map_height > 60) map_height = uint8_t(r.in(1, 60));
        world.calm();
        const int w = map_width * 16, h = map_height * 16;
        camera_x = uint16_t(r.below(w + 16));
        camera_y = uint16_t(r.below(h + 16));
        // The camera never leaves 0 across a map smaller than the view.
        if (map_width < 20) camera_x = 0;
        if (map_height < 15) camera_y = 0;
        const uint16_t cx = camera_x, cy = camera_y;
        BITMAP* frame = bitmap(depth, 352, 272);
        back_buffer = frame;
        world.renew();
        compose_frame();
        BITMAP* frame_after = bitmap(depth, 352, 272);
        blit(frame, frame_after, 0, 0, 0, 0, 352, 272);
        BITMAP* picture = bitmap(depth, w, h);
        litter(r, picture);
        compose_map_picture(picture, true);
        EXPECT_EQ(difference(frame_after, frame), "") << "round " << round;
        EXPECT_EQ(camera_x, cx);
        EXPECT_EQ(camera_y, cy);
        // A map smaller than the view sits in its middle.
        const int mx = map_width < 20 ? (20 - map_width) * 8 : 0, my = map_height < 15 ? (15 - map_height) * 8 : 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const int wx = cx + x - mx, wy = cy + y - my;
                if (wx < 0 || wy < 0 || wx >= w || wy >= h) continue;   // a sprite may hang over the edge there
                const uint32_t want = get_raw(picture, wx, wy);
                if (get_raw(frame, x, y) != want) {
                    ADD_FAILURE() << "round " << round << " depth " << depth << " camera " << cx << ", "
                                  << cy << ": view (" << x << ", " << y << ") is " << get_raw(frame, x, y)
                                  << ", the map picture " << want;
                    drop_all();
                    return;
                }
                ++compared;
            }
        drop_all();
    }
    EXPECT_GT(compared, 120 * 320 * 240 / 4);   // most cameras see mostly map
}

}  // namespace
