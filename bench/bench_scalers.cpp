// The output stage's 2x enlargements of the 320 x 240 view, against plain
// pixel doubling, the library's stretch_blit, a frame-sized memcpy, the
// scalers' own scalar row code and a plain scalar restatement of each
// filter (the tests' oracle).
// Names: scale/<what>/<depth>/<image>. Images: "demo", real frames of the
// demo quest drawn by the engine here (the tour played headless, a view
// every 40 passes, taken in turn); "game", a synthetic game-like view
// (far more flat areas than a real one); "noise", random pixels.
#include <allegro.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/file_read.h"
#include "base/state.h"
#include "platform/i_system.h"
#include "quest/run_script.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "output/output.h"
#include "output/scale_common.h"
#include "output/scalers.h"
#include "render/render.h"
#include "support/scale_reference.h"

namespace {

// The part of back_buffer that is enlarged. Doubled, it exactly fills the 640 x 480 target bitmap.
constexpr int VIEW_W = 320, VIEW_H = 240;

// A small fixed generator, so that every run draws the same pictures.
struct Lcg {
    // The lowest bit of this state simply flips at each step, because multiplier and increment are
    // both odd. next() drops the low 8 bits, which matters to draw_glyphs: it uses a single bit
    // per pixel and would otherwise get regular stripes.
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
};

// --- the game-like frame ---------------------------------------------------
// 16 x 16 tiles as a tileset would have them (every tile of a kind is the
// same picture), sprites with outlines, a head-up display and a text box
// with glyphs: flat areas, fine texture and hard edges in about the
// proportions of a real view.

enum Tile { Floor, Sand, Grass, Flowers, Water, Brick, Tree, TILE_KINDS };

void draw_tile(BITMAP* b, int x, int y, Tile t) {
    // The seed depends on the kind alone, not on the position, so two tiles of one kind come out
    // alike. Grass is 2, giving 2 * 7919 + 17 = 15855. Reordering the enum would change the
    // textures.
    Lcg r{uint32_t(t) * 7919u + 17u};
    switch (t) {
    case Floor:
        rectfill(b, x, y, x + 15, y + 15, makecol(70, 150, 60));
        break;
    case Sand:
        rectfill(b, x, y, x + 15, y + 15, makecol(200, 180, 120));
        for (int i = 0; i < 3; ++i)
            putpixel(b, x + r.below(16), y + r.below(16), makecol(170, 150, 100));
        break;
    case Grass:
        rectfill(b, x, y, x + 15, y + 15, makecol(70, 150, 60));
        for (int i = 0; i < 14; ++i) {
            // px stops at x + 14 and py starts at y + 1, so the light pixel up and to the right of
            // the dark one stays inside the tile.
            const int px = x + r.below(15), py = y + 1 + r.below(15);
            putpixel(b, px, py, makecol(50, 120, 45));
            putpixel(b, px + 1, py - 1, makecol(100, 185, 80));
        }
        break;
    case Flowers:
        rectfill(b, x, y, x + 15, y + 15, makecol(70, 150, 60));
        for (int i = 0; i < 4; ++i) {
            // Centres lie 2 to 13 pixels in, so the petals one pixel around them never reach a
            // neighbouring tile.
            const int px = x + 2 + r.below(12), py = y + 2 + r.below(12);
            const int c = i & 1 ? makecol(240, 220, 60) : makecol(230, 90, 120);
            putpixel(b, px, py, c);
            putpixel(b, px - 1, py, c);
            putpixel(b, px + 1, py, c);
            putpixel(b, px, py - 1, c);
            putpixel(b, px, py + 1, makecol(250, 250, 200));
        }
        break;
    case Water:
        rectfill(b, x, y, x + 15, y + 15, makecol(40, 80, 200));
        hline(b, x + 2, y + 4, x + 7, makecol(90, 140, 235));
        hline(b, x + 9, y + 10, x + 14, makecol(90, 140, 235));
        hline(b, x + 3, y + 13, x + 5, makecol(30, 60, 170));
        break;
    case Brick:
        rectfill(b, x, y, x + 15, y + 15, makecol(150, 70, 50));
        for (int row = 0; row < 4; ++row) {
            hline(b, x, y + row * 4 + 3, x + 15, makecol(200, 195, 180));
            // Each course is three pixel rows of brick and one of mortar. Odd courses move the
            // upright joints from columns 0 and 8 to columns 4 and 12.
            const int off = row & 1 ? 4 : 0;
            vline(b, x + off, y + row * 4, y + row * 4 + 2, makecol(200, 195, 180));
            vline(b, x + off + 8, y + row * 4, y + row * 4 + 2, makecol(200, 195, 180));
        }
        break;
    case Tree:
        rectfill(b, x, y, x + 15, y + 15, makecol(70, 150, 60));
        rectfill(b, x + 6, y + 11, x + 9, y + 15, makecol(110, 70, 30));
        // The crown is drawn after the trunk and covers the trunk's upper rows.
        circlefill(b, x + 8, y + 7, 6, makecol(20, 90, 30));
        circle(b, x + 8, y + 7, 6, makecol(10, 40, 15));
        putpixel(b, x + 6, y + 4, makecol(60, 140, 60));
        putpixel(b, x + 10, y + 6, makecol(60, 140, 60));
        break;
    default:
        break;
    }
}

// Map of the visible 20 x 15 tiles: a path, a pond, a house, trees.
Tile tile_at(int tx, int ty) {
    // The first match wins, so the order of the tests is the priority. At (10, 6) the tree test
    // would match, as 70 + 18 = 88 is a multiple of 11, but the path comes first and stays
    // unbroken. At (1, 5) nothing earlier matches and 7 + 15 = 22 gives a tree.
    if (ty >= 2 && ty <= 5 && tx >= 13 && tx <= 18) return Brick;
    if (tx >= 2 && tx <= 7 && ty >= 7 && ty <= 11) return Water;
    if (ty == 6 || tx == 10) return Sand;
    if ((tx * 7 + ty * 3) % 11 == 0) return Tree;
    if ((tx + ty * 5) % 7 == 0) return Flowers;
    if ((tx * 3 + ty) % 4 == 0) return Grass;
    return Floor;
}

// The position is the top-left corner of a figure 24 rows high. The head goes on after the body
// and overlaps its top two rows.
void draw_sprite_figure(BITMAP* b, int x, int y, int body) {
    const int outline = makecol(20, 20, 30);
    rectfill(b, x + 4, y + 8, x + 11, y + 19, body);          // body
    rect(b, x + 4, y + 8, x + 11, y + 19, outline);
    circlefill(b, x + 8, y + 5, 4, makecol(240, 200, 160));  // head
    circle(b, x + 8, y + 5, 4, outline);
    putpixel(b, x + 6, y + 5, outline);                       // eyes
    putpixel(b, x + 10, y + 5, outline);
    rectfill(b, x + 5, y + 20, x + 6, y + 23, makecol(60, 50, 40));   // legs
    rectfill(b, x + 9, y + 20, x + 10, y + 23, makecol(60, 50, 40));
}

// Each character takes 6 columns, 5 for the glyph and 1 for spacing. The generator is passed by
// reference, so the next line of text carries on the sequence instead of repeating it.
void draw_glyphs(BITMAP* b, int x, int y, int chars, Lcg& r) {
    const int ink = makecol(250, 250, 250), shadow = makecol(10, 10, 40);
    for (int i = 0; i < chars; ++i) {
        const int glyph = r.below(26);
        if (glyph == 0) continue;  // a space
        // The glyph number seeds a generator of its own, so the same number gives the same shape
        // wherever it appears, as letters in a font would.
        Lcg g{uint32_t(glyph) * 2654435761u};
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx)
                if (g.next() & 1) {
                    // The shadow lies one pixel right and down, at a spot the scan has not reached
                    // yet. Ink due there is drawn later and covers it, so a shadow never hides
                    // ink.
                    putpixel(b, x + i * 6 + gx + 1, y + gy + 1, shadow);
                    putpixel(b, x + i * 6 + gx, y + gy, ink);
                }
    }
}

