// Our drawing routines against the library's, pixel for pixel: every
// primitive on its own (clipping included), the translucent blend over whole
// colour ranges, the decoded tileset, and thousands of random frames and map
// pictures at depths 15, 16, 24 and 32, with the 16- and the 32-byte vector
// bodies.
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/timers.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/shop.h"
#include "render/fast_draw.h"
#include "render/render.h"
#include "render/tile_cache.h"
#include "support/fixture.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The tests that loop by round pick the depth as DEPTHS[round % 4], so the round in a failure
// message gives the depth too: round 6 is entry 2, depth 24.
constexpr int DEPTHS[] = {15, 16, 24, 32};

// Rounds up to whole bytes, so that depth 15 takes two like depth 16: (15 + 7) / 8 = 2. Depth 24
// gives 3, which is why the code below moves pixels with memcpy of this size rather than through
// an integer pointer.
int bytes_of(int depth) { return (depth + 7) / 8; }

uint32_t mask_of(int depth) {
    switch (depth) {
    case 15: return MASK_COLOR_15;
    case 16: return MASK_COLOR_16;
    case 24: return MASK_COLOR_24;
    default: return MASK_COLOR_32;
    }
}

// Reads the stored bytes and not a colour, so spare high bits are seen too. Neither clipping nor
// bounds are looked at: x and y must lie inside the bitmap. With two or three bytes per pixel the
// rest of v stays zero.
uint32_t get_raw(BITMAP* b, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, b->line[y] + x * bytes_of(bitmap_color_depth(b)), bytes_of(bitmap_color_depth(b)));
    return v;
}

// Writes just the low bytes of v, past any clip rectangle. At depth 24 that is three bytes, so the
// pixel to the right is left alone. The position must lie inside the bitmap.
void put_raw(BITMAP* b, int x, int y, uint32_t v) {
    std::memcpy(b->line[y] + x * bytes_of(bitmap_color_depth(b)), &v, bytes_of(bitmap_color_depth(b)));
}

// "" when the two bitmaps hold the same bytes (inside the rectangle x0, y0 to
// x1 - 1, y1 - 1 when one is given), else where they first differ.
std::string difference(BITMAP* a, BITMAP* b, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    // This has to come first: the loops index the rows of b by the size of a. The depth is read
    // from a alone, so both bitmaps must have the same one.
    if (a->w != b->w || a->h != b->h) return "sizes differ";
    // A negative end stands for the full size. A caller that works out its own rectangle must
    // therefore keep negative ends away, or it compares far more than it meant to. An end of 0 is
    // an empty range and yields "".
    if (x1 < 0) x1 = a->w;
    if (y1 < 0) y1 = a->h;
    const int depth = bitmap_color_depth(a);
    const int bytes = bytes_of(depth);
    // Each row is compared in one go, and single pixels are looked at just in a row that differs.
    // The test x0 < x1 keeps a negative width from turning into a huge size_t.
    for (int y = y0; y < y1; ++y)
        if (x0 < x1 && std::memcmp(a->line[y] + x0 * bytes, b->line[y] + x0 * bytes,
                                   size_t(x1 - x0) * bytes) != 0)
            for (int x = x0; x < x1; ++x)
                if (get_raw(a, x, y) != get_raw(b, x, y)) {
                    char text[120];
                    // The order matters for reading a failure: a is the expected bitmap and b the
                    // one under test, so the text says what b holds and then what it should hold.
                    std::snprintf(text, sizeof text, "depth %d: (%d, %d) is %#x, not %#x", depth, x,
                                  y, get_raw(b, x, y), get_raw(a, x, y));
                    return text;
                }
    return "";
}

