// One frame: ground, then row by row the entities, floating texts and the
// middle layer, then the top layer, the text box, the menus and the HUD.
// Every lookup is guarded: bad data leaves its item undrawn, never a crash.
#include <allegro.h>

#include "render/render.h"

#include "core/main_loop.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/shop.h"
#include "output/output.h"
#include "render/fast_draw.h"
#include "render/font.h"
#include "render/tile_cache.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

BITMAP* pending_text_box = nullptr;
int32_t text_box_x = 0;
int32_t text_box_y = 0;

namespace {

constexpr int VIEW_COLS = 21;        // one more than fits, for the sub-tile shift
constexpr int VIEW_ROWS = 18;        // layers 0 and 1; rows 16, 17 catch tall sprites
constexpr int TOP_LAYER_ROWS = 16;
constexpr int TRANS_FIRST = 560;     // top-layer tiles drawn translucent
constexpr int TRANS_LAST = 569;

constexpr int NPC_FRAMES_LEN = NPC_ROWS * DIRECTIONS;
constexpr int PLAYER_FRAMES_LEN = PLAYER_ROWS * DIRECTIONS;
constexpr int MONSTER_FRAMES_LEN = MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS;

// Where the view starts in the map, fixed for the whole frame.
struct ViewOrigin {
    int col, row;     // first map column and row (8 bits wide)
    int ox, oy;       // sub-tile shift
    int cols = VIEW_COLS;   // tile columns drawn
};

ViewOrigin view_origin() {
    ViewOrigin v;
    v.col = (uint8_t)(camera_x / TILE_SIZE);
    v.row = (uint8_t)(camera_y / TILE_SIZE);
    v.ox = camera_x % TILE_SIZE;
    v.oy = camera_y % TILE_SIZE;
    return v;
}

// back_buffer (or the map picture) as the drawing routines see it, made
// ready once per composition.
Canvas canvas;

RLE_SPRITE* table_entry(RLE_SPRITE* const* table, int len, long index) {
    if (index < 0 || index >= len) return nullptr;
    return table[index];
}

void draw_sprite_at(RLE_SPRITE* s, int x, int y) {
    if (s) canvas_rle(canvas, s, x, y);
}

// Source rectangle (sx, sy, w, h) of `src` masked onto back_buffer at (dx, dy).
void masked(BITMAP* src, int sx, int sy, int dx, int dy, int w, int h) {
    if (src) canvas_masked(canvas, src, sx, sy, dx, dy, w, h);
}

// Tiles waiting to be drawn together; a tile drawn from its sprite first
// sends those ahead of it, so the order stays the row's order.
struct TileBatch {
    TileDraw items[32];
    int n = 0;
    void flush() {
        if (n) canvas_tiles(canvas, items, n);
        n = 0;
    }
    void add(const TileDraw& t) {
        items[n++] = t;
        if (n == 32) flush();
    }
};

// Whether the decoded tiles can stand in for their sprites on this canvas:
// plain ones, translucent ones.
struct BlockUse {
    bool plain, trans;
    int depth;
};

BlockUse block_use() {
    return {canvas_takes_tiles(canvas, false), canvas_takes_tiles(canvas, true), canvas.depth};
}

// The decoded form of tile_sprites[index] (which is s) when it can stand in
// for s, or none.
const CachedTile* block_for(const BlockUse& use, long index, const RLE_SPRITE* s, bool trans) {
    if (!(trans ? use.trans : use.plain)) return nullptr;
    const CachedTile* c = cached_tile(index, s);
    return c && c->depth == use.depth ? c : nullptr;
}

TileDraw block_draw(const CachedTile* c, int x, int y, bool trans) {
    return {c->pixels, x, y, trans ? BlockTrans : c->solid ? BlockOpaque : BlockMasked, c->top,
            c->bottom, 0};
}

// Tile sprite s (tile_sprites[index]) at (x, y), translucent or not.
void draw_tile(TileBatch& batch, const BlockUse& use, RLE_SPRITE* s, long index, int x, int y,
               bool trans) {
    if (const CachedTile* c = block_for(use, index, s, trans)) {
        if (c->top < c->bottom) batch.add(block_draw(c, x, y, trans));
        return;
    }
    batch.flush();
    if (trans)
        canvas_trans_rle(canvas, s, x, y);
    else
        canvas_rle(canvas, s, x, y);
}

// Tile layer `layer` of view row i: cells outside the map stay as they are.
void draw_tile_row(const ViewOrigin& v, int i, int layer) {
    int map_row = v.row + i;
    if (map_row >= map_height) return;
    int y = TILE_SIZE * i - v.oy;
    const BlockUse use = block_use();
    TileBatch batch;
    for (int j = 0; j < v.cols; ++j) {
        int map_col = v.col + j;
        if (map_col >= map_width) break;
        int t = map_cells[map_col][map_row].layer[layer];
        if (t == 0 && layer != 0) continue;     // 0 is a real ground tile only
        long index = (long)t + tile_anim_offset((uint8_t)j, (uint8_t)i, (uint8_t)layer);
        RLE_SPRITE* s = table_entry(tile_sprites, TILE_COUNT, index);
        if (!s) continue;
        int x = TILE_SIZE * j - v.ox;
        draw_tile(batch, use, s, index, x, y, layer == 2 && t >= TRANS_FIRST && t <= TRANS_LAST);
    }
    batch.flush();
}

// What a slot draws: a monster's shadow first, then the sprite.
struct EntityLook {
    bool shadow;              // shadow_bitmap's 12 x 6 corner at (sx, sy)
    int sx, sy;
    RLE_SPRITE* sprite;       // at (px, py); none: no sprite
    int px, py;
};

EntityLook entity_look(int slot) {
    const Entity& e = entities[slot];
    EntityLook look{false, 0, 0, nullptr, view_x(e.x) - e.draw_dx, view_y(e.y) - e.draw_dy};
    if (slot == player_index) {
        long index = (long)(e.state + e.frame) * DIRECTIONS + e.dir;
        look.sprite = table_entry(player_frames, PLAYER_FRAMES_LEN, index);
    } else if (e.kind == Character) {
        if (!e.data) return look;
        long index = (long)npc_info(e)->sprite * 16 + e.frame * DIRECTIONS + e.dir;
        look.sprite = table_entry(npc_frames, NPC_FRAMES_LEN, index);
    } else if (e.kind == Monster) {
        if (!e.data) return look;
        // The shadow sits at the box's corner, not under the sprite's origin.
        look.shadow = true;
        look.sx = view_x(e.x);
        look.sy = view_y(e.y);
        long index = (long)monster_stats(e)->sprite * (MONSTER_ROWS * DIRECTIONS)
                   + (long)(e.state + e.frame) * DIRECTIONS + e.dir;
        look.sprite = table_entry(monster_frames, MONSTER_FRAMES_LEN, index);
    }
    return look;
}

void draw_entity(int slot) {
    EntityLook look = entity_look(slot);
    if (look.shadow) masked(shadow_bitmap, 0, 0, look.sx, look.sy, 12, 6);
    draw_sprite_at(look.sprite, look.px, look.py);
}

void draw_row_entities(const ViewOrigin& v, int i, bool with_hero = true) {
    int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    for (int slot = 0; slot < count; ++slot) {
        const Entity& e = entities[slot];
        if (!with_hero && slot == player_index) continue;
        int depth_row = ((int)e.y + e.h - 1) / TILE_SIZE;
        if (depth_row == v.row + i) draw_entity(slot);
    }
}

// The view rows' entities in table order, sorted out once: nothing a frame
// draws moves an entity.
uint8_t row_slots[VIEW_ROWS][ENTITY_CAPACITY];
int row_slot_count[VIEW_ROWS];

void sort_out_entities(const ViewOrigin& v) {
    for (int& n : row_slot_count) n = 0;
    int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    for (int slot = 0; slot < count; ++slot) {
        const Entity& e = entities[slot];
        int i = ((int)e.y + e.h - 1) / TILE_SIZE - v.row;
        if (i >= 0 && i < VIEW_ROWS) row_slots[i][row_slot_count[i]++] = (uint8_t)slot;
    }
}

// The view's tiles on all three layers, looked up once per frame, so that
// what one draw counts on is what a later draw paints:
//  - a ground tile with no transparent pixel hides everything painted under
//    it before its row pass, the clear included, so the clear leaves those
//    cells alone;
//  - a row a middle or top tile paints whole hides the rows of the tiles
//    below it in the same cell, and whatever else was painted there before,
//    so those tile rows are not drawn (nothing reads the back buffer in
//    between: the translucent tiles blend only onto their own cells, after
//    everything below them).
enum CellKind : uint8_t {
    CellEmpty,         // nothing drawn
    CellBlock,         // a decoded tile
    CellSprite,        // drawn from the sprite
    CellSpriteCover,   // drawn from the sprite, which paints the whole cell
    CellSpriteTrans,   // drawn translucent from the sprite
};

struct CellPlan {
    const void* what;     // the block's pixels, or the sprite
    CellKind kind;
    BlockKind block;      // how a block is drawn
    uint8_t top, bottom;  // a block's rows drawn: top .. bottom - 1 ...
    uint16_t skip;        // ... except these
    uint16_t solid;       // rows painted whole (all 16: the cell is covered)
};
CellPlan plan[3][VIEW_ROWS][VIEW_COLS];
int plan_cols[VIEW_ROWS];   // cells of each view row inside the map

// Pixel columns of a view row that no covering ground tile paints.
struct Span {
    int x0, x1;
};
Span bare[VIEW_ROWS][VIEW_COLS + 1];
int bare_count[VIEW_ROWS];

constexpr CellPlan NO_CELL = {nullptr, CellEmpty, BlockOpaque, 0, 0, 0, 0};

// The plan for tile number t (as the cell holds it) drawn as tile_sprites[index].
CellPlan plan_cell(const BlockUse& use, int layer, int t, long index) {
    if (t == 0 && layer != 0) return NO_CELL;     // 0 is a real ground tile only
    RLE_SPRITE* s = table_entry(tile_sprites, TILE_COUNT, index);
    if (!s) return NO_CELL;
    bool trans = layer == 2 && t >= TRANS_FIRST && t <= TRANS_LAST;
    if (const CachedTile* e = block_for(use, index, s, trans)) {
        BlockKind kind = trans ? BlockTrans : e->solid ? BlockOpaque : BlockMasked;
        return {e->pixels, CellBlock, kind, e->top, e->bottom, 0, (uint16_t)(trans ? 0 : e->solid_rows)};
    }
    if (trans) return {s, CellSpriteTrans, BlockTrans, 0, 0, 0, 0};
    if (s->w == TILE_SIZE && s->h == TILE_SIZE && canvas_covers(canvas, s))
        return {s, CellSpriteCover, BlockOpaque, 0, 0, 0, 0xFFFF};
    return {s, CellSprite, BlockOpaque, 0, 0, 0, 0};
}

// Leaves out of a decoded tile the rows in `hidden`.
void hide_rows(CellPlan& c, unsigned hidden) {
    if (c.kind != CellBlock || !hidden) return;
    unsigned live = ~hidden & 0xFFFF & (0xFFFFu << c.top) & (0xFFFFu >> (16 - c.bottom));
    if (!live) {
        c.top = c.bottom = 0;
        return;
    }
    c.top = (uint8_t)__builtin_ctz(live);
    c.bottom = (uint8_t)(32 - __builtin_clz(live));
    c.skip = (uint16_t)(hidden & 0xFFFF);
}

// In passes over the whole view, so that the lookups of many cells are
// under way at once; a map column lies together in memory.
void plan_view(const ViewOrigin& v) {
    static uint16_t number[VIEW_COLS][VIEW_ROWS][3];   // as the cells hold them
    static long index[VIEW_COLS][VIEW_ROWS][3];       // in tile_sprites, animation added
    const BlockUse use = block_use();
    const int rows = map_height > v.row ? std::min(VIEW_ROWS, map_height - v.row) : 0;
    const int cols = map_width > v.col ? std::min(v.cols, map_width - v.col) : 0;
    for (int i = 0; i < VIEW_ROWS; ++i) plan_cols[i] = i < rows ? cols : 0;
    for (int j = 0; j < cols; ++j) {
        const MapCell* column = &map_cells[v.col + j][v.row];
        for (int i = 0; i < rows; ++i)
            for (int layer = 0; layer < 3; ++layer) number[j][i][layer] = column[i].layer[layer];
    }
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            for (int layer = 0; layer < (i < TOP_LAYER_ROWS ? 3 : 2); ++layer) {
                int t = number[j][i][layer];
                index[j][i][layer] = t == 0 && layer != 0
                    ? -1 : (long)t + tile_anim_offset((uint8_t)j, (uint8_t)i, (uint8_t)layer);
            }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            CellPlan& g = plan[0][i][j];
            CellPlan& m = plan[1][i][j];
            CellPlan& t = plan[2][i][j];
            g = plan_cell(use, 0, number[j][i][0], index[j][i][0]);
            m = plan_cell(use, 1, number[j][i][1], index[j][i][1]);
            t = i < TOP_LAYER_ROWS ? plan_cell(use, 2, number[j][i][2], index[j][i][2]) : NO_CELL;
            hide_rows(m, t.solid);
            hide_rows(g, m.solid | t.solid);
        }
    for (int i = 0; i < VIEW_ROWS; ++i) {
        int n = 0;
        int x = canvas.cl;   // first pixel not yet accounted for
        for (int j = 0; j < plan_cols[i]; ++j) {
            if (plan[0][i][j].solid != 0xFFFF) continue;
            int left = TILE_SIZE * j - v.ox;
            if (left > x) bare[i][n++] = {x, left};
            if (left + TILE_SIZE > x) x = left + TILE_SIZE;
        }
        if (x < canvas.cr) bare[i][n++] = {x, canvas.cr};
        bare_count[i] = n;
    }
}