void draw_game_frame(BITMAP* b) {
    clear_to_color(b, makecol(0, 0, 0));
    // 20 x 15 tiles of 16 pixels fill the view exactly. Everything after this is painted over the
    // tiles, so the order of the calls is the layering.
    for (int ty = 0; ty < 15; ++ty)
        for (int tx = 0; tx < 20; ++tx) draw_tile(b, tx * 16, ty * 16, tile_at(tx, ty));
    const int bodies[] = {makecol(200, 40, 40), makecol(40, 90, 200), makecol(230, 200, 40),
                          makecol(150, 60, 170), makecol(60, 160, 160)};
    const int spots[][2] = {{150, 60}, {176, 100}, {60, 40}, {250, 120}, {120, 140}};
    for (int i = 0; i < 5; ++i) draw_sprite_figure(b, spots[i][0], spots[i][1], bodies[i]);
    // Head-up display: portrait frame and two gauges.
    rectfill(b, 4, 4, 43, 43, makecol(30, 30, 60));
    rect(b, 4, 4, 43, 43, makecol(220, 220, 220));
    circlefill(b, 24, 22, 12, makecol(240, 200, 160));
    rectfill(b, 48, 6, 148, 11, makecol(60, 10, 10));
    // The bar is painted over its dark background and the border over both. This one fills 73 of
    // 101 columns, 48 to 120 of 48 to 148.
    rectfill(b, 48, 6, 120, 11, makecol(220, 30, 30));
    rect(b, 48, 6, 148, 11, makecol(255, 255, 255));
    rectfill(b, 48, 15, 148, 20, makecol(10, 10, 60));
    rectfill(b, 48, 15, 100, 20, makecol(40, 80, 230));
    rect(b, 48, 15, 148, 20, makecol(255, 255, 255));
    // Text box with three lines of 28 characters.
    rectfill(b, 10, 178, 309, 233, makecol(20, 20, 90));
    rect(b, 10, 178, 309, 233, makecol(230, 230, 240));
    rect(b, 11, 179, 308, 232, makecol(120, 120, 170));
    Lcg r{12345};
    // The lines start at y 186, 200 and 214, and the last ends with its shadow at 221, inside the
    // box. The shared generator makes their texts differ.
    for (int line = 0; line < 3; ++line) draw_glyphs(b, 20, 186 + line * 14, 28, r);
}