// A quick generator (xorshift64*): the tests draw millions of pixels.
struct Rng {
    // The state must not be zero, since the shifts and xors would keep it zero for good. The + 1
    // below makes seed 0 usable.
    uint64_t s;
    explicit Rng(uint32_t seed) : s(0x9E3779B97F4A7C15ull * (seed + 1)) {}
    uint32_t bits() {
        s ^= s >> 12, s ^= s << 25, s ^= s >> 27;
        return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    uint32_t g() { return bits(); }
    // An n of zero or less gives 0 without drawing a number, which avoids a division by zero and
    // lets callers pass empty ranges.
    int below(int n) { return n <= 0 ? 0 : int(g() % uint32_t(n)); }
    // When hi lies below lo the result is lo: in(3, 1) calls below(-1), which gives 0, and so
    // returns 3.
    int in(int lo, int hi) { return lo + below(hi - lo + 1); }   // inclusive
    bool chance(int percent) { return below(100) < percent; }
};

// A pixel value as the bitmaps of `depth` may hold it: mostly plain colours,
// sometimes the spare high bits set or a near miss of the mask colour.
uint32_t random_pixel(Rng& r, int depth) {
    const uint32_t mask = mask_of(depth);
    switch (r.below(10)) {
    // One bit away from the mask colour. At depth 32 the bit is taken from the low 24, because a
    // change in the top byte alone would still count as the mask colour for the library.
    case 0: return mask ^ (1u << r.below(depth == 32 ? 24 : depth));
    // The mask colour with something in its spare bits: a random top byte at depth 32, bit 15 set
    // at depth 15. Depths 16 and 24 have no spare bits and get plain 0 instead.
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

// ShapeCount is the bound for picking a shape at random, so a new shape goes before it. A new one
// also needs its own case in paint, whose default branch treats it as Sparse.
enum Shape { Solid, Holes, Blob, Rows, Empty, Sparse, ShapeCount };

// Paints a w x h area of b (at x0, y0) in a shape, the mask colour where it
// is transparent.
void paint(BITMAP* b, Rng& r, int x0, int y0, int w, int h, Shape shape) {
    const int depth = bitmap_color_depth(b);
    const uint32_t mask = mask_of(depth);
    // The centre lies inside the area and the radius runs from 1 to the longer side, so a blob may
    // be a few pixels or fill everything. These numbers are drawn whatever the shape.
    const int cx = r.below(w), cy = r.below(h), rad = 1 + r.below(w > h ? w : h);
    const int step = 1 + r.below(4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool set = true;
            switch (shape) {
            case Solid: break;
            case Holes: set = !r.chance(20); break;
            case Blob: set = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad; break;
            // Bands of step rows, drawn and empty in turn, with the left edge cut off: with step 3
            // and cx 10, rows 0 to 2 are set from column 5 on, rows 3 to 5 are empty, and so on.
            case Rows: set = (y / step) % 2 == 0 && x >= cx / 2; break;
            case Empty: set = false; break;
            default: set = r.chance(5); break;
            }
            // The value is drawn even for a pixel that ends up transparent. In the shapes other
            // than Solid it may turn out to be the mask colour by chance, which makes one more
            // hole.
            uint32_t v = random_pixel(r, depth);
            // Solid means no hole: the library takes a 32-bit pixel for the
            // mask colour by its low 24 bits.
            while (shape == Solid && (depth == 32 ? (v & 0xFFFFFF) == mask : v == mask))
                v = random_pixel(r, depth);
            put_raw(b, x0 + x, y0 + y, set ? v : mask);
        }
}

class World;

// Owns the bitmaps and sprites that come from its makers and puts back the program's and the
// library's global state afterwards, so that a test may overwrite tables, blender and drawing path
// freely.
class FastDrawTest : public ::testing::Test {
    // World makes its pictures with the protected makers below, so that the fixture frees them.
    friend class World;

protected:
    // Saves the raw bytes of a variable and queues their return for TearDown. T may be an array
    // type, and then the whole table is saved. For a pointer just the address is kept, not what it
    // points to. The variable is held by reference and so has to outlive the test, as the globals
    // do.
    template <class T>
    void keep(T& ref) {
        static_assert(std::is_trivially_copyable_v<T>);
        auto bytes = std::make_shared<std::vector<unsigned char>>(sizeof(T));
        std::memcpy(bytes->data(), &ref, sizeof(T));
        restore_.push_back([&ref, bytes] { std::memcpy(&ref, bytes->data(), sizeof(T)); });
    }

    void SetUp() override {
        keep(map_cells); keep(map_width); keep(map_height);
        keep(tile_sprites); keep(player_frames); keep(npc_frames); keep(monster_frames);
        keep(back_buffer);
        keep(portrait_bitmap); keep(portrait_frame_bitmap); keep(shadow_bitmap);
        keep(big_font_bitmap); keep(skeleton_bitmap); keep(small_font_bitmap);
        keep(red_small_font_bitmap); keep(hand_bitmap); keep(energy_bar_bitmap);
        keep(selection_bitmap); keep(objects_bitmap);
        keep(camera_x); keep(camera_y);
        keep(entities); keep(entity_count); keep(player_index); keep(target_index);
        keep(menu_state); keep(menu_cursor);
        keep(store_items); keep(store_prices);
        keep(floating_texts); keep(pending_text_box); keep(text_box_x); keep(text_box_y);
        keep(draw_path); keep(draw_wide_vectors);
        // The set_..._blender calls write these library globals, so saving them undoes whatever
        // blender a test leaves behind.
        keep(_blender_func15); keep(_blender_func16); keep(_blender_func24);
        keep(_blender_func32); keep(_blender_func15x); keep(_blender_func16x);
        keep(_blender_func24x); keep(_blender_col_15); keep(_blender_col_16);
        keep(_blender_col_24); keep(_blender_col_32); keep(_blender_alpha);
        // These two are read and written through load and store, so they are saved by value here
        // instead of going through keep.
        saved_float_ = float_tick.load();
        saved_water_ = water_frame.load();
        saved_depth_ = get_color_depth();
        // Both start empty once their old values are saved. TearDown destroys whatever
        // pending_text_box holds, and that must be a box the test made, not the one whose address
        // is put back afterwards.
        floating_texts = nullptr;
        pending_text_box = nullptr;
        // Taken before a test switches the global. widths() goes by this copy, so flipping
        // draw_wide_vectors in the middle of a test does not change which vector widths are tried.
        wide_ = draw_wide_vectors;
    }

    // The test's own objects go while the globals still point at them; the old values come back
    // after that. The other way round, the test's pending text box would be lost and the earlier
    // one destroyed.
    void TearDown() override {
        forget_tile_cache();
        clear_floating_texts();
        if (pending_text_box) destroy_bitmap(pending_text_box);
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        // Last saved, first restored: if a variable was kept twice, the earliest value is the one
        // that stays.
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
        float_tick.store(saved_float_);
        water_frame.store(saved_water_);
        set_color_depth(saved_depth_);
    }

    // The vector bodies this machine can run: the 16-byte ones always.
    std::vector<bool> widths() const {
        return wide_ ? std::vector<bool>{true, false} : std::vector<bool>{false};
    }

    // The bitmap joins bitmaps_, so a caller must not destroy it itself. Its pixels are undefined
    // until something fills them.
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

    BITMAP* copy_of(BITMAP* src) {
        BITMAP* b = bitmap(bitmap_color_depth(src), src->w, src->h);
        // The pixels go over while the new bitmap still has its full clip rectangle. With the
        // narrowed one set first, everything outside it would stay undefined and show up as a
        // difference.
        blit(src, b, 0, 0, 0, 0, src->w, src->h);
        // The bitmap keeps its right and bottom clip edges as one past the end, while
        // set_clip_rect takes the last pixel inside: a cr of 60 is passed as 59.
        set_clip_rect(b, src->cl, src->ct, src->cr - 1, src->cb - 1);
        set_clip_state(b, src->clip);
        return b;
    }

    RLE_SPRITE* keep_sprite(RLE_SPRITE* s) {
        sprites_.push_back(s);
        return s;
    }

    // The bitmap is just the mould: get_rle_sprite makes its own copy of the pixels, with the mask
    // colour turned into holes. The sprite lives until drop_all or TearDown; drop_bitmaps leaves
    // it alone.
    RLE_SPRITE* random_sprite(Rng& r, int depth, int w, int h, Shape shape) {
        BITMAP* b = create_bitmap_ex(depth, w, h);
        paint(b, r, 0, 0, w, h, shape);
        RLE_SPRITE* s = get_rle_sprite(b);
        destroy_bitmap(b);
        return keep_sprite(s);
    }

    // Fresh random content everywhere, the clip rectangle sometimes narrowed.
    void scramble(Rng& r, BITMAP* b, bool narrow_clip) {
        paint(b, r, 0, 0, b->w, b->h, Solid);
        set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
        if (narrow_clip && r.chance(30)) {
            // The corners may lie outside the bitmap, and the far corner may fall up to two short
            // of the near one. With x1 = 20 the right edge can be 18, an empty rectangle, which
            // both drawing paths have to treat alike.
            int x1 = r.in(-3, b->w), y1 = r.in(-3, b->h);
            set_clip_rect(b, x1, y1, r.in(x1 - 2, b->w + 3), r.in(y1 - 2, b->h + 3));
        }
    }

    // Draws with the library into `ref` and with our routines into copies of
    // it, once per vector width, and expects the same bytes.
    template <class Draw>
    void expect_same(BITMAP* ref, Draw draw, const std::string& what) {
        std::vector<bool> w = widths();
        std::vector<BITMAP*> ours;
        // The copies are made before the first draw, since ref is drawn on in place. Afterwards
        // ref holds the library's result, and a caller may go on comparing with it or start the
        // next draw from it.
        for (size_t k = 0; k < w.size(); ++k) ours.push_back(copy_of(ref));
        // The switch works because make_canvas looks at draw_path. The draw function must
        // therefore build its canvas from the bitmap it is given; one made beforehand would carry
        // the setting of that moment.
        draw_path = DrawLibrary;
        draw(ref);
        draw_path = DrawFast;
        for (size_t k = 0; k < w.size(); ++k) {
            draw_wide_vectors = w[k];
            draw(ours[k]);
            std::string d = difference(ref, ours[k]);
            // A failed assertion leaves this function alone, not the test, so callers that loop
            // ask HasFatalFailure() afterwards. The vector setting is then put right by TearDown.
            ASSERT_EQ(d, "") << what << (w[k] ? " (32-byte vectors)" : " (16-byte vectors)");
        }
        draw_wide_vectors = wide_;
    }

    // Every pointer handed out by bitmap, random_bitmap and copy_of is dead after this. Sprites
    // survive, so a loop can drop its bitmaps each round and keep drawing the same sprite.
    void drop_bitmaps() {
        for (BITMAP* b : bitmaps_) destroy_bitmap(b);
        bitmaps_.clear();
    }

    // Everything made so far, the tables that point at it emptied first.
    void drop_all() {
        forget_tile_cache();
        clear_floating_texts();
        // The pending box is created outside bitmaps_, so drop_bitmaps would not free it.
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = nullptr;
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        for (RLE_SPRITE*& s : player_frames) s = nullptr;
        for (RLE_SPRITE*& s : npc_frames) s = nullptr;
        for (RLE_SPRITE*& s : monster_frames) s = nullptr;
        // These are cleared, not destroyed: the pictures belong to bitmaps_ and go with
        // drop_bitmaps below. The back buffer may be a part of a larger bitmap that the test has
        // destroyed already.
        for (BITMAP** b : {&portrait_bitmap, &portrait_frame_bitmap, &shadow_bitmap,
                           &big_font_bitmap, &skeleton_bitmap, &small_font_bitmap,
                           &red_small_font_bitmap, &hand_bitmap, &energy_bar_bitmap,
                           &selection_bitmap, &objects_bitmap, &back_buffer})
            *b = nullptr;
        // The data pointers lead into the World object, which ends with the round that made it.
        for (Entity& e : entities) e = Entity{};
        entity_count = 0;
        for (RLE_SPRITE* s : sprites_) destroy_rle_sprite(s);
        sprites_.clear();
        drop_bitmaps();
    }

    std::vector<RLE_SPRITE*> sprites_;
    std::vector<BITMAP*> bitmaps_;
    std::vector<std::function<void()>> restore_;
    int32_t saved_float_ = 0;
    uint8_t saved_water_ = 0;
    int saved_depth_ = 16;
    bool wide_ = false;
};


// ---------------------------------------------------------------------------
// The translucent blend

// A sprite of every pixel value from `first` on, 256 x 256 of them, laid out
// so that each 16 x 16 square holds 256 consecutive values; the mask colour
// is a hole, as the library makes it.
BITMAP* every_value(int depth, uint32_t first) {
    BITMAP* b = create_bitmap_ex(depth, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The first part numbers the square, the second the pixel inside it. At x = 17, y = 2
            // that is square 1 and pixel 2 * 16 + 1 = 33, so k = 256 + 33 = 289. Over the whole
            // bitmap k runs through 0 to 65535 once.
            uint32_t k = uint32_t((y / 16) * 16 + x / 16) * 256 + uint32_t((y % 16) * 16 + x % 16);
            put_raw(b, x, y, first + k);
        }
    return b;
}

// Bytes from one tile block to the next: a 3-byte block carries its row masks.
size_t block_stride(int bytes) { return size_t(256) * bytes + (bytes == 3 ? 32 : 0); }

// The 16 x 16 squares of a 256 x 256 bitmap as tile blocks, laid out as the
// tile cache lays them out.
std::vector<uint8_t> blocks_of(BITMAP* b) {
    const int depth = bitmap_color_depth(b), bytes = bytes_of(depth);
    const size_t stride = block_stride(bytes);
    std::vector<uint8_t> out(256 * stride + 64);
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 16; ++r) {
            uint8_t* row = &out[k * stride + size_t(r) * 16 * bytes];
            std::memcpy(row, b->line[(k / 16) * 16 + r] + (k % 16) * 16 * bytes, size_t(16) * bytes);
            if (bytes != 3) continue;
            // One bit per pixel, bit x set where pixel x is drawn: a row whose single hole is its
            // leftmost pixel gives 0xFFFE. Sixteen such words make up the 32 extra bytes counted
            // by block_stride.
            uint16_t set = 0;
            for (int x = 0; x < 16; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, row + 3 * x, 3);
                if (v != mask_of(depth)) set = uint16_t(set | 1u << x);
            }
            std::memcpy(&out[k * stride + TILE_BLOCK_MASKS_24 + 2 * r], &set, 2);
        }
    return out;
}

// One draw per block, each at the place its square had in the bitmap, so the result can be held
// against the sprite drawn at (0, 0). The list points into blocks, which must stay alive and
// unresized while it is used. The 0 and 16 are the row range, here the full block.
std::vector<TileDraw> square_draws(const std::vector<uint8_t>& blocks, int bytes, BlockKind kind) {
    std::vector<TileDraw> out;
    for (int k = 0; k < 256; ++k)
        out.push_back({&blocks[k * block_stride(bytes)], (k % 16) * 16, (k / 16) * 16, kind, 0, 16, 0});
    return out;
}

// All 65536 sprite values (every 24-bit one at depths 24 and 32, by chunks)
// over fixed backgrounds: through the run-length routine and through the
// tile blocks.
TEST_F(FastDrawTest, TranslucentBlendGivesTheLibrarysBitsForEverySourceValue) {
    // Each test has a fixed seed, so a failing round comes back the same on the next run. Adding
    // or reordering draws from r changes everything after them.
    Rng r(1);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        struct Case {
            int alpha;
            std::vector<uint32_t> backgrounds;
        };
        std::vector<Case> cases;
        const uint32_t full = depth == 24 ? 0xFFFFFF : depth == 32 ? 0xFFFFFFFF : 0xFFFF;
        std::vector<uint32_t> many = {0, full, mask_of(depth), 0x0421, 0x8410};
        for (int k = 0; k < (depth >= 24 ? 3 : 40); ++k) many.push_back(random_pixel(r, depth));
        // Alpha 122 meets the long list of backgrounds, and the other alphas one random background
        // each, which keeps the number of runs within reason.
        cases.push_back({122, many});
        if (depth < 24)
            for (int a = 0; a < 256; ++a) cases.push_back({a, {random_pixel(r, depth)}});
        else
            for (int a : {0, 1, 7, 8, 127, 128, 200, 254, 255}) cases.push_back({a, {random_pixel(r, depth)}});
        // A chunk is 65536 values: one holds every value of a two-byte pixel, and 256 of them make
        // up all 24-bit values. At depth 32 the top byte of the source stays zero.
        const int chunks = depth >= 24 ? 256 : 1;
        for (const Case& c : cases) {
            set_trans_blender(r.below(256), r.below(256), r.below(256), c.alpha);
            for (int chunk = 0; chunk < chunks; ++chunk) {
                // At the deep depths the alphas other than 122 run over chunks 3, 67, 131 and 195
                // alone.
                if (depth >= 24 && c.alpha != 122 && chunk % 64 != 3) continue;
                BITMAP* src = every_value(depth, uint32_t(chunk) << 16);
                RLE_SPRITE* s = get_rle_sprite(src);
                std::vector<uint8_t> blocks = blocks_of(src);
                for (uint32_t background : c.backgrounds) {
                    // At depths 24 and 32 chunks 0, 16, 32 and so on meet all the backgrounds; the
                    // others meet just the first value, 0.
                    if (depth >= 24 && chunk % 16 != 0 && background != c.backgrounds[0]) continue;
                    BITMAP* ref = bitmap(depth, 256, 256);
                    clear_to_color(ref, int(background));
                    std::string what = "depth " + std::to_string(depth) + " alpha " +
                                       std::to_string(c.alpha) + " background " +
                                       std::to_string(background) + " chunk " + std::to_string(chunk);
                    expect_same(ref, [&](BITMAP* b) { canvas_trans_rle(make_canvas(b), s, 0, 0); }, what);
                    {
                        // By now ref holds the library's picture and expect_same has left
                        // draw_path at DrawFast, so this canvas takes our route. The tile blocks
                        // are drawn once, with the vector width the machine started with.
                        BITMAP* tiles = bitmap(depth, 256, 256);
                        clear_to_color(tiles, int(background));
                        Canvas canvas = make_canvas(tiles);
                        ASSERT_TRUE(canvas_takes_tiles(canvas, true));
                        std::vector<TileDraw> d = square_draws(blocks, bytes_of(depth), BlockTrans);
                        canvas_tiles(canvas, d.data(), int(d.size()));
                        ASSERT_EQ(difference(ref, tiles), "") << what << " (tile blocks)";
                    }
                    drop_bitmaps();
                    // A break and not a return: the sprite and its source are outside the
                    // fixture's lists and are destroyed just below before the test is left.
                    if (HasFatalFailure()) break;
                }
                destroy_rle_sprite(s);
                destroy_bitmap(src);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Random sprite pixels over random bitmap pixels, every alpha.
TEST_F(FastDrawTest, TranslucentBlendGivesTheLibrarysBitsForRandomPairs) {
    Rng r(2);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        // At depths 24 and 32 the step of 5 gives 52 alphas, from 0 to 255 with both ends
        // included.
        for (int alpha = 0; alpha < 256; alpha += depth >= 24 ? 5 : 1) {
            set_trans_blender(0, 0, 0, alpha);
            RLE_SPRITE* s = random_sprite(r, depth, 128, 64, Holes);
            BITMAP* ref = random_bitmap(r, depth, 128, 64, Solid);
            expect_same(ref, [&](BITMAP* b) { canvas_trans_rle(make_canvas(b), s, 0, 0); },
                        "depth " + std::to_string(depth) + " alpha " + std::to_string(alpha));
            drop_bitmaps();
            if (HasFatalFailure()) return;
        }
    }
}

// Another blender in force: our routines hand translucent drawing to the
// library, which then blends its own way.
TEST_F(FastDrawTest, OtherBlendersAreLeftToTheLibrary) {
    Rng r(3);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        const std::function<void()> blenders[] = {
            [] { set_add_blender(10, 20, 30, 122); },
            [] { set_multiply_blender(0, 0, 0, 200); },
            [] { set_burn_blender(0, 0, 0, 90); },
        };
        for (const auto& set_blender : blenders) {
            set_blender();
            // A canvas takes note of the blender when it is made, so the probe has to come after
            // set_blender(). A trans_factor of -1 says that there is no blend our routines can do
            // themselves.
            Canvas probe = make_canvas(bitmap(depth, 4, 4));
            EXPECT_EQ(probe.trans_factor, -1);
            EXPECT_FALSE(canvas_takes_tiles(probe, true));
            RLE_SPRITE* s = random_sprite(r, depth, 40, 30, Blob);
            BITMAP* ref = random_bitmap(r, depth, 50, 40, Solid);
            // The 40 x 30 sprite at (3, 4) fits inside 50 x 40, so clipping plays no part and a
            // difference must come from the blend.
            expect_same(ref, [&](BITMAP* b) { canvas_trans_rle(make_canvas(b), s, 3, 4); },
                        "depth " + std::to_string(depth));
            drop_bitmaps();
        }
    }
}

// ---------------------------------------------------------------------------
// Run-length sprites, masked copies and the clear, with clipping

TEST_F(FastDrawTest, RunLengthSpritesGiveTheLibrarysPixelsWhereverTheyLand) {
    Rng r(4);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        set_trans_blender(0, 0, 0, r.below(256));
        for (int round = 0; round < 400; ++round) {
            const int w = r.in(1, 90), h = r.in(1, 70);
            RLE_SPRITE* s = random_sprite(r, depth, w, h, Shape(r.below(ShapeCount)));
            BITMAP* ref = bitmap(depth, r.in(1, 120), r.in(1, 100));
            scramble(r, ref, true);
            // From four pixels clear of the left or top edge to four past the other side: a sprite
            // 30 wide lands at x from -34 to ref->w + 4. Wholly visible, cut and wholly invisible
            // ones all occur.
            const int x = r.in(-w - 4, ref->w + 4), y = r.in(-h - 4, ref->h + 4);
            const std::string what = "depth " + std::to_string(depth) + " round " + std::to_string(round);
            expect_same(ref, [&](BITMAP* b) { canvas_rle(make_canvas(b), s, x, y); }, what);
            // Starts from what the opaque draw left in ref; expect_same makes fresh copies of
            // that.
            expect_same(ref, [&](BITMAP* b) { canvas_trans_rle(make_canvas(b), s, x, y); }, what + " translucent");
            drop_bitmaps();
            if (HasFatalFailure()) return;
        }
    }
}

// A sprite canvas_covers accepts has no hole: drawn over two different
// backgrounds it leaves the same pixels; canvas_opaque_rle draws it the
// library's way.
TEST_F(FastDrawTest, CoveringSpritesHideWhatLiesBelowThem) {
    Rng r(5);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        int covering = 0;
        for (int round = 0; round < 200; ++round) {
            const int w = r.in(1, 40), h = r.in(1, 40);
            // Solid sprites are favoured because the later half of the test is reached by covering
            // ones alone.
            const Shape shape = r.chance(60) ? Solid : Shape(r.below(ShapeCount));
            RLE_SPRITE* s = random_sprite(r, depth, w, h, shape);
            BITMAP* a = bitmap(depth, 60, 60);
            scramble(r, a, true);
            Canvas ca = make_canvas(a);
            const bool covers = canvas_covers(ca, s);
            {
                // It covers exactly when no pixel is left as it was: drawn
                // over the mask colour and over colour 0, nothing of either
                // shows.
                BITMAP* probe = create_bitmap_ex(depth, w, h);
                // One background would not do: a sprite pixel of value 0 drawn over 0 looks just
                // like a hole. A hole leaves two different values in the two probes, a drawn pixel
                // leaves the same one.
                BITMAP* zero = create_bitmap_ex(depth, w, h);
                clear_to_color(probe, int(mask_of(depth)));
                clear_to_color(zero, 0);
                draw_rle_sprite(probe, s, 0, 0);
                draw_rle_sprite(zero, s, 0, 0);
                bool any_hole = false;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        any_hole = any_hole || get_raw(probe, x, y) != get_raw(zero, x, y);
                destroy_bitmap(probe);
                destroy_bitmap(zero);
                // (An empty or upside-down clip rectangle leaves the canvas
                // to the library, and nothing covers there.)
                EXPECT_EQ(covers, ca.fast && !any_hole) << "depth " << depth << " round " << round;
            }
            if (!covers) continue;
            ++covering;
            const int x = r.in(-w, 60), y = r.in(-h, 60);
            // The copy is made for its clip rectangle, which has to be the same in both bitmaps;
            // its pixels are all replaced on the next line.
            BITMAP* b = copy_of(a);
            paint(b, r, 0, 0, 60, 60, Solid);
            draw_rle_sprite(a, s, x, y);
            draw_rle_sprite(b, s, x, y);
            for (int yy = 0; yy < 60; ++yy)
                for (int xx = 0; xx < 60; ++xx) {
                    // The sprite's rectangle cut down to the clip rectangle, whose right and
                    // bottom edges are one past the end. Outside it the two backgrounds are
                    // expected to differ and are not compared.
                    const bool inside = xx >= x && xx < x + w && yy >= y && yy < y + h &&
                                        xx >= a->cl && xx < a->cr && yy >= a->ct && yy < a->cb;
                    if (inside) {
                        ASSERT_EQ(get_raw(a, xx, yy), get_raw(b, xx, yy));
                    }
                }
            BITMAP* ref = bitmap(depth, 60, 60);
            scramble(r, ref, true);
            expect_same(ref, [&](BITMAP* t) { canvas_opaque_rle(make_canvas(t), s, x, y); },
                        "depth " + std::to_string(depth) + " round " + std::to_string(round));
            drop_bitmaps();
            if (HasFatalFailure()) return;
        }
        // Keeps the test from passing on too few cases: if canvas_covers began to turn everything
        // down, the loop would skip nearly all its checks.
        EXPECT_GT(covering, 50);
    }
}