void clear_bare(const ViewOrigin& v) {
    if (!canvas.fast) {
        canvas_clear(canvas);
        return;
    }
    for (int y = canvas.ct; y < canvas.cb; ++y) {
        int i = (y + v.oy) / TILE_SIZE;
        if (i >= VIEW_ROWS) {
            canvas_clear_span(canvas, y, canvas.cl, canvas.cr);
            continue;
        }
        for (int k = 0; k < bare_count[i]; ++k) canvas_clear_span(canvas, y, bare[i][k].x0, bare[i][k].x1);
    }
}

// One planned tile at (x, y).
void draw_planned(TileBatch& batch, const CellPlan& c, int x, int y) {
    switch (c.kind) {
    case CellEmpty:
        return;
    case CellBlock:
        if (c.top < c.bottom)
            batch.add({static_cast<const uint8_t*>(c.what), x, y, c.block, c.top, c.bottom, c.skip});
        return;
    default: {
        batch.flush();
        const RLE_SPRITE* s = static_cast<const RLE_SPRITE*>(c.what);
        if (c.kind == CellSpriteTrans)
            canvas_trans_rle(canvas, s, x, y);
        else if (c.kind == CellSpriteCover)
            canvas_opaque_rle(canvas, s, x, y);
        else
            canvas_rle(canvas, s, x, y);
        return;
    }
    }
}

