// One frame: ground, then row by row the entities, floating texts and the
// middle layer, then the top layer, the text box, the menus and the HUD.
// Every lookup is guarded: bad data leaves its item undrawn, never a crash.
#include <allegro.h>

#include "render/render.h"

#include "base/state.h"
#include "base/ui_text.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "entities/talk.h"
#include "entities/shop.h"
#include "output/output.h"
#include "render/font.h"
#include "render/text_box.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int VIEW_COLS = 21;        // one more than fits, for the sub-tile shift
constexpr int VIEW_ROWS = 18;        // layers 0 and 1; rows 16, 17 catch tall sprites
constexpr int TOP_LAYER_ROWS = 16;
constexpr int TRANS_FIRST = 560;     // top-layer tiles drawn translucent
constexpr int TRANS_LAST = 569;
constexpr int PLUS_CELL = 11;

constexpr int NPC_FRAMES_LEN = NPC_ROWS * DIRECTIONS;
constexpr int PLAYER_FRAMES_LEN = PLAYER_ROWS * DIRECTIONS;
constexpr int MONSTER_FRAMES_LEN = MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS;

// Where a composition lands: the target bitmap, the map cells it shows and
// the world pixel at the target's top-left corner.
struct Layout {
    BITMAP* target;
    int col, row;           // first map column and row drawn
    int ox, oy;             // sub-tile shift
    int cols, rows;         // tile columns drawn; rows of layers 0 and 1
    int top_rows;           // rows of layer 2
    int anim_col, anim_row; // the map cell of view cell (0, 0) for the animation phase
    int world_x, world_y;   // world pixel drawn at the target's (0, 0)
    int margin_x, margin_y; // where the map's first column and row start on the target
    MapLook look;
};

// The frame's view: the first column and row are held in 8 bits.
Layout view_layout() {
    Layout v;
    v.target = back_buffer;
    v.col = (uint8_t)(camera_x / TILE_SIZE);
    v.row = (uint8_t)(camera_y / TILE_SIZE);
    v.ox = camera_x % TILE_SIZE;
    v.oy = camera_y % TILE_SIZE;
    v.cols = VIEW_COLS;
    v.rows = VIEW_ROWS;
    v.top_rows = TOP_LAYER_ROWS;
    v.anim_col = camera_x / TILE_SIZE;
    v.anim_row = camera_y / TILE_SIZE;
    // A small map's margins: the world's (0, 0) lies inside the view.
    v.margin_x = view_margin_x();
    v.margin_y = view_margin_y();
    v.world_x = camera_x - v.margin_x;
    v.world_y = camera_y - v.margin_y;
    v.look = MapLook::Game;
    return v;
}

// The whole map, world pixel (0, 0) at the target's corner.
Layout map_layout(BITMAP* target, MapLook look) {
    return {target, 0, 0, 0, 0, map_width, map_height, map_height, 0, 0, 0, 0, 0, 0, look};
}

RLE_SPRITE* table_entry(RLE_SPRITE* const* table, int len, long index) {
    if (index < 0 || index >= len) return nullptr;
    return table[index];
}

// Source rectangle (sx, sy, w, h) of `src` masked onto back_buffer at (dx, dy).
void masked(BITMAP* src, int sx, int sy, int dx, int dy, int w, int h) {
    if (src) masked_blit(src, back_buffer, sx, sy, dx, dy, w, h);
}

// Tile layer `layer` of row i of the layout: cells outside the map stay as they are.
void draw_tile_row(const Layout& v, int i, int layer) {
    int map_row = v.row + i;
    if (map_row >= map_height) return;
    int y = TILE_SIZE * i - v.oy + v.margin_y;
    for (int j = 0; j < v.cols; ++j) {
        int map_col = v.col + j;
        if (map_col >= map_width) break;
        int t = map_cells[map_col][map_row].layer[layer];
        if (t == 0 && layer != 0) continue;     // 0 is a real ground tile only
        const bool game = v.look == MapLook::Game;
        long index = (long)t + (game ? cell_anim_offset(v.anim_col + j, v.anim_row + i, (uint8_t)layer) : 0);
        RLE_SPRITE* s = table_entry(tile_sprites, TILE_COUNT, index);
        if (!s) continue;
        int x = TILE_SIZE * j - v.ox + v.margin_x;
        if (game && layer == 2 && t >= TRANS_FIRST && t <= TRANS_LAST)
            draw_trans_rle_sprite(v.target, s, x, y);
        else
            draw_rle_sprite(v.target, s, x, y);
    }
}