TEST_F(FastDrawTest, MaskedCopiesGiveTheLibrarysPixelsForAnyRectangle) {
    Rng r(6);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        for (int round = 0; round < 500; ++round) {
            BITMAP* src = random_bitmap(r, depth, r.in(1, 90), r.in(1, 60), Shape(r.below(ShapeCount)));
            BITMAP* ref = bitmap(depth, r.in(1, 100), r.in(1, 80));
            scramble(r, ref, true);
            // The source corner may lie left of or above the source as well as past its end, so
            // the rectangle has to be cut on the source side and on the target side, each cut
            // shifting the other.
            const int sx = r.in(-20, src->w + 5), sy = r.in(-20, src->h + 5);
            const int dx = r.in(-40, ref->w + 5), dy = r.in(-40, ref->h + 5);
            // One in ten sizes is zero or negative. The large ones go beyond the source, which is
            // at most 90 x 60.
            const int w = r.chance(10) ? r.in(-3, 0) : r.in(1, 120), h = r.chance(10) ? r.in(-3, 0) : r.in(1, 90);
            expect_same(ref, [&](BITMAP* b) { canvas_masked(make_canvas(b), src, sx, sy, dx, dy, w, h); },
                        "depth " + std::to_string(depth) + " round " + std::to_string(round));
            drop_bitmaps();
            if (HasFatalFailure()) return;
        }
    }
}