// Layer `layer` of view row i as planned.
void draw_planned_row(const ViewOrigin& v, int i, int layer) {
    int y = TILE_SIZE * i - v.oy;
    TileBatch batch;
    for (int j = 0; j < plan_cols[i]; ++j)
        draw_planned(batch, plan[layer][i][j], TILE_SIZE * j - v.ox, y);
    batch.flush();
}

void draw_floating_text(const FloatingText* n) {
    if (n->sheet && n->frames > 0) {
        int fh = n->sheet->h / n->frames;
        masked(n->sheet, 0, fh * n->tick, view_x((uint16_t)(n->x - 10)),
               view_y((uint16_t)(n->y - 50)), n->sheet->w, fh);
    }
    int ty = view_y((uint16_t)(n->y - 2 * n->tick));
    for (int k = 0; k < (int)sizeof n->text && n->text[k]; ++k) {
        int code = (signed char)n->text[k];
        masked(red_small_font_bitmap, (code - 47) * 8, n->colour * 8,
               view_x((uint16_t)(n->x + 8 * k)), ty, 8, 8);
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
        bool step = n->tick < n->frames && float_tick.load() != 0;
        advancing.push_back(step);
        changes = changes || step;
    }
    const FloatingText* head = floating_texts;
    if (head && head->tick + advancing[0] >= head->frames) changes = true;   // goes next pass
    if (changes || last_pass)
        for (const FloatingText* n = floating_texts; n; n = n->next) draw_floating_text(n);
    size_t k = 0;
    for (FloatingText* n = floating_texts; n; n = n->next, ++k)
        if (advancing[k]) ++n->tick;
    float_tick.store(0);
}