void draw_noise(BITMAP* b) {
    // Each pixel is picked without regard to its neighbours, so two adjacent ones match only about
    // one time in four and flat areas hardly occur.
    const int colours[4] = {makecol(0, 0, 0), makecol(255, 255, 255), makecol(200, 40, 40),
                            makecol(40, 90, 200)};
    Lcg r{99};
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) putpixel(b, x, y, colours[r.below(4)]);
}

// --- real frames --------------------------------------------------------------

constexpr int DEMO_EVERY = 40;     // passes between two kept views
// The tour must last long enough to pass this many multiples of DEMO_EVERY, or demo_frames reports
// an error.
constexpr size_t DEMO_FRAMES = 12;

struct DemoFrames {
    std::vector<BITMAP*> frames;   // back_buffer copies, 352 x 272
    std::string error;
};

// keep_view is called with nothing but the pass number, so its destination and depth reach it
// through these two. They are set just before run_main_loop, and keep_view must not run outside
// that call, since it does not test the pointer.
DemoFrames* capturing = nullptr;
int capture_depth = 0;

void keep_view(long pass) {
    // Pass 80 is kept and pass 81 is not. Once the list is full, the tour plays on without further
    // copies.
    if (pass % DEMO_EVERY != 0 || capturing->frames.size() >= DEMO_FRAMES) return;
    // A copy is needed because the engine goes on drawing into back_buffer. The depth is given
    // outright so that the copy matches the capture.
    BITMAP* copy = create_bitmap_ex(capture_depth, back_buffer->w, back_buffer->h);
    blit(back_buffer, copy, 0, 0, 0, 0, back_buffer->w, back_buffer->h);
    capturing->frames.push_back(copy);
}