// A source that shares memory with the target goes to the library.
TEST_F(FastDrawTest, MaskedCopiesWithinOneBitmapGoToTheLibrary) {
    Rng r(7);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        BITMAP* ref = random_bitmap(r, depth, 80, 60, Holes);
        expect_same(ref, [&](BITMAP* b) { canvas_masked(make_canvas(b), b, 0, 0, 5, 7, 60, 40); },
                    "same bitmap");
        expect_same(ref, [&](BITMAP* b) {
            // Made inside the draw function because each bitmap drawn on needs a part of its own
            // memory. It is destroyed before its parent, and that leaves the parent's pixels in
            // place.
            BITMAP* part = create_sub_bitmap(b, 10, 10, 40, 30);
            canvas_masked(make_canvas(b), part, 0, 0, 3, 2, 40, 30);
            destroy_bitmap(part);
        }, "sub-bitmap");
        drop_bitmaps();
    }
}

TEST_F(FastDrawTest, ClearingGivesTheLibrarysPixels) {
    Rng r(8);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        for (int round = 0; round < 40; ++round) {
            BITMAP* ref = bitmap(depth, r.in(1, 60), r.in(1, 50));
            // With a narrowed clip rectangle the comparison also shows whether pixels outside it
            // are treated as the library treats them.
            scramble(r, ref, true);
            expect_same(ref, [](BITMAP* b) { canvas_clear(make_canvas(b)); }, "clear");
            drop_bitmaps();
        }
    }
}