void draw_entity(const Layout& v, int slot) {
    const Entity& e = entities[slot];
    int bx = (int)e.x - v.world_x;   // the collision box's corner
    int by = (int)e.y - v.world_y;
    RLE_SPRITE* sprite = nullptr;
    if (slot == player_index) {
        if (!hero_shown()) return;
        long index = (long)(e.state + e.frame) * DIRECTIONS + e.dir;
        sprite = table_entry(player_frames, PLAYER_FRAMES_LEN, index);
    } else if (e.kind == Character) {
        if (!e.data) return;
        long index = (long)npc_info(e)->sprite * 16 + e.frame * DIRECTIONS + e.dir;
        sprite = table_entry(npc_frames, NPC_FRAMES_LEN, index);
    } else if (e.kind == Monster) {
        if (!e.data) return;
        // The shadow sits at the box's corner, not under the sprite's origin.
        if (shadow_bitmap) masked_blit(shadow_bitmap, v.target, 0, 0, bx, by, 12, 6);
        long index = (long)monster_stats(e)->sprite * (MONSTER_ROWS * DIRECTIONS)
                   + (long)(e.state + e.frame) * DIRECTIONS + e.dir;
        sprite = table_entry(monster_frames, MONSTER_FRAMES_LEN, index);
    }
    if (sprite) draw_rle_sprite(v.target, sprite, bx - e.draw_dx, by - e.draw_dy);
}

// The entities whose box bottom lies in row i of the layout, in table order.
void draw_row_entities(const Layout& v, int i, bool with_hero) {
    int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    for (int slot = 0; slot < count; ++slot) {
        const Entity& e = entities[slot];
        if (!with_hero && slot == player_index) continue;
        int depth_row = ((int)e.y + e.h - 1) / TILE_SIZE;
        if (depth_row == v.row + i) draw_entity(v, slot);
    }
}

// A floating text's corner may lie left of or above the map (an animation
// over a target near the edge): converted signed, it is drawn clipped.
int float_view_x(int32_t world_x) { return (int)world_x - (int)camera_x + view_margin_x(); }
int float_view_y(int32_t world_y) { return (int)world_y - (int)camera_y + view_margin_y(); }

void draw_floating_text(const FloatingText* n) {
    if (n->sheet && n->frames > 0) {
        int fh = n->sheet->h / n->frames;
        masked(n->sheet, 0, fh * n->tick, float_view_x(n->x - 10), float_view_y(n->y - 50),
               n->sheet->w, fh);
    }
    int ty = float_view_y(n->y - 2 * n->tick);
    for (int k = 0; k < (int)sizeof n->text && n->text[k]; ++k) {
        int code = (signed char)n->text[k];
        // '/' and the digits, then '+' in the cell after '9' (a kill's gold).
        int cell = code == '+' ? PLUS_CELL : code - 47;
        masked(red_small_font_bitmap, cell * 8, n->colour * 8, float_view_x(n->x + 8 * k), ty, 8, 8);
    }
}

std::vector<uint8_t> advancing;   // per node: does it age in this pass

// One row pass of the floating texts: drop a finished head, draw the list,
// age it. The list belongs over everything drawn so far, so it is painted
// in every pass; but a pass whose list the next pass paints again unchanged
// is skipped, because that later copy puts the same pixels over the same
// places (nothing in between reads the back buffer). The picture is the
// same as painting all 18 times.
void floating_text_pass(bool last_pass) {
    if (floating_texts && floating_texts->tick >= floating_texts->frames) pop_floating_text();
    advancing.clear();
    bool changes = false;
    for (FloatingText* n = floating_texts; n; n = n->next) {
        bool step = n->tick < n->frames && float_tick != 0;
        advancing.push_back(step);
        changes = changes || step;
    }
    const FloatingText* head = floating_texts;
    if (head && head->tick + advancing[0] >= head->frames) changes = true;   // goes next pass
    if (changes || last_pass)
        for (const FloatingText* n = floating_texts; n; n = n->next)
        if (!n->owns_sheet) draw_floating_text(n);
    size_t k = 0;
    for (FloatingText* n = floating_texts; n; n = n->next, ++k)
        if (advancing[k]) ++n->tick;
    float_tick = 0;
}