void draw_pending_text_box() {
    if (!pending_text_box) return;
    masked(pending_text_box, 0, 0, text_box_x, text_box_y, pending_text_box->w,
           pending_text_box->h);
    destroy_bitmap(pending_text_box);
    pending_text_box = nullptr;
}

// Decimal digits of `value` (no leading zeros); returns the count.
int decimal(long value, char (&out)[16]) {
    int n = std::snprintf(out, sizeof out, "%ld", value);
    return n < 0 ? 0 : n;
}

// A shop line: big-font digit cells 8 apart from (x, y), then "Gp".
void draw_money_line(long value, int x, int y) {
    char digits[16];
    int n = decimal(value, digits);
    for (int k = 0; k < n; ++k)
        masked(big_font_bitmap, 16 * (digits[k] - '0'), 16, x + 8 * k, y, 16, 16);
    draw_glyph(x + 8 + 8 * n, y, back_buffer, 'G');
    draw_glyph(x + 16 + 8 * n, y, back_buffer, 'p');
}

void draw_selection_frame() { masked(selection_bitmap, 0, 0, 72, 5, 24, 24); }

// The 16 x 16 icon of item `id` beside the selection frame.
void draw_item_icon(long id) {
    if (id < 0 || id > 0xFFFFFF) return;    // far past any icon strip
    masked(objects_bitmap, (int)(16 * id), 0, 76, 9, 16, 16);
}