// Bitmaps our routines do not know go to the library whole.
TEST_F(FastDrawTest, UnknownTargetsAreNotFast) {
    set_color_depth(8);
    BITMAP* b8 = bitmap(8, 10, 10);
    EXPECT_FALSE(make_canvas(b8).fast);
    set_color_depth(16);
    BITMAP* b = bitmap(16, 10, 10);
    // Nothing in this test has set draw_path so far, so this line relies on the fast path being
    // the setting the program starts with.
    EXPECT_TRUE(make_canvas(b).fast);
    set_clip_state(b, 0);
    EXPECT_FALSE(make_canvas(b).fast);
    set_clip_state(b, 1);
    draw_path = DrawLibrary;
    EXPECT_FALSE(make_canvas(b).fast);
    // Back to the fast path first, so that the null bitmap is the one reason left for the answer
    // below.
    draw_path = DrawFast;
    EXPECT_FALSE(make_canvas(nullptr).fast);
}

// ---------------------------------------------------------------------------
// The decoded tileset

TEST_F(FastDrawTest, TileBlocksDrawAsTheirSprites) {
    Rng r(9);
    for (int depth : DEPTHS) {
        set_color_depth(depth);
        set_trans_blender(0, 0, 0, 122);
        // Every seventh slot is empty. Slot 6 stays so and is asked for further down; slot 13
        // would be empty too, but is filled again below. Sprites replaced there remain in the
        // fixture's list and are freed with the rest.
        for (int k = 0; k < TILE_COUNT; ++k)
            tile_sprites[k] = k % 7 == 6 ? nullptr
                                         : random_sprite(r, depth, 16, 16, Shape(r.below(ShapeCount)));
        tile_sprites[5] = random_sprite(r, depth, 16, 15, Solid);   // not a tile's size
        tile_sprites[8] = random_sprite(r, depth, 17, 16, Holes);
        // Hand-made runs the library never makes but draws all the same: a
        // drawn pixel of the mask colour, and a row one pixel short.
        tile_sprites[12] = random_sprite(r, depth, 16, 16, Solid);
        tile_sprites[13] = random_sprite(r, depth, 16, 16, Solid);
        // A full row is stored as the count 16, sixteen pixels and the mask colour as end mark.
        // Cell 3 is thus the third pixel. Count 15 with the mark in cell 16 ends the first row one
        // pixel early, and the old mark in cell 17 then reads as an empty row. Cells are four
        // bytes wide at depths 24 and 32, two at 15 and 16.
        if (depth >= 24) {
            // (At depth 24 a code whose low three bytes are the mask colour.)
            reinterpret_cast<int32_t*>(tile_sprites[12]->dat)[3] =
                int32_t(mask_of(depth) | (depth == 24 ? 0x5A000000u : 0));
            reinterpret_cast<int32_t*>(tile_sprites[13]->dat)[0] = 15;
            reinterpret_cast<int32_t*>(tile_sprites[13]->dat)[16] = int32_t(mask_of(depth));
        } else {
            reinterpret_cast<int16_t*>(tile_sprites[12]->dat)[3] = int16_t(mask_of(depth));
            reinterpret_cast<int16_t*>(tile_sprites[13]->dat)[0] = 15;
            reinterpret_cast<int16_t*>(tile_sprites[13]->dat)[16] = int16_t(mask_of(depth));
        }
        // Has to follow the changes above, since the sprites are decoded as they are at this call.
        build_tile_cache();
        EXPECT_EQ(cached_tile(12, tile_sprites[12]), nullptr);
        EXPECT_EQ(cached_tile(13, tile_sprites[13]), nullptr);
        for (int k : {12, 13}) {
            BITMAP* ref = bitmap(depth, 40, 40);
            scramble(r, ref, false);
            // At y = -2 the altered first row lies above the bitmap. The routine has to walk
            // through its runs correctly to find the first row that shows.
            expect_same(ref, [&](BITMAP* b) { canvas_rle(make_canvas(b), tile_sprites[k], 3, -2); },
                        "hand-made tile " + std::to_string(k));
        }
        EXPECT_EQ(cached_tile(5, tile_sprites[5]), nullptr);
        EXPECT_EQ(cached_tile(8, tile_sprites[8]), nullptr);
        EXPECT_EQ(cached_tile(6, tile_sprites[6]), nullptr);
        EXPECT_EQ(cached_tile(0, tile_sprites[1]), nullptr);   // another sprite
        EXPECT_EQ(cached_tile(-1, tile_sprites[0]), nullptr);
        EXPECT_EQ(cached_tile(TILE_COUNT, tile_sprites[0]), nullptr);
        for (int k = 0; k < TILE_COUNT; ++k) {
            RLE_SPRITE* s = tile_sprites[k];
            const CachedTile* c = cached_tile(k, s);
            if (!s || s->w != 16 || s->h != 16 || k == 12 || k == 13) continue;
            ASSERT_NE(c, nullptr) << k;
            BITMAP* ref = bitmap(depth, 40, 40);
            scramble(r, ref, true);
            // From one pixel clear of the left or top edge (-17 + 16 = -1) to one past the far
            // edge of the 40 x 40 bitmap.
            const int x = r.in(-17, 41), y = r.in(-17, 41);
            const BlockKind kind = c->solid ? BlockOpaque : BlockMasked;
            const TileDraw plain{c->pixels, x, y, kind, c->top, c->bottom, 0};
            const TileDraw trans{c->pixels, x, y, BlockTrans, c->top, c->bottom, 0};
            const std::string what = "depth " + std::to_string(depth) + " tile " + std::to_string(k);
            // Copied before ref is drawn on, again for the sake of the clip rectangle. If the tile
            // covers its cell, the later comparison finds the same pixels there although this
            // bitmap had other content.
            BITMAP* probe = copy_of(ref);
            if (c->covers()) {
                // Paints its whole cell: nothing below shows.
                paint(probe, r, 0, 0, 40, 40, Solid);
                canvas_tiles(make_canvas(probe), &plain, 1);
            }
            expect_same(ref, [&](BITMAP* b) {
                // The tile list is given no library counterpart here, so the function draws the
                // sprite itself when it is the library's turn.
                if (draw_path == DrawLibrary) {
                    draw_rle_sprite(b, s, x, y);
                } else {
                    canvas_tiles(make_canvas(b), &plain, 1);
                }
            }, what);
            if (c->covers()) {
                const int x0 = x > ref->cl ? x : ref->cl, y0 = y > ref->ct ? y : ref->ct;
                const int x1 = x + 16 < ref->cr ? x + 16 : ref->cr;
                const int y1 = y + 16 < ref->cb ? y + 16 : ref->cb;
                // Needed for more than speed: at x = -17 the right edge is -1, which difference
                // would take for the full width.
                if (x0 < x1 && y0 < y1) {
                    ASSERT_EQ(difference(ref, probe, x0, y0, x1, y1), "") << what;
                }
            }
            BITMAP* tref = bitmap(depth, 40, 40);
            scramble(r, tref, true);
            expect_same(tref, [&](BITMAP* b) {
                if (draw_path == DrawLibrary)
                    draw_trans_rle_sprite(b, s, x, y);
                else
                    canvas_tiles(make_canvas(b), &trans, 1);
            }, what + " translucent");
            drop_bitmaps();
            if (HasFatalFailure()) return;
        }
        // The table still holds the sprites, so the null expected next can come just from the
        // cache having been emptied.
        forget_tile_cache();
        EXPECT_EQ(cached_tile(0, tile_sprites[0]), nullptr);
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
    }
}

// Loading a tileset decodes it; unloading forgets it before the sprites go.
// (The world's own sets, as the tileset tests use them: no tables to put
// back afterwards.)
TEST(FastDrawTileCache, FollowsTheLoadedTileset) {
    TempDir dir;
    reset_world();
    // 160 x 960 pixels are 10 x 60 = 600 cells. The magenta diagonal puts one hole into each row
    // of a cell, at the x where x + y is a multiple of 16, so no tile may claim to cover its cell.
    write_bmp("Tilesets/T.bmp", 160, 960, [](int x, int y) {
        return (x + y) % 16 == 0 ? MAGENTA : cell_rgb(y / 16);
    });
    set_color_depth(16);
    load_tileset("T.bmp");
    for (int k = 0; k < TILE_COUNT; ++k) {
        const CachedTile* c = cached_tile(k, tile_sprites[k]);
        ASSERT_NE(c, nullptr) << k;
        EXPECT_EQ(c->depth, 16);
        EXPECT_FALSE(c->covers());
    }
    // Taken before the unloading and used afterwards as a key for the cache alone.
    RLE_SPRITE* first = tile_sprites[0];
    unload_tileset();
    EXPECT_EQ(cached_tile(0, first), nullptr);
    reset_world();
}