// Banners belong to the view, over every layer and menu: one under the
// other from its left edge at `y`, oldest first. Their pictures are all
// alike, so the first stands for whichever the age would pick.
void draw_banners(int y) {
    for (const FloatingText* n = floating_texts; n; n = n->next) {
        if (!n->owns_sheet || !n->sheet || n->frames == 0) continue;
        int fh = n->sheet->h / n->frames;
        masked(n->sheet, 0, 0, 0, y, n->sheet->w, fh);
        y += fh;
    }
}

void draw_pending_text_box() {
    if (!pending_text_box) return;
    masked(pending_text_box, 0, 0, 0, 0, pending_text_box->w, pending_text_box->h);
    destroy_bitmap(pending_text_box);
    pending_text_box = nullptr;
}

// Decimal digits of `value` (no leading zeros); returns the count.
int decimal(long value, char (&out)[16]) {
    int n = std::snprintf(out, sizeof out, "%ld", value);
    return n < 0 ? 0 : n;
}

// The shop's and the inventory's strip over the top of the view: a frame
// of dialog pieces 48 high, the selected item's icon in the selection frame
// at its left, two lines of text beside it in glyphs 8 apart.
constexpr int STRIP_H = 48;
constexpr int STRIP_ADVANCE = 8;
constexpr int STRIP_TEXT_X = 40;
constexpr int STRIP_LINE_Y[] = {8, 24};
constexpr int STRIP_RIGHT = 300;    // where right-aligned text ends

void draw_strip() {
    static constexpr uint8_t rows[] = {0, 2, 4};
    draw_dialog_frame(back_buffer, rows, 3);
    masked(selection_bitmap, 0, 0, 8, 12, 24, 24);
}

void strip_text(int line, const std::string& text, bool right = false) {
    int x = right ? STRIP_RIGHT - text_width(text.c_str(), STRIP_ADVANCE) : STRIP_TEXT_X;
    draw_text(back_buffer, x, STRIP_LINE_Y[line], text.c_str(), STRIP_ADVANCE);
}

// The 16 x 16 icon of item `id` in the selection frame.
void draw_item_icon(long id) {
    if (id < 0 || id > 0xFFFFFF) return;    // far past any icon strip
    masked(objects_bitmap, (int)(ICON_SIZE * item_icon(id)), 0, 12, 16, ICON_SIZE, ICON_SIZE);
}

std::string gold_text(long value) { return std::to_string(value) + " " + ui_text(TextGoldUnit); }

// A text page of up to three lines of 28 in the middle of the view.
void draw_screen_page(const std::string (&lines)[3]) {
    unsigned char chars[TEXT_PAGE_CHARS];
    std::memset(chars, ' ', sizeof chars);
    for (int l = 0; l < 3; ++l)
        std::memcpy(chars + l * TEXT_LINE_CHARS, lines[l].data(), std::min<size_t>(lines[l].size(), TEXT_LINE_CHARS));
    BITMAP* page = build_text_page(chars, TEXT_PAGE_CHARS);
    if (!page) return;
    masked(page, 0, 0, 0, (VIEW_H - page->h) / 2, page->w, page->h);
    destroy_bitmap(page);
}

// "1:02:03": hours, minutes and seconds of the passes played.
std::string play_time_text() {
    unsigned long s = play_passes / 15;
    char t[32];
    std::snprintf(t, sizeof t, "%lu:%02lu:%02lu", s / 3600, s / 60 % 60, s % 60);
    return t;
}

void draw_menu_overlay(const PlayerStats* stats) {
    switch (menu_state) {
    case MenuGameOver:
        draw_screen_page({std::string(9, ' ') + ui_text(TextGameOver), "", ui_text(TextGameOverKeys)});
        return;
    case MenuEnd:
        draw_screen_page({quest_rules.title,
                          std::string(ui_text(TextLevel)) + " " + std::to_string(stats ? stats->level : 0) + "   " +
                              ui_text(TextTime) + " " + play_time_text(),
                          ui_text(TextEndKeys)});
        return;
    case MenuTarget: {
        if (target_index >= ENTITY_CAPACITY) return;
        const Entity& t = entities[target_index];
        int hx = t.x + 10;
        int hy = t.y - 10;
        if (hy < 0) hy = 0;
        if (hand_bitmap)
            masked(hand_bitmap, 0, 0, view_x((uint16_t)hx), view_y((uint16_t)hy),
                   hand_bitmap->w, hand_bitmap->h);
        return;
    }
    case MenuInventory:
        if (!stats) return;
        draw_strip();
        if (stats->item_counts[0] != 0 && menu_cursor < INVENTORY_SLOTS && stats->item_counts[menu_cursor] != 0) {
            draw_item_icon(stats->item_ids[menu_cursor]);
            strip_text(0, item_display_name(stats->item_ids[menu_cursor]));
            strip_text(0, "x" + std::to_string(stats->item_counts[menu_cursor]), true);
        } else {
            strip_text(0, ui_text(TextNothingCarried));
        }
        strip_text(1, ui_text(TextInventoryHint));
        return;
    case MenuShop: {
        // An empty shop (no store file, or none of its entries) offers
        // nothing: no icon and no price, only the frame and the gold.
        bool offered = menu_cursor < store_entries();
        draw_strip();
        if (offered) {
            draw_item_icon(store_items[menu_cursor]);
            strip_text(0, item_display_name(store_items[menu_cursor]));
            strip_text(1, std::string(ui_text(TextPrice)) + " " + gold_text(store_prices[menu_cursor]));
        } else {
            strip_text(0, ui_text(TextNothingForSale));
        }
        if (stats) strip_text(0, std::string(ui_text(TextGold)) + " " + gold_text(stats->gold), true);
        strip_text(1, ui_text(TextShopHint), true);
        return;
    }
    default:
        return;
    }
}