// Plays the demo tour headless at `depth` (once per depth) and keeps views.
const DemoFrames& demo_frames(int depth) {
    // Results last until the program ends, and references into a std::map stay valid when other
    // depths are added. The entry is made before anything can fail, so a failure is remembered too
    // and the tour is not tried again.
    static std::map<int, DemoFrames> made;
    auto found = made.find(depth);
    if (found != made.end()) return found->second;
    DemoFrames& out = made[depth];
    std::string text;
    std::vector<ScriptStep> steps;
    std::string err;
    char here[4096];
    // The script is read before the change of folder, so a relative path to it is taken from the
    // starting folder.
    if (!read_whole_file(ENGINE_TOUR_SCRIPT, size_t(1) << 20, text, &err) || !parse_run_script(text, steps, err)) {
        out.error = std::string("cannot read ") + ENGINE_TOUR_SCRIPT + " " + err;
        return out;
    }
    // The starting folder is saved because the tour runs inside the quest's folder; it is restored
    // once the tour is over.
    if (!getcwd(here, sizeof here) || chdir(ENGINE_DEMO_QUEST) != 0) {
        out.error = std::string("no demo quest at ") + ENGINE_DEMO_QUEST;
        return out;
    }
    const int old_depth = get_color_depth();
    i_init_virtual();
    i_set_script(steps);
    StartOptions opts;
    opts.filter = 0;
    opts.depth = depth;
    start_up_from(opts);
    capturing = &out;
    capture_depth = depth;
    run_main_loop(keep_view);
    capturing = nullptr;
    unload_assets();
    shut_down();
    // The tour has shut the engine down, so the virtual platform is set up again for the
    // benchmarks that follow, and the colour depth they found is put back.
    i_init_virtual();
    set_color_depth(old_depth);
    if (chdir(here) != 0) out.error = "cannot go back to the working folder";
    // With no error set, run_scale can count on a full list, which its index into the sources
    // relies on.
    if (out.frames.size() < DEMO_FRAMES) out.error = "the tour gave too few frames";
    return out;
}

// --- the contenders --------------------------------------------------------

template <class T>
void double_loop(BITMAP* src, BITMAP* dst) {
    // T must be exactly one pixel wide, as the rows are reinterpreted as arrays of T. Each source
    // pixel fills a 2 x 2 block: x = 319 goes to columns 638 and 639 of two target rows.
    for (int y = 0; y < VIEW_H; ++y) {
        const T* s = reinterpret_cast<const T*>(src->line[y]);
        T* d0 = reinterpret_cast<T*>(dst->line[2 * y]);
        T* d1 = reinterpret_cast<T*>(dst->line[2 * y + 1]);
        for (int x = 0; x < VIEW_W; ++x) {
            const T p = s[x];
            d0[2 * x] = p;
            d0[2 * x + 1] = p;
            d1[2 * x] = p;
            d1[2 * x + 1] = p;
        }
    }
}

// The values index what_names, and register_all walks from the first to the last, so a new entry
// needs its name at the same place there.
enum What { DoubleLoop, StretchBlit, Memcpy, Sai, Eagle, SaiScalar, EagleScalar, SaiPlain,
            EaglePlain };
const char* const what_names[] = {"double_loop", "stretch_blit", "memcpy",
                                  "2xsai",       "eagle",        "2xsai_scalar",
                                  "eagle_scalar", "2xsai_plain", "eagle_plain"};

// This indexes image_names in the same way, with Demo first and Noise last in register_all's loop.
enum Image { Demo, Game, Noise };
const char* const image_names[] = {"demo", "game", "noise"};

// Switches the global scale_path for one run. The member's initialiser saves the old value before
// the constructor body overwrites it, and the destructor restores it, so a scalar run does not
// affect the ones after it.
struct PathScope {
    ScalePath saved = scale_path;
    explicit PathScope(ScalePath p) { scale_path = p; }
    ~PathScope() { scale_path = saved; }
};