// ---------------------------------------------------------------------------
// Whole frames

// Everything a frame reads, made at random; the parts a frame consumes
// (floating texts, the pending text box, float_tick) are made again before
// every composition.
class World {
public:
    World(FastDrawTest& t, Rng& r, int depth) : t_(t), r_(r), depth_(depth) {}

    // The order counts: the camera is chosen from the map's size, entities and texts are placed
    // around the camera, and the frame tables are filled from the sprite pool.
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
        make_blender();
        water_frame.store(uint8_t(r_.below(4)));
        camera();
    }

    // The consumed parts, as the frame rules say.
    void renew() {
        // A composition changes the texts' ticks and uses up the box, so each run must start from
        // this same state or the paths would be compared on different input.
        clear_floating_texts();
        for (const Text& n : texts_) {
            FloatingText* f = add_floating_text(n.sheet, n.x, n.y, n.frames, n.text.c_str(), n.colour);
            // The tick is set by hand because add_floating_text takes none; it lets a text start
            // in the middle of its life.
            f->tick = n.tick;
        }
        if (pending_text_box) destroy_bitmap(pending_text_box);
        pending_text_box = nullptr;
        if (box_) {
            // A copy, so that box_ survives for the next run. It stays out of the fixture's list,
            // because it is freed here or in drop_all and would otherwise be freed twice.
            pending_text_box = create_bitmap_ex(depth_, box_->w, box_->h);
            blit(box_, pending_text_box, 0, 0, 0, 0, box_->w, box_->h);
        }
        float_tick.store(float_raised_);
    }

    bool cached = false;   // the tileset decoded

private:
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
        // The null entry makes some frames in the tables missing, as the drawing code must allow.
        pool_.push_back(nullptr);
    }

    RLE_SPRITE* tile_sprite() {
        if (r_.chance(6)) return nullptr;
        if (r_.chance(6)) return any_sprite(40, 40);   // not a tile's size
        Shape shape = r_.chance(45) ? Solid : Shape(r_.below(ShapeCount));
        return t_.random_sprite(r_, depth_, 16, 16, shape);
    }

    void make_tiles() {
        for (RLE_SPRITE*& s : tile_sprites) s = nullptr;
        // A few distinct tiles, shared out over the numbers a map uses, the
        // animated ones with their four phases.
        std::vector<RLE_SPRITE*> tiles;
        for (int k = 0; k < 24; ++k) tiles.push_back(tile_sprite());
        // Covers most numbers that tile_number gives out, with room for their animation phases.
        // Other slots stay null: 59, which the middle layer may ask for, is a tile without a
        // sprite.
        for (int t = 0; t < TILE_COUNT; ++t)
            if (t < 12 || (t >= 160 && t < 200) || (t >= 200 && t < 210) || (t >= 360 && t < 400) ||
                (t >= 400 && t < 410) || t >= 560)
                tile_sprites[t] = tiles[size_t(r_.below(int(tiles.size())))];
        // Same sprite under two numbers: the cache holds it under both.
        cached = r_.chance(70);
        // The remaining worlds run without a cache, so the way that draws tiles from their sprites
        // is tested as well.
        if (cached) build_tile_cache();
    }

    // The bounds passed to below must match the lengths of the lists. The repeated zeros make
    // empty cells common in the upper layers, where tile 0 draws nothing; on the ground it is an
    // ordinary tile.
    uint16_t tile_number(int layer) {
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
        std::memset(map_cells, 0, sizeof map_cells);
        // One map in ten is tiny, smaller than the view, so that its edges are on screen. A few
        // may reach 255, the largest size a byte holds.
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
        // Glyphs are 8 x 8 and a digit's column is its character code minus 47, so '9' starts at x
        // = 80. A sheet 40 wide lacks it, and colour 3 starts at y = 24, below the sheet: both ask
        // for pixels outside the source.
        red_small_font_bitmap = picture(r_.chance(20) ? 40 : 88, 24);
        hand_bitmap = picture(16, 16);
        energy_bar_bitmap = picture(22, 35);
        selection_bitmap = picture(24, 24);
        objects_bitmap = picture(48, 16);
    }

    void make_entities() {
        for (Entity& e : entities) e = Entity{};
        entity_count = uint8_t(r_.in(0, ENTITY_CAPACITY));
        // May name the slot just after the last live entity, or any number up to 39, so that the
        // player is not always among the entities drawn.
        player_index = uint8_t(r_.chance(80) ? r_.below(entity_count + 1) : r_.below(40));
        target_index = uint8_t(r_.below(40));
        for (int k = 0; k < 16; ++k) {
            npcs_[k] = NpcInfo{};
            npcs_[k].sprite = uint8_t(r_.below(12));
            monsters_[k] = MonsterStats{};
            monsters_[k].sprite = uint8_t(r_.below(5));
        }
        hero_ = PlayerStats{};
        // Values from 65536 up wrap when stored in 16 bits (65541 becomes 5), and hp is drawn
        // apart from max_hp, so it may well be the larger one.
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
        for (int k = 0; k < ENTITY_CAPACITY; ++k) {
            Entity& e = entities[k];
            const int kinds[] = {Hero, Character, Monster, Free, 7};
            e.kind = uint8_t(kinds[r_.below(5)]);
            // Up to 60 pixels before the camera. With the camera at 0, an offset of -60 wraps to
            // 65476, so positions just off the left edge are covered too.
            e.x = uint16_t(r_.in(-60, 420) + camera_guess_x_);
            e.y = uint16_t(r_.in(-60, 330) + camera_guess_y_);
            e.w = uint8_t(r_.in(1, 32));
            e.h = uint8_t(r_.in(1, 40));
            e.draw_dx = uint8_t(r_.below(60));
            e.draw_dy = uint8_t(r_.below(70));
            e.dir = uint8_t(r_.below(5));
            // One state in five is any byte at all, which can lead to a frame number beyond the
            // tables.
            e.state = uint8_t(r_.chance(80) ? r_.below(12) : r_.below(256));
            e.frame = uint8_t(r_.below(5));
            switch (e.kind) {
            case Hero: e.data = &hero_; break;
            case Character: e.data = r_.chance(90) ? &npcs_[k % 16] : nullptr; break;
            case Monster: e.data = r_.chance(90) ? &monsters_[k % 16] : nullptr; break;
            default: e.data = nullptr; break;
            }
        }
        // The range check is needed because player_index may lie past the array. In the other
        // worlds that slot keeps whatever kind and data it was given.
        if (player_index < ENTITY_CAPACITY && r_.chance(80)) {
            entities[player_index].kind = Hero;
            entities[player_index].data = &hero_;
        }
    }

    void make_menus() {
        menu_state = uint8_t(r_.below(5));
        menu_cursor = uint8_t(r_.below(22));
        for (int k = 0; k < STORE_CAPACITY; ++k) {
            store_items[k] = r_.chance(90) ? r_.below(4) : int32_t(r_.bits());
            store_prices[k] = r_.chance(90) ? r_.below(100000) : int32_t(r_.bits());
        }
        box_ = r_.chance(30) ? t_.random_bitmap(r_, depth_, r_.in(8, 300), r_.in(8, 80), Holes) : nullptr;
        text_box_x = r_.in(-40, 340);
        text_box_y = r_.in(-40, 260);
    }

    void make_texts() {
        texts_.clear();
        const int n = r_.below(7);
        // Picked for their edges: an empty text, digits, the slash, letters without a glyph in the
        // sheet, and a byte that is negative as a signed char. 0xF0 is -16, so its glyph column is
        // (-16 - 47) * 8 = -504, left of the sheet.
        static const char* const words[] = {"", "0", "123", "99999", "1/2", "Gp", "\xF0z"};
        for (int k = 0; k < n; ++k) {
            Text t;
            t.frames = uint8_t(r_.chance(5) ? 0 : r_.in(1, 20));
            t.sheet = r_.chance(40) ? t_.random_bitmap(r_, depth_, r_.in(1, 80), r_.in(1, 200), Blob) : nullptr;
            t.x = camera_guess_x_ + r_.in(-60, 380);
            t.y = camera_guess_y_ + r_.in(-20, 320);
            // Runs up to frames + 1, so some texts have already ended when the frame begins. With
            // frames at 0 a text has no picture to show from the start.
            t.tick = uint8_t(r_.below(t.frames + 2));
            t.text = words[r_.below(7)];
            t.colour = uint8_t(r_.below(4));
            texts_.push_back(t);
        }
        float_raised_ = r_.chance(50) ? 1 : 0;
    }

    // Mostly the usual alpha, one time in ten a random one, and one time in ten a blender that our
    // routines leave to the library.
    void make_blender() {
        switch (r_.below(10)) {
        case 0: set_trans_blender(0, 0, 0, r_.below(256)); break;
        case 1: set_add_blender(0, 0, 0, r_.below(256)); break;
        default: set_trans_blender(122, 122, 122, 122); break;
        }
    }