void draw_small_glyph(char c, int x, int y) {
    masked(small_font_bitmap, (c - 47) * 8, 0, x, y, 8, 8);
}

// "current/maximum" with the slash fixed at x 60.
void draw_points_line(unsigned current, unsigned maximum, int y) {
    char digits[16];
    int n = decimal(current, digits);
    for (int k = 0; k < n; ++k) draw_small_glyph(digits[k], 60 - 8 * (n - k), y);
    draw_small_glyph('/', 60, y);
    n = decimal(maximum, digits);
    for (int k = 0; k < n; ++k) draw_small_glyph(digits[k], 68 + 8 * k, y);
}

void draw_hud(const PlayerStats* stats) {
    masked(portrait_bitmap, 0, 0, 16, 214, 16, 16);
    masked(portrait_frame_bitmap, 0, 0, 16, 214, 16, 16);
    if (!stats) return;
    masked(energy_bar_bitmap, 0, 7 * stats->weapon_gauge, 3, 214, 11, 7);
    masked(energy_bar_bitmap, 11, 7 * stats->magic_gauge, 3, 223, 11, 7);
    draw_points_line(stats->hp, stats->max_hp, 213);
    draw_points_line(stats->mp, stats->max_mp, 223);
}

const PlayerStats* shown_player() {
    if (player_index >= ENTITY_CAPACITY) return nullptr;
    const Entity& e = entities[player_index];
    return e.kind == Hero ? player_stats(e) : nullptr;
}

// The game's order of passes: ground, then row by row the entities, the
// floating texts (frames only) and the middle layer; then the top layer.
void compose_layers(const Layout& v, bool frame, bool with_entities) {
    if (v.look == MapLook::Game) clear_bitmap(v.target);
    else clear_to_color(v.target, makecol(255, 0, 255));
    for (int i = 0; i < v.rows; ++i) {
        draw_tile_row(v, i, 0);
        if (with_entities) draw_row_entities(v, i, frame);
        if (frame) floating_text_pass(i == v.rows - 1);
        draw_tile_row(v, i, 1);
    }
    for (int i = 0; i < v.top_rows; ++i) draw_tile_row(v, i, 2);
}

// Halves every colour of the view: the game behind the pause panel.
void dim_view() {
    BITMAP* b = back_buffer;
    int depth = bitmap_color_depth(b);
    for (int y = 0; y < VIEW_H && y < b->h; ++y)
        for (int x = 0; x < VIEW_W && x < b->w; ++x) {
            int c = getpixel(b, x, y);
            putpixel(b, x, y, makecol_depth(depth, getr_depth(depth, c) / 2, getg_depth(depth, c) / 2,
                                            getb_depth(depth, c) / 2));
        }
}

constexpr int PANEL_Y = 8;
constexpr int PANEL_ROWS = 14;           // 224 pixels of dialog pieces
constexpr int PANEL_LINE = 16;
constexpr int PANEL_LABEL_X = 24;
constexpr int PANEL_VALUE_X = 160;

void panel_text(int x, int y, const std::string& text) {
    draw_text(back_buffer, x, PANEL_Y + y, text.c_str());
}

void panel_centred(int y, const char* text) {
    panel_text((VIEW_W - text_width(text)) / 2, y, text);
}

std::string fraction(unsigned a, unsigned b) { return std::to_string(a) + "/" + std::to_string(b); }