void draw_menu_overlay(const PlayerStats* stats) {
    switch (menu_state) {
    case 1: {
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
    case 2:
        if (!stats) return;
        if (stats->item_counts[0] != 0 && menu_cursor < INVENTORY_SLOTS)
            draw_item_icon(stats->item_ids[menu_cursor]);
        draw_selection_frame();
        return;
    case 3:
        if (menu_cursor < STORE_CAPACITY)
            draw_item_icon(store_items[menu_cursor]);
        draw_selection_frame();
        if (menu_cursor < STORE_CAPACITY) draw_money_line(store_prices[menu_cursor], 110, 11);
        if (stats) draw_money_line(stats->gold, 72, 35);
        return;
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

}  // namespace

void compose_frame() {
    if (!back_buffer) return;
    ViewOrigin v = view_origin();
    canvas = make_canvas(back_buffer);
    sort_out_entities(v);
    plan_view(v);
    clear_bare(v);
    for (int i = 0; i < VIEW_ROWS; ++i) {
        draw_planned_row(v, i, 0);
        for (int k = 0; k < row_slot_count[i]; ++k) draw_entity(row_slots[i][k]);
        floating_text_pass(i == VIEW_ROWS - 1);
        draw_planned_row(v, i, 1);
    }
    for (int i = 0; i < TOP_LAYER_ROWS; ++i) draw_planned_row(v, i, 2);
    draw_pending_text_box();
    const PlayerStats* stats = shown_player();
    draw_menu_overlay(stats);
    draw_hud(stats);
}

void compose_map_picture(BITMAP* target, bool with_entities) {
    if (!target) return;
    BITMAP* saved = back_buffer;
    uint16_t saved_x = camera_x, saved_y = camera_y;
    back_buffer = target;
    camera_x = camera_y = 0;
    ViewOrigin v{0, 0, 0, 0, map_width};
    canvas = make_canvas(target);
    canvas_clear(canvas);
    for (int i = 0; i < map_height; ++i) {
        draw_tile_row(v, i, 0);
        if (with_entities) draw_row_entities(v, i, false);
        draw_tile_row(v, i, 1);
    }
    for (int i = 0; i < map_height; ++i) draw_tile_row(v, i, 2);
    back_buffer = saved;
    camera_x = saved_x;
    camera_y = saved_y;
}

void draw_frame() {
    compose_frame();
    present_frame();
}