public:
    // No menu, no text box and no hero record: the HUD is then only the
    // portrait and its frame.
    void quiet() {
        menu_state = 0;
        box_ = nullptr;
        if (player_index < ENTITY_CAPACITY && entities[player_index].kind == Hero)
            entities[player_index].kind = Character;
    }

    void camera() {
        camera_x = uint16_t(camera_guess_x_);
        camera_y = uint16_t(camera_guess_y_);
    }

    // The camera is drawn first, so that entities and texts gather round it.
    void choose_camera() {
        const int w = map_width * 16, h = map_height * 16;
        // Case 1 gathers round the bottom right corner of the map, and case 2 may land anywhere in
        // the 16-bit range, far off the map.
        switch (r_.below(6)) {
        case 0: camera_guess_x_ = 0; camera_guess_y_ = 0; break;
        case 1: camera_guess_x_ = r_.in(w - 330, w + 20); camera_guess_y_ = r_.in(h - 250, h + 20); break;
        case 2: camera_guess_x_ = r_.in(0, 65535); camera_guess_y_ = r_.in(0, 65535); break;
        default: camera_guess_x_ = r_.in(0, w); camera_guess_y_ = r_.in(0, h); break;
        }
        // On a small map the corner case falls below zero: 10 cells are 160 pixels, so the range
        // starts at -170. Such a value becomes a small offset of 0 to 15, and the casts in
        // camera() then lose nothing.
        if (camera_guess_x_ < 0) camera_guess_x_ = r_.below(16);
        if (camera_guess_y_ < 0) camera_guess_y_ = r_.below(16);
        if (camera_guess_x_ > 65535) camera_guess_x_ = 65535;
        if (camera_guess_y_ > 65535) camera_guess_y_ = 65535;
    }

private:
    FastDrawTest& t_;
    Rng& r_;
    int depth_;
    std::vector<RLE_SPRITE*> pool_;
    std::vector<Text> texts_;
    BITMAP* box_ = nullptr;
    int32_t float_raised_ = 0;
    int camera_guess_x_ = 0, camera_guess_y_ = 0;
    // The entities point at these three, so the object must outlive each composition and the table
    // must be emptied before it goes.
    PlayerStats hero_{};
    NpcInfo npcs_[16]{};
    MonsterStats monsters_[16]{};
};

// Garbage of its own in every byte of b.
void litter(Rng& r, BITMAP* b) {
    uint64_t x = (uint64_t(r.bits()) << 32 | r.bits()) | 1;
    const size_t bytes = size_t(b->w) * bytes_of(bitmap_color_depth(b));
    for (int y = 0; y < b->h; ++y)
        for (size_t k = 0; k < bytes; k += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(b->line[y] + k, &x, bytes - k < 8 ? bytes - k : 8);
        }
}

// A clip rectangle for a shot: usually the whole buffer, as the game has it.
struct Clip {
    // x2 and y2 are the last pixels inside. When narrow is false the coordinates are not used.
    bool narrow;
    int x1, y1, x2, y2;
};

Clip random_clip(Rng& r, BITMAP* b) {
    if (!r.chance(8)) return {false, 0, 0, 0, 0};
    // The far corner is never before the near one, so the rectangle holds at least one pixel.
    int x1 = r.in(0, b->w / 2), y1 = r.in(0, b->h / 2);
    return {true, x1, y1, r.in(x1, b->w - 1), r.in(y1, b->h - 1)};
}

// Sets the full rectangle as well, since the same buffer serves several shots and would keep the
// narrowed one.
void apply(const Clip& c, BITMAP* b) {
    if (c.narrow)
        set_clip_rect(b, c.x1, c.y1, c.x2, c.y2);
    else
        set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
}

// Random worlds at every depth, several camera positions each, composed by
// the library and by our routines (both vector widths) over different
// garbage left in the back buffer: every byte of the buffer must agree.
TEST_F(FastDrawTest, RandomFramesComposeAlikeOnBothPaths) {
    Rng r(11);
    int frames = 0, cached_worlds = 0;
    for (int round = 0; round < 640; ++round) {
        const int depth = DEPTHS[round % 4];
        set_color_depth(depth);
        World world(*this, r, depth);
        world.build();
        cached_worlds += world.cached;
        // The buffer: a bitmap of its own, or a part of a larger one.
        BITMAP* parent = nullptr;
        BITMAP* buffer = nullptr;
        BITMAP* expected = nullptr;
        BITMAP* got = nullptr;
        if (r.chance(10)) {
            parent = bitmap(depth, 380, 300);
            // There is room for it at each offset: 20 + 352 = 372 of 380, and 20 + 272 = 292 of
            // 300. Its rows lie further apart than its width, unlike those of a bitmap of its own.
            buffer = create_sub_bitmap(parent, r.in(0, 20), r.in(0, 20), 352, 272);
        } else {
            buffer = bitmap(depth, 352, 272);
        }
        for (int shot = 0; shot < 4; ++shot) {
            if (shot > 0) {
                // Entities and texts stay where the first camera put them, so later shots often
                // show few of them or none.
                world.choose_camera();
                world.camera();
                water_frame.store(uint8_t(r.below(4)));
            }
            const Clip clip = random_clip(r, buffer);
            if (!expected) {
                expected = bitmap(depth, buffer->w, buffer->h);
                got = bitmap(depth, buffer->w, buffer->h);
            }
            std::vector<bool> paths = widths();
            paths.insert(paths.begin(), false);   // [0]: the library
            for (size_t k = 0; k < paths.size(); ++k) {
                world.renew();
                // The parent is littered as a whole, so the surroundings of the part change as
                // well.
                litter(r, parent ? parent : buffer);
                apply(clip, buffer);
                back_buffer = buffer;
                draw_path = k == 0 ? DrawLibrary : DrawFast;
                draw_wide_vectors = paths[k];
                compose_frame();
                blit(buffer, k == 0 ? expected : got, 0, 0, 0, 0, buffer->w, buffer->h);
                if (k == 0) continue;
                // Outside a narrowed clip rectangle each run left its own
                // garbage.
                ASSERT_EQ(clip.narrow ? difference(expected, got, clip.x1, clip.y1, clip.x2 + 1, clip.y2 + 1)
                                      : difference(expected, got), "")
                    << "round " << round << " shot " << shot << " camera " << camera_x << ", "
                    << camera_y << " map " << int(map_width) << " x " << int(map_height)
                    << (world.cached ? " cached" : "") << (paths[k] ? " 32-byte" : " 16-byte")
                    << (clip.narrow ? " clipped" : "");
            }
            ++frames;
        }
        draw_wide_vectors = wide_;
        // A part must go before the bitmap it belongs to, and drop_all frees the parent. It never
        // joined the fixture's list, so it is destroyed by hand.
        if (parent) destroy_bitmap(buffer);
        drop_all();
    }
    // The loop makes 640 * 4 = 2560 frames; the two bounds guard against a change that quietly
    // empties the test.
    EXPECT_GE(frames, 2000);
    EXPECT_GT(cached_worlds, 100);
}