void draw_status_page(const PlayerStats& p) {
    const std::pair<UiText, std::string> lines[] = {
        {TextLevel, std::to_string(p.level)},
        {TextExperience, fraction(p.exp, p.next_level_exp)},
        {TextHitPoints, fraction(p.hp, p.max_hp)},
        {TextMagicPoints, fraction(p.mp, p.max_mp)},
        {TextAttack, std::to_string(p.attack)},
        {TextDefence, std::to_string(p.defence)},
        {TextGold, gold_text(p.gold)},
    };
    int y = 40;
    for (const auto& l : lines) {
        panel_text(PANEL_LABEL_X, y, ui_text(l.first));
        panel_text(PANEL_VALUE_X, y, l.second);
        y += PANEL_LINE + 4;
    }
}

// Two columns of ten: the name, its count at the column's right.
void draw_items_page(const PlayerStats& p) {
    constexpr int COLUMN_X[] = {20, 164};
    constexpr int COUNT_RIGHT = 136;
    int shown = 0;
    for (int n = 0; n < INVENTORY_SLOTS; ++n) {
        if (p.item_counts[n] == 0) continue;
        int x = COLUMN_X[shown / 10 % 2];
        int y = 36 + PANEL_LINE * (shown % 10);
        panel_text(x, y, item_display_name(p.item_ids[n]));
        std::string count = std::to_string(p.item_counts[n]);
        panel_text(x + COUNT_RIGHT - text_width(count.c_str()), y, count);
        ++shown;
    }
    if (shown == 0) panel_centred(100, ui_text(TextNothingCarried));
}

void draw_pause_panel(const PlayerStats* stats) {
    if (pause_page == PauseOff) return;
    dim_view();
    uint8_t rows[PANEL_ROWS];
    rows[0] = 0;
    for (int k = 1; k + 1 < PANEL_ROWS; ++k) rows[k] = 2;
    rows[PANEL_ROWS - 1] = 4;
    BITMAP* panel = create_sub_bitmap(back_buffer, 0, PANEL_Y, VIEW_W, PANEL_ROWS * DIALOG_PIECE);
    if (!panel) return;
    draw_dialog_frame(panel, rows, PANEL_ROWS);
    destroy_bitmap(panel);
    bool items = pause_page == PauseItems;
    panel_centred(12, ui_text(items ? TextItemsTitle : TextPaused));
    if (stats) {
        if (items) draw_items_page(*stats);
        else draw_status_page(*stats);
    }
    panel_centred(196, ui_text(items ? TextItemsHint : TextStatusHint));
}

}  // namespace

void discard_pending_text_box() {
    if (pending_text_box) destroy_bitmap(pending_text_box);
    pending_text_box = nullptr;
}

void compose_frame() {
    if (!back_buffer) return;
    compose_layers(view_layout(), true, true);
    draw_pending_text_box();
    const PlayerStats* stats = shown_player();
    draw_menu_overlay(stats);
    draw_hud(stats);
    draw_banners(menu_state == MenuShop || menu_state == MenuInventory ? STRIP_H : 0);
    draw_pause_panel(stats);
}

void compose_map_picture(BITMAP* target, bool with_entities, MapLook look) {
    if (target) compose_layers(map_layout(target, look), false, with_entities);
}

void draw_frame() {
    compose_frame();
    present_frame();
}

void draw_menu_box(const char* const* lines, int count, int chosen, const bool* greyed) {
    if (!back_buffer) return;
    constexpr int LINE = 14;
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, text_length(font, lines[i]));
    const int w = std::min(VIEW_W - 8, widest + 24);
    const int h = count * LINE + 12;
    const int x = (VIEW_W - w) / 2, y = (VIEW_H - h) / 2;
    rectfill(back_buffer, x, y, x + w - 1, y + h - 1, makecol(16, 16, 48));
    rect(back_buffer, x, y, x + w - 1, y + h - 1, makecol(230, 230, 230));
    for (int i = 0; i < count; ++i) {
        int ly = y + 6 + i * LINE;
        int colour = greyed && greyed[i] ? makecol(110, 110, 110) : makecol(235, 235, 235);
        if (i == chosen) {
            rectfill(back_buffer, x + 4, ly - 2, x + w - 5, ly + 9, makecol(240, 200, 60));
            colour = makecol(0, 0, 0);
        }
        textout_centre_ex(back_buffer, font, lines[i], VIEW_W / 2, ly + 1, colour, -1);
    }
    present_frame();
}