void run_scale(benchmark::State& state, What what, int depth, Image image) {
    std::vector<BITMAP*> sources;
    // Only the bitmaps made for this run. The demo frames belong to demo_frames' cache and serve
    // later runs, so they are never put in here.
    std::vector<BITMAP*> owned;
    if (image == Demo) {
        // The first call for a depth plays the whole tour, but outside the timed loop. Later
        // calls, including the library's repeated ones, get the stored frames.
        const DemoFrames& demo = demo_frames(depth);
        if (!demo.error.empty()) {
            state.SkipWithError(demo.error.c_str());
            return;
        }
        sources = demo.frames;
    }
    // This follows demo_frames, which changes the depth and puts the old one back, and comes
    // before the drawing below, because makecol packs colours for the current depth.
    set_color_depth(depth);
    init_colour_masks(depth);
    if (image != Demo) {
        // Source shaped like back_buffer: the view is its top-left corner.
        BITMAP* src = create_bitmap_ex(depth, 352, 272);
        if (!src) {
            state.SkipWithError("cannot create bitmaps");
            return;
        }
        clear_to_color(src, makecol(255, 0, 255));
        // The sub-bitmap shares its pixels with src, so the pictures land in its top-left corner
        // and are clipped there, leaving the margin magenta. Destroying it later leaves src's
        // pixels in place.
        BITMAP* view = create_sub_bitmap(src, 0, 0, VIEW_W, VIEW_H);
        if (image == Game)
            draw_game_frame(view);
        else
            draw_noise(view);
        destroy_bitmap(view);
        sources.push_back(src);
        owned.push_back(src);
    }
    BITMAP* dst = create_bitmap_ex(depth, 640, 480);
    if (!dst) {
        state.SkipWithError("cannot create bitmaps");
        return;
    }
    clear_bitmap(dst);
    // Bits are rounded up to whole bytes: depth 16 gives 2 bytes a pixel and 614,400 in all, depth
    // 32 gives 4 and 1,228,800.
    const size_t frame_bytes = size_t(640) * 480 * size_t((depth + 7) / 8);
    // Both buffers are filled on creation, so the cost of first touching their memory falls
    // outside the timing.
    std::vector<uint8_t> from(frame_bytes, 1), to(frame_bytes);
    std::vector<uint32_t> plain;
    // For the other contenders this assigns scale_path its present value, which changes nothing.
    PathScope path(what == SaiScalar || what == EagleScalar ? ScalePath::Scalar : scale_path);
    size_t next = 0;

    for (auto _ : state) {
        BITMAP* src = sources[next];
        // Takes the sources in turn and wraps after the last: 11 goes back to 0 with twelve demo
        // frames, and a single picture stays at 0.
        next = next + 1 == sources.size() ? 0 : next + 1;
        switch (what) {
        case DoubleLoop:
            if (depth == 16)
                double_loop<uint16_t>(src, dst);
            else
                double_loop<uint32_t>(src, dst);
            break;
        case StretchBlit: stretch_blit(src, dst, 0, 0, VIEW_W, VIEW_H, 0, 0, 640, 480); break;
        case Memcpy: std::memcpy(to.data(), from.data(), frame_bytes); break;
        case Sai:
        // The scalar and the normal variant make the same call; the scale_path set by PathScope is
        // what tells them apart.
        case SaiScalar: super_2xsai(src, dst, 0, 0, 0, 0, VIEW_W, VIEW_H); break;
        case Eagle:
        case EagleScalar: super_eagle(src, dst, 0, 0, 0, 0, VIEW_W, VIEW_H); break;
        case SaiPlain: reference_scale(Kind::Sai, src, 0, 0, VIEW_W, VIEW_H, plain); break;
        case EaglePlain: reference_scale(Kind::Eagle, src, 0, 0, VIEW_W, VIEW_H, plain); break;
        }
        // All three outputs are marked as used whichever contender ran, so the compiler cannot
        // discard any of the work.
        benchmark::DoNotOptimize(plain.data());
        benchmark::DoNotOptimize(dst->line[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Items are source pixels, 76,800 a call for every contender, memcpy included, so the rates
    // can be compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * VIEW_W * VIEW_H);
    for (BITMAP* b : owned) destroy_bitmap(b);
    destroy_bitmap(dst);
}

int register_all() {
    // Nine contenders, two depths and three images make 54 benchmarks, with names such as
    // scale/2xsai/16/demo. Only depths 16 and 32 occur, the two pixel widths double_loop is
    // instantiated for.
    for (int what = DoubleLoop; what <= EaglePlain; ++what)
        for (int depth : {16, 32})
            for (int image = Demo; image <= Noise; ++image) {
                const std::string name = std::string("scale/") + what_names[what] + "/" +
                                         std::to_string(depth) + "/" + image_names[image];
                benchmark::RegisterBenchmark(name.c_str(), run_scale, What(what), depth,
                                             Image(image))
                    ->Unit(benchmark::kMicrosecond);
            }
    return 0;
}

// The constant exists so that its initialiser calls register_all before main runs; the value
// itself carries no meaning.
const int registered = register_all();

}  // namespace