// The frame in its documented order with plain library calls, the floating
// texts painted in every one of the 18 row passes: the oracle for what the
// composition draws where and when (for worlds made quiet()).
void documented_frame() {
    BITMAP* bb = back_buffer;
    // The cell numbers are cut to a byte, so a camera far to the right wraps round: camera_x 4112
    // is column 257, which becomes 1. The pixel offsets below are not affected.
    const int col0 = uint8_t(camera_x / 16), row0 = uint8_t(camera_y / 16);
    const int ox = camera_x % 16, oy = camera_y % 16;
    clear_bitmap(bb);
    auto tile_row = [&](int i, int layer) {
        if (row0 + i >= map_height) return;
        for (int j = 0; j < 21 && col0 + j < map_width; ++j) {
            const int t = map_cells[col0 + j][row0 + i].layer[layer];
            if (t == 0 && layer != 0) continue;
            // The animation goes by the position in the view, not on the map. The number range for
            // translucent tiles is tested on t, before this offset is added.
            const long index = long(t) + tile_anim_offset(uint8_t(j), uint8_t(i), uint8_t(layer));
            if (index < 0 || index >= TILE_COUNT || !tile_sprites[index]) continue;
            if (layer == 2 && t >= 560 && t <= 569)
                draw_trans_rle_sprite(bb, tile_sprites[index], 16 * j - ox, 16 * i - oy);
            else
                draw_rle_sprite(bb, tile_sprites[index], 16 * j - ox, 16 * i - oy);
        }
    };
    auto sprite = [&](RLE_SPRITE* const* table, int len, long index, int x, int y) {
        if (index >= 0 && index < len && table[index]) draw_rle_sprite(bb, table[index], x, y);
    };
    auto entity = [&](int slot) {
        const Entity& e = entities[slot];
        const int px = view_x(e.x) - e.draw_dx, py = view_y(e.y) - e.draw_dy;
        // The player is recognised by slot number, whatever the kind of the entity.
        if (slot == player_index) {
            // Four directions per row: state 8, frame 1 and direction 2 give (8 + 1) * 4 + 2 = 38.
            sprite(player_frames, PLAYER_ROWS * DIRECTIONS, long(e.state + e.frame) * 4 + e.dir, px, py);
        } else if (e.kind == Character && e.data) {
            sprite(npc_frames, NPC_ROWS * DIRECTIONS,
                   long(npc_info(e)->sprite) * 16 + e.frame * 4 + e.dir, px, py);
        } else if (e.kind == Monster && e.data) {
            // The shadow goes first, so the monster stands on top of it, and it lies at the
            // entity's own position without the drawing offset.
            if (shadow_bitmap) masked_blit(shadow_bitmap, bb, 0, 0, view_x(e.x), view_y(e.y), 12, 6);
            sprite(monster_frames, MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS,
                   long(monster_stats(e)->sprite) * 40 + long(e.state + e.frame) * 4 + e.dir, px, py);
        }
    };
    auto texts = [&]() {
        // At most one text is removed per pass, and just from the head. An ended text further back
        // goes on being painted until those before it are gone.
        if (floating_texts && floating_texts->tick >= floating_texts->frames) pop_floating_text();
        for (FloatingText* n = floating_texts; n; n = n->next) {
            if (n->sheet && n->frames > 0) {
                const int fh = n->sheet->h / n->frames;
                masked_blit(n->sheet, bb, 0, fh * n->tick, view_x(uint16_t(n->x - 10)),
                            view_y(uint16_t(n->y - 50)), n->sheet->w, fh);
            }
            // The text rises two pixels per tick, so at tick 5 it is 10 pixels higher. At most six
            // characters of it are drawn.
            const int ty = view_y(uint16_t(n->y - 2 * n->tick));
            for (int k = 0; k < 6 && n->text[k]; ++k)
                if (red_small_font_bitmap)
                    masked_blit(red_small_font_bitmap, bb, (int(static_cast<signed char>(n->text[k])) - 47) * 8,
                                n->colour * 8, view_x(uint16_t(n->x + 8 * k)), ty, 8, 8);
            // The store below clears the flag, so ticks advance in the first of the 18 passes and
            // stand still in the rest. A text that ends in the first pass can be removed in the
            // second.
            if (n->tick < n->frames && float_tick.load() != 0) ++n->tick;
        }
        float_tick.store(0);
    };
    const int count = entity_count < ENTITY_CAPACITY ? entity_count : ENTITY_CAPACITY;
    // Within a row an entity covers the ground, a text covers the entity, and the middle layer
    // covers both. The next row's ground is then painted over whatever hangs down into it.
    for (int i = 0; i < 18; ++i) {
        tile_row(i, 0);
        // An entity belongs to the row its lowest pixel is in: y = 20 and h = 13 give (20 + 13 -
        // 1) / 16 = 2.
        for (int slot = 0; slot < count; ++slot)
            if ((int(entities[slot].y) + entities[slot].h - 1) / 16 == row0 + i) entity(slot);
        texts();
        tile_row(i, 1);
    }
    // The top layer has 16 rows, not 18, and comes after all of them, so it hides entities and
    // texts from every row.
    for (int i = 0; i < 16; ++i) tile_row(i, 2);
    if (portrait_bitmap) masked_blit(portrait_bitmap, bb, 0, 0, 16, 214, 16, 16);
    if (portrait_frame_bitmap) masked_blit(portrait_frame_bitmap, bb, 0, 0, 16, 214, 16, 16);
}

// Both paths against the documented order: the plan of the ground, the
// batches of tiles, the clear that leaves covered cells alone and the
// floating-text passes that are skipped change nothing.
TEST_F(FastDrawTest, FramesFollowTheDocumentedOrder) {
    Rng r(13);
    for (int round = 0; round < 240; ++round) {
        const int depth = DEPTHS[round % 4];
        set_color_depth(depth);
        World world(*this, r, depth);
        world.build();
        world.quiet();
        BITMAP* buffer = bitmap(depth, 352, 272);
        BITMAP* expected = bitmap(depth, 352, 272);
        std::vector<bool> paths = widths();
        paths.insert(paths.begin(), false);
        // Run -1 is the documented frame, which becomes the expected picture; run 0 is the library
        // path and the rest are ours. The counter is signed for that first step, hence the casts.
        for (int k = -1; k < int(paths.size()); ++k) {
            world.renew();
            litter(r, buffer);
            back_buffer = buffer;
            if (k < 0) {
                documented_frame();
                blit(buffer, expected, 0, 0, 0, 0, 352, 272);
                continue;
            }
            draw_path = k == 0 ? DrawLibrary : DrawFast;
            draw_wide_vectors = paths[size_t(k)];
            compose_frame();
            ASSERT_EQ(difference(expected, buffer), "")
                << "round " << round << (k == 0 ? " library" : paths[size_t(k)] ? " 32-byte" : " 16-byte");
        }
        draw_wide_vectors = wide_;
        drop_all();
    }
}

TEST_F(FastDrawTest, RandomMapPicturesComposeAlikeOnBothPaths) {
    Rng r(12);
    for (int round = 0; round < 80; ++round) {
        const int depth = DEPTHS[round % 4];
        set_color_depth(depth);
        World world(*this, r, depth);
        world.build();
        // The size is changed after build. Cells beyond the map built before are zero from
        // make_map's memset: bare ground tile 0 with nothing above.
        map_width = uint8_t(r.in(1, 30));
        map_height = uint8_t(r.in(1, 24));
        const bool with_entities = r.chance(50);
        BITMAP* expected = nullptr;
        std::vector<bool> paths = widths();
        paths.insert(paths.begin(), false);
        for (size_t k = 0; k < paths.size(); ++k) {
            // Each run has its own target with its own random content, so a part of the picture
            // left unpainted would differ. The library's target is kept as the expected one until
            // drop_all.
            BITMAP* target = bitmap(depth, map_width * 16, map_height * 16);
            paint(target, r, 0, 0, target->w, target->h, Solid);
            draw_path = k == 0 ? DrawLibrary : DrawFast;
            draw_wide_vectors = paths[k];
            compose_map_picture(target, with_entities);
            if (k == 0)
                expected = target;
            else
                ASSERT_EQ(difference(expected, target), "") << "round " << round;
        }
        draw_wide_vectors = wide_;
        drop_all();
    }
}

}  // namespace
