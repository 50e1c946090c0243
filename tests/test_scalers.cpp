/*
 * Checks the two pixel-doubling scalers, super_2xsai and super_eagle, by reading raw pixels back
 * from the output bitmap. A typical test fills a source from a seeded generator, scales it through
 * run_scaler into a destination full of a known value, then has compare count wrong pixels inside
 * the expected rectangle and changed ones outside it. Expected pictures come from reference_scale
 * or from hand-made 4 x 4 neighbourhoods. The colour masks, the scaler depth and the chosen row
 * code are globals, so a DepthScope, and a PathScope where the row code varies, must be alive
 * before bitmaps are filled or scaled.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "base/picture.h"
#include "output/output.h"
#include "output/scale_common.h"
#include "output/scalers.h"
#include "support/scale_reference.h"

namespace {

// --- fixtures ------------------------------------------------------------

// Sets the colour depth and its masks; puts both back afterwards (the rest
// of the suite runs at depth 16 with whatever masks it found).
struct DepthScope {
    int old_depth = get_color_depth();
    // These initialisers run before the constructor body, so they copy the globals while they
    // still hold the values from outside; init_colour_masks then overwrites them.
    uint32_t cm = colour_mask, low = low_pixel_mask, qcm = q_colour_mask,
             qlow = q_low_pixel_mask;
    int32_t per_mask = pixels_per_mask, depth = scaler_depth;
    explicit DepthScope(int d) {
        set_color_depth(d);
        init_colour_masks(d);
    }
    ~DepthScope() {
        // The saved values are written back directly instead of being rebuilt from old_depth, so
        // masks that did not match the depth also return as found. It equally undoes a change made
        // inside the scope, as when a test sets scaler_depth to 0.
        colour_mask = cm;
        low_pixel_mask = low;
        q_colour_mask = qcm;
        q_low_pixel_mask = qlow;
        pixels_per_mask = per_mask;
        scaler_depth = depth;
        set_color_depth(old_depth);
    }
};

// Owns one bitmap and destroys it at the end of the scope. Copying is deleted because two owners
// would destroy the same bitmap twice. A null pointer can be held and is skipped on destruction,
// but operator-> does not check for it, so test b first where creation or loading may fail.
struct BitmapPtr {
    BITMAP* b;
    explicit BitmapPtr(BITMAP* bmp) : b(bmp) {}
    BitmapPtr(const BitmapPtr&) = delete;
    BitmapPtr& operator=(const BitmapPtr&) = delete;
    ~BitmapPtr() {
        if (b) destroy_bitmap(b);
    }
    BITMAP* operator->() const { return b; }
    operator BITMAP*() const { return b; }
};

// Every row code the build has and this processor runs.
std::vector<ScalePath> all_paths() {
    std::vector<ScalePath> paths = {ScalePath::Scalar};
#if defined(SCALE_VECTORS)
    paths.push_back(ScalePath::Narrow);
#endif
#if defined(SCALE_WIDE)
    // Being compiled in is not enough for this one: executing AVX2 instructions on a processor
    // without them faults, so the processor is asked at run time.
    if (__builtin_cpu_supports("avx2")) paths.push_back(ScalePath::Wide);
#endif
    return paths;
}

std::string path_name(ScalePath p) {
    return p == ScalePath::Scalar ? "scalar" : p == ScalePath::Narrow ? "narrow" : "wide";
}

// Selects one row code through the global scale_path for as long as the object lives. The old
// value is saved by the member initialiser before the constructor body replaces it, and it returns
// on an early exit from a test as well.
struct PathScope {
    ScalePath saved = scale_path;
    explicit PathScope(ScalePath p) { scale_path = p; }
    ~PathScope() { scale_path = saved; }
};

// Stores v straight into the bitmap's memory, past makecol and the clip rectangle, so tests can
// place bit patterns that no colour call would give. There is no range check: x and y must lie
// inside the bitmap. With two-byte pixels the upper 16 bits of v are dropped.
void put_raw(BITMAP* b, int x, int y, uint32_t v) {
    uint8_t* p = b->line[y] + x * bytes_per_pixel(b);
    switch (bytes_per_pixel(b)) {
    case 2: { const uint16_t s = uint16_t(v); std::memcpy(p, &s, 2); break; }
    // Low byte first: 0x123456 is stored as 56 34 12.
    case 3: p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); break;
    default: std::memcpy(p, &v, 4); break;
    }
}

void fill_raw(BITMAP* b, uint32_t v) {
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) put_raw(b, x, y, v);
}

// Both scalers take the same arguments. w and h count source pixels, so the picture drawn at (dx,
// dy) is up to 2w by 2h.
void run_scaler(Kind k, BITMAP* src, BITMAP* dst, int sx, int sy, int dx, int dy, int w, int h) {
    if (k == Kind::Sai)
        super_2xsai(src, dst, sx, sy, dx, dy, w, h);
    else
        super_eagle(src, dst, sx, sy, dx, dy, w, h);
}

// Counts pixels of dst that differ from `expect` placed at (dx, dy), and
// pixels outside it that are not `untouched`.
struct Diff {
    int inside = 0, outside = 0;
    // Describes the first mismatch in row order, whether inside or outside; stays empty when all
    // pixels match.
    std::string first;
};

// expect holds ew * eh raw values, row by row, without padding. With ew and eh both 0 no pixel
// counts as inside, so an empty vector may be passed and the call checks that the whole bitmap
// still holds `untouched`. Any part of the rectangle beyond dst is not compared.
Diff compare(BITMAP* dst, const std::vector<uint32_t>& expect, int dx, int dy, int ew, int eh,
             uint32_t untouched) {
    Diff d;
    for (int y = 0; y < dst->h; ++y)
        for (int x = 0; x < dst->w; ++x) {
            const uint32_t got = get_raw(dst, x, y);
            const bool in = x >= dx && x < dx + ew && y >= dy && y < dy + eh;
            // The index is relative to the rectangle: with dx 3, dy 1 and ew 10, pixel (5, 2) is
            // compared with expect[1 * 10 + 2], which is element 12.
            const uint32_t want = in ? expect[size_t(y - dy) * ew + (x - dx)] : untouched;
            if (got == want) continue;
            (in ? d.inside : d.outside)++;
            if (d.first.empty())
                d.first = "at (" + std::to_string(x) + "," + std::to_string(y) + ") got " +
                          std::to_string(got) + " want " + std::to_string(want);
        }
    return d;
}

// Largest raw value a pixel can store. Depth 15 shares the 16-bit limit, so random raw pixels
// there can have the top bit set, which no 15-bit colour uses.
uint32_t raw_limit(int depth) {
    return depth <= 16 ? 0xFFFFu : depth == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
}

// --- blends ----------------------------------------------------------------

TEST(ScalerBlend, Mix2AndMix4In565) {
    DepthScope scope(16);
    const ScaleMasks m = current_scale_masks();
    // Worked per channel, fractions dropped: half of 31, 63, 31 is 15, 31, 15, which packs to
    // 0x7BEF. Three quarters, in the next line, is 23, 47, 23, which packs to 0xBDF7.
    EXPECT_EQ(mix2(m, 0x0000, 0xFFFF), 0x7BEFu);
    EXPECT_EQ(mix4(m, 0xFFFF, 0xFFFF, 0xFFFF, 0x0000), 0xBDF7u);
    // Mixing a colour with itself must return it. Red is 31 here, so halving both sides separately
    // would give 15 + 15 = 30 unless the lost low bit is added back.
    EXPECT_EQ(mix2(m, 0xF800, 0xF800), 0xF800u);
    // The reference is held to the same hand-worked numbers, because the image tests later take
    // its output as the truth.
    EXPECT_EQ(ref_mix2(0x0000, 0xFFFF), 0x7BEFu);
    EXPECT_EQ(ref_mix4(0xFFFF, 0xFFFF, 0xFFFF, 0x0000), 0xBDF7u);
}

TEST(ScalerBlend, AVerticalEdgeBlendsInTheKernel) {
    // Columns K K W W: the pixel left of the edge becomes black | mix2.
    DepthScope scope(16);
    BitmapPtr src(create_bitmap_ex(16, 16, 4));
    BitmapPtr dst(create_bitmap_ex(16, 32, 8));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) put_raw(src, x, y, x < 8 ? 0x0000 : 0xFFFF);
    super_2xsai(src, dst, 0, 0, 0, 0, 16, 4);
    for (int y = 0; y < 8; ++y) {
        // The edge lies between source columns 7 and 8. Column 7 becomes output columns 14 and 15,
        // of which the left stays black and the right takes the half mix; column 16 is the first
        // one made from column 8 and stays white.
        EXPECT_EQ(get_raw(dst, 14, y), 0x0000u);
        EXPECT_EQ(get_raw(dst, 15, y), 0x7BEFu);
        EXPECT_EQ(get_raw(dst, 16, y), 0xFFFFu);
    }
}

// --- decision tables on hand-made neighbourhoods ---------------------------
// A 4 x 4 image is exactly the neighbourhood of its pixel (1, 1), whose
// block lands at (2, 2) .. (3, 3) of the output.

const uint32_t K = 0x0000, W = 0xFFFF, R = 0xF800, G = 0x07E0, U = 0x001F;

// Maps a letter of the rule tables to its raw 5-6-5 value, so callers need a 16-bit bitmap. Any
// letter without a case of its own gives U.
uint32_t colour_of(char c) {
    switch (c) {
    case 'K': return K;
    case 'W': return W;
    case 'R': return R;
    case 'G': return G;
    default: return U;
    }
}

// One hand-made neighbourhood and the 2 x 2 block it must produce. expect is written in the order
// top left, top right, bottom left, bottom right.
struct RuleCase {
    const char* name;
    const char* rows[4];  // rows A..D, columns 0..3
    Out4 expect;
};

// The image is `width` wide, the columns right of the neighbourhood repeat
// its last one: width 4 takes the edge code, width 24 the vector code.
Out4 block_of_pixel_1_1(Kind k, const char* const rows[4], int width) {
    BitmapPtr src(create_bitmap_ex(16, width, 4));
    BitmapPtr dst(create_bitmap_ex(16, 2 * width, 8));
    // Row "KKWW" at width 24 becomes two black pixels and 22 white ones, so the neighbourhood of
    // pixel (1, 1) is the same as at width 4 and one expected block serves both.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x) put_raw(src, x, y, colour_of(rows[y][x < 4 ? x : 3]));
    run_scaler(k, src, dst, 0, 0, 0, 0, width, 4);
    return {get_raw(dst, 2, 2), get_raw(dst, 3, 2), get_raw(dst, 2, 3), get_raw(dst, 3, 3)};
}

// Runs each table entry through each available row code at both widths, so a rule that is wrong in
// just one of them still fails. The expectations are shared by all runs, which is why the trace
// has to name the case, the width and the path.
void check_rules(Kind k, const std::vector<RuleCase>& cases) {
    for (ScalePath path : all_paths()) {
        PathScope scope(path);
        for (const RuleCase& c : cases)
            for (int width : {4, 24}) {
                SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width) + ", " +
                             path_name(path));
                const Out4 got = block_of_pixel_1_1(k, c.rows, width);
                EXPECT_EQ(got.tl, c.expect.tl);
                EXPECT_EQ(got.tr, c.expect.tr);
                EXPECT_EQ(got.bl, c.expect.bl);
                EXPECT_EQ(got.br, c.expect.br);
            }
    }
}

TEST(Super2xSaIRules, EveryCaseAndLine) {
    DepthScope scope(16);
    auto m2 = ref_mix2;
    auto m31 = [](uint32_t a, uint32_t b) { return ref_mix4(a, a, a, b); };
    // The centre pixels are B1 B2 above C1 C2. Case 1 has B2 = C1 but B1 != C2, case 2 the
    // reverse, case 3 both pairs equal and case 4 neither. In case 3 the surrounding pixels
    // decide: on a black ground with B1 black, the white pair B2 and C1 wins and the block is K,
    // W, W, W. On a red ground neither colour gets a vote, and the right-hand pixels become half
    // mixes.
    check_rules(Kind::Sai, {
        {"case 1: anti-diagonal", {"KKKK", "KKWK", "KWRK", "KKKK"}, {K, W, W, W}},
        {"case 1, TL line 1", {"KKKK", "KKWK", "WWRK", "KKKK"}, {m2(W, K), W, W, W}},
        {"case 2: main diagonal", {"KKKK", "KWRK", "KKWK", "KKKK"}, {W, W, K, W}},
        {"case 2, BL line 1", {"KKKK", "WWRK", "KKWK", "KKKK"}, {W, W, m2(K, W), W}},
        {"case 3, votes for B2", {"KKKK", "KKWK", "KWKK", "KKKK"}, {K, W, W, W}},
        {"case 3, votes for B1", {"WWWW", "WKWW", "WWKW", "WWWW"}, {K, K, W, K}},
        {"case 3, no votes", {"RRRR", "RKWR", "RWKR", "RRRR"}, {K, m2(K, W), W, m2(K, W)}},
        {"case 4, plain edge", {"KKWW", "KKWW", "KKWW", "KKWW"}, {K, m2(K, W), K, m2(K, W)}},
        {"case 4, BR line 1", {"KKKK", "KRWK", "KKWK", "KWRK"}, {R, m2(R, W), K, m31(W, K)}},
        {"case 4, BR line 2", {"KKKK", "KWRK", "KWKK", "KRWK"}, {W, m2(W, R), W, m31(W, K)}},
        {"case 4, TR line 1", {"KWKK", "KRWK", "KKWK", "KKKK"}, {R, m31(W, R), K, m2(K, W)}},
        {"case 4, TR line 2", {"KKWK", "KWRK", "KWKK", "KKKK"}, {W, m31(W, R), W, m2(W, K)}},
        {"case 4, BL line 2", {"KKKK", "KWWK", "WRKK", "KKKK"}, {W, W, m2(R, W), m2(R, K)}},
        {"case 4, TL line 2", {"KKKK", "WRKK", "KWWK", "KKKK"}, {m2(W, R), m2(R, K), W, W}},
    });
}

TEST(SuperEagleRules, EveryCaseAndBranch) {
    DepthScope scope(16);
    auto m2 = ref_mix2;
    auto m31 = [](uint32_t a, uint32_t b) { return ref_mix4(a, a, a, b); };
    // Gives a three quarters and b one quarter through two half mixes: for W and K, first mix2(W,
    // K) = 0x7BEF, then that mixed with W again. The expected values of the 3:1 cases are built
    // this way, while case 4 uses the four-way mix.
    auto third = [](uint32_t a, uint32_t b) { return ref_mix2(a, ref_mix2(a, b)); };
    // Unlike the other filter, this one also blends the corners off the matching diagonal: K W
    // over W R gives mix(K, W) at the top left, not plain K. In case 4 each side moves one eighth
    // toward the other, since m31(K, m2(K, W)) is three quarters K plus half of a quarter K and
    // half of a quarter W.
    check_rules(Kind::Eagle, {
        {"case 1, plain blends", {"KKKK", "KKWK", "KWRK", "KKKK"}, {m2(K, W), W, W, m2(W, R)}},
        {"case 1, 3:1 blends", {"KKWK", "KKWW", "KWRK", "KKKK"},
         {third(W, K), W, W, third(W, R)}},
        {"case 2, plain blends", {"KKRK", "KWGK", "KKWU", "KKKK"}, {W, m2(W, R), m2(K, W), W}},
        // B3 = C3 and C2 = D2 decide here, where a mirrored rule would not.
        {"case 2, 3:1 blends", {"KKRK", "RWGU", "KKWU", "KKWK"},
         {W, third(W, G), third(W, R), W}},
        {"case 3, votes for B2", {"KKKK", "KKWK", "KWKK", "KKKK"},
         {m2(K, W), W, W, m2(K, W)}},
        {"case 3, votes for B1", {"WWWW", "WKWW", "WWKW", "WWWW"},
         {K, m2(K, W), m2(K, W), K}},
        {"case 3, no votes", {"RRRR", "RKWR", "RWKR", "RRRR"}, {K, W, W, K}},
        // White B1 and C2, black B2 and C1 on black: the white diagonal stays.
        {"white diagonal on black", {"KKKK", "KWKK", "KKWK", "KKKK"}, {W, m2(W, K), m2(W, K), W}},
        {"case 4", {"KKWW", "KKWW", "KKWW", "KKWW"},
         {m31(K, m2(K, W)), m31(W, m2(K, W)), m31(K, m2(K, W)), m31(W, m2(K, W))}},
    });
}

// --- whole images ------------------------------------------------------------

TEST(ScalerImages, FlatImagesStayFlatBordersIncluded) {
    const int depths[] = {15, 16, 24, 32};
    const struct { int w, h; } sizes[] = {{4, 4}, {5, 7}, {13, 4}, {40, 9}};
    for (int depth : depths) {
        DepthScope scope(depth);
        // makecol packs for the current colour depth, so this must come after the DepthScope. The
        // result is not 0 at any of the four depths, so a pixel the scaler skipped still shows the
        // 0 fill and is counted.
        const uint32_t colour = uint32_t(makecol(90, 160, 40));
        for (Kind k : {Kind::Sai, Kind::Eagle})
            for (const auto& s : sizes) {
                SCOPED_TRACE(std::string(kind_name(k)) + " depth " + std::to_string(depth) +
                             " " + std::to_string(s.w) + "x" + std::to_string(s.h));
                BitmapPtr src(create_bitmap_ex(depth, s.w, s.h));
                BitmapPtr dst(create_bitmap_ex(depth, 2 * s.w, 2 * s.h));
                fill_raw(src, colour);
                fill_raw(dst, 0);
                run_scaler(k, src, dst, 0, 0, 0, 0, s.w, s.h);
                // The output has 2w * 2h pixels, hence the factor 4. The rectangle compared is the
                // whole destination, so there is no outside to check.
                const std::vector<uint32_t> flat(size_t(4) * s.w * s.h, colour);
                const Diff d = compare(dst, flat, 0, 0, 2 * s.w, 2 * s.h, 0);
                EXPECT_EQ(d.inside, 0) << d.first;
            }
    }
}

// Kinds of test picture. Small palettes (Four, Two) make equal neighbours common, so the diagonal
// and voting rules are reached often; Raw gives each pixel its own random value, so matches are
// rare at the larger depths; Blocks has flat areas with edges and specks.
enum class Fill { Four, Two, Raw, Blocks };

// Fills a w by h region at (x0, y0) and leaves the rest of the bitmap alone. The picture depends
// on the state of rng, which it advances, so the order of calls on one generator matters. w and h
// must be above 0 because they are used as divisors, and a DepthScope for the same depth must be
// open because the palette fills call makecol.
void fill_region(BITMAP* b, int x0, int y0, int w, int h, Fill f, std::mt19937& rng,
                 int depth) {
    const uint32_t lim = raw_limit(depth);
    auto random_colour = [&] { return uint32_t(makecol(rng() & 255, rng() & 255, rng() & 255)); };
    auto random_raw = [&] { return uint32_t(rng()) & lim; };
    std::vector<uint32_t> pal;
    if (f == Fill::Four || f == Fill::Two)
        for (int i = 0; i < (f == Fill::Four ? 4 : 2); ++i) pal.push_back(random_colour());
    else
        for (int i = 0; i < 4; ++i) pal.push_back(random_raw());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put_raw(b, x0 + x, y0 + y, f == Fill::Raw ? random_raw() : pal[rng() % pal.size()]);
    if (f == Fill::Blocks) {
        // Flat rectangles of raw colours (some with bits the masks drop),
        // then a few specks.
        for (int i = 0; i < 12; ++i) {
            // The corner is picked inside the region and the loops below cut the rectangle at its
            // right and bottom edges. In a region 5 wide, a block of width 14 starting at column 4
            // paints that one column and does not reach the frame around it.
            const int bx = int(rng() % w), by = int(rng() % h);
            const int bw = 1 + int(rng() % 14), bh = 1 + int(rng() % 10);
            const uint32_t v = pal[rng() % pal.size()];
            for (int y = by; y < by + bh && y < h; ++y)
                for (int x = bx; x < bx + bw && x < w; ++x) put_raw(b, x0 + x, y0 + y, v);
        }
        // One speck per 20 pixels, rounded down: none for a 4 x 4 region, 3840 for 320 x 240.
        for (int i = 0; i < w * h / 20; ++i)
            put_raw(b, x0 + int(rng() % w), y0 + int(rng() % h), pal[rng() % pal.size()]);
    }
}

// One random region inside a frame of poison pixels (wider on the right, as
// back_buffer is), scaled to (dx, dy) of a destination full of sentinels.
void check_against_reference(Kind k, int depth, int w, int h, Fill f, int dx, int dy,
                             uint32_t seed) {
    const uint32_t lim = raw_limit(depth);
    std::mt19937 rng(seed);
    // With the source sized w + 9 by h + 5, this start leaves a frame of 2 columns on the left, 7
    // on the right, 3 rows above and 2 below. A scaler that reads past its region picks up the
    // frame colour, which changes with the seed.
    const int sx = 2, sy = 3;
    BitmapPtr src(create_bitmap_ex(depth, w + 9, h + 5));
    fill_raw(src, (0x5A5A5A5Au ^ seed) & lim);
    fill_region(src, sx, sy, w, h, f, rng, depth);
    // Leaves room around the output for stray writes to show up. Drawn at (3, 1) it has 3 spare
    // columns on each side, 1 row above and 2 below; drawn at (0, 0) the spare 6 columns and 3
    // rows are all to the right and below.
    BitmapPtr dst(create_bitmap_ex(depth, 2 * w + 6, 2 * h + 3));
    const uint32_t sentinel = 0x01234567u & lim;
    fill_raw(dst, sentinel);
    run_scaler(k, src, dst, sx, sy, dx, dy, w, h);
    const Diff d = compare(dst, reference_scale(k, src, sx, sy, w, h), dx, dy, 2 * w, 2 * h,
                           sentinel);
    // Reports one failure for the whole region with its parameters, not one per pixel, and lets
    // the caller's loops go on to the next combination.
    if (d.inside || d.outside)
        ADD_FAILURE() << path_name(scale_path) << " " << kind_name(k) << " depth " << depth
                      << " " << w << "x" << h << " fill " << int(f) << " at (" << dx << ","
                      << dy << "): " << d.inside << " wrong, " << d.outside
                      << " outside; first " << d.first;
}

TEST(ScalerImages, ProductionMatchesTheReferenceBitForBit) {
    const struct { int w, h; } sizes[] = {
        {4, 4}, {5, 4}, {4, 5}, {5, 5}, {6, 9}, {7, 4}, {9, 7}, {10, 4}, {11, 6},
        {12, 12}, {13, 17}, {17, 5}, {18, 5}, {19, 4}, {20, 6}, {25, 4}, {27, 5},
        {33, 21}, {49, 4}, {100, 7}, {131, 9},
    };
    const Fill fills[] = {Fill::Four, Fill::Two, Fill::Raw, Fill::Blocks};
    for (ScalePath path : all_paths()) {
        PathScope path_scope(path);
        // Restarts for each path, so each row code is given the same 1344 pictures in the same
        // order. A mismatch that appears under one path and not another therefore comes from the
        // row code and not from the data.
        uint32_t seed = 0;
        for (int depth : {15, 16, 24, 32}) {
            DepthScope scope(depth);
            for (Kind k : {Kind::Sai, Kind::Eagle})
                for (const auto& s : sizes)
                    for (Fill f : fills) {
                        check_against_reference(k, depth, s.w, s.h, f, 0, 0, ++seed);
                        check_against_reference(k, depth, s.w, s.h, f, 3, 1, ++seed);
                    }
        }
    }
}

TEST(ScalerImages, AViewSizedFrameMatchesTheReference) {
    for (ScalePath path : all_paths()) {
        PathScope path_scope(path);
        for (int depth : {16, 32}) {
            DepthScope scope(depth);
            std::mt19937 rng(depth);
            // The picture takes the top left 320 x 240; the 32 columns to the right and 32 rows
            // below stay white and must not influence the result.
            BitmapPtr src(create_bitmap_ex(depth, 352, 272));
            fill_raw(src, 0xFFFFFFFFu & raw_limit(depth));
            fill_region(src, 0, 0, 320, 240, Fill::Blocks, rng, depth);
            // Exactly the size of the output and shared by both filters without a refill. The
            // second scale has to replace each pixel of the first for its comparison to pass.
            BitmapPtr dst(create_bitmap_ex(depth, 640, 480));
            for (Kind k : {Kind::Sai, Kind::Eagle}) {
                SCOPED_TRACE(path_name(path) + " " + kind_name(k) + " depth " +
                             std::to_string(depth));
                run_scaler(k, src, dst, 0, 0, 0, 0, 320, 240);
                const Diff d = compare(dst, reference_scale(k, src, 0, 0, 320, 240), 0, 0,
                                       640, 480, 0);
                EXPECT_EQ(d.inside, 0) << d.first;
            }
        }
    }
}

// A band is exactly those rows of the whole scale, edges included, and
// nothing else of the destination is written.
TEST(ScalerBands, ABandIsThoseRowsOfTheWholeScale) {
    // Rows are source rows and end is exclusive. The last three entries cover range handling: {-3,
    // 2} counts as 0 to 2, {18, 99} as 18 to 20, and {7, 7} is an empty band that still returns
    // true and writes nothing.
    const struct { int first, end; } bands[] = {
        {0, 1}, {0, 3}, {1, 2}, {5, 9}, {17, 19}, {18, 20}, {19, 20}, {0, 20}, {-3, 2}, {18, 99}, {7, 7},
    };
    for (ScalePath path : all_paths()) {
        PathScope path_scope(path);
        for (int depth : {15, 16, 24, 32}) {
            DepthScope scope(depth);
            std::mt19937 rng(depth);
            BitmapPtr src(create_bitmap_ex(depth, 40, 24));
            fill_region(src, 0, 0, 40, 24, Fill::Blocks, rng, depth);
            BitmapPtr dst(create_bitmap_ex(depth, 80, 48));
            const uint32_t sentinel = 0x1234;
            for (Kind k : {Kind::Sai, Kind::Eagle}) {
                const std::vector<uint32_t> whole = reference_scale(k, src, 0, 0, 37, 20);
                for (const auto& b : bands) {
                    SCOPED_TRACE(path_name(path) + " " + kind_name(k) + " depth " + std::to_string(depth) +
                                 " rows " + std::to_string(b.first) + ".." + std::to_string(b.end));
                    fill_raw(dst, sentinel);
                    const bool ok = k == Kind::Sai ? super_2xsai_band(src, dst, 37, 20, b.first, b.end)
                                                   : super_eagle_band(src, dst, 37, 20, b.first, b.end);
                    EXPECT_TRUE(ok);
                    const int first = std::max(b.first, 0), end = std::min(b.end, 20);
                    // Cuts the band out of the full reference picture, whose rows are 2 * 37 = 74
                    // wide. For {18, 99} the clamped rows 18 to 20 give values 36 * 74 to 40 * 74,
                    // four output rows. Taking max(end, first) keeps the iterators in order, so an
                    // empty band yields an empty vector.
                    const std::vector<uint32_t> rows(whole.begin() + size_t(2 * first) * 74,
                                                     whole.begin() + size_t(2 * std::max(end, first)) * 74);
                    const Diff d = compare(dst, rows, 0, 2 * first, 74, 2 * std::max(end - first, 0), sentinel);
                    EXPECT_EQ(d.inside, 0) << d.first;
                    EXPECT_EQ(d.outside, 0) << d.first;
                }
            }
        }
    }
}

// Where a band could differ from the whole scale it is refused, with
// nothing written: the caller scales the whole instead.
TEST(ScalerBands, RefusedWhereTheWholeScaleWouldDiffer) {
    const struct {
        const char* name;
        int src_clip[4], dst_clip[4];  // left, top, right, bottom (inclusive)
        int src_depth, dst_depth, w, h;
    } cases[] = {
        {"source clipped on the left", {1, 0, 63, 39}, {0, 0, 79, 59}, 16, 16, 20, 10},
        {"source clipped at the bottom", {0, 0, 63, 8}, {0, 0, 79, 59}, 16, 16, 20, 10},
        {"destination clipped on the right", {0, 0, 63, 39}, {0, 0, 30, 59}, 16, 16, 20, 10},
        {"destination clipped at the top", {0, 0, 63, 39}, {0, 2, 79, 59}, 16, 16, 20, 10},
        {"depths differ", {0, 0, 63, 39}, {0, 0, 79, 59}, 16, 32, 20, 10},
        {"region under 4 rows", {0, 0, 63, 39}, {0, 0, 79, 59}, 16, 16, 20, 3},
        {"region wider than the source", {0, 0, 63, 39}, {0, 0, 79, 59}, 16, 16, 65, 10},
        {"output taller than the destination", {0, 0, 63, 39}, {0, 0, 79, 59}, 16, 16, 20, 31},
    };
    // Each case breaks one condition for a band. Clip edges are inclusive, so a source bottom of 8
    // leaves 9 rows where 10 are needed, and a destination right edge of 30 leaves 31 columns
    // where 40 are needed. A height of 31 needs 62 output rows in a bitmap of 60.
    for (Kind k : {Kind::Sai, Kind::Eagle})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + kind_name(k));
            DepthScope scope(16);
            BitmapPtr src(create_bitmap_ex(c.src_depth, 64, 40));
            BitmapPtr dst(create_bitmap_ex(c.dst_depth, 80, 60));
            // The source colour differs from the destination's, so even a flat picture drawn by
            // mistake would be noticed.
            fill_raw(src, 0x0F0F);
            fill_raw(dst, 0x1234);
            set_clip_rect(src, c.src_clip[0], c.src_clip[1], c.src_clip[2], c.src_clip[3]);
            set_clip_rect(dst, c.dst_clip[0], c.dst_clip[1], c.dst_clip[2], c.dst_clip[3]);
            const bool ok = k == Kind::Sai ? super_2xsai_band(src, dst, c.w, c.h, 0, c.h)
                                           : super_eagle_band(src, dst, c.w, c.h, 0, c.h);
            EXPECT_FALSE(ok);
            EXPECT_EQ(compare(dst, {}, 0, 0, 0, 0, 0x1234).outside, 0);
        }
}

// --- entry point: clipping, fallback, refusals --------------------------------

struct EntryFixture {
    // Declared first so that depth 16 is set before the bitmaps are made and filled, and is put
    // back after they are destroyed, since members are destroyed in reverse order.
    DepthScope scope{16};
    BitmapPtr src{create_bitmap_ex(16, 64, 24)};
    BitmapPtr dst{create_bitmap_ex(16, 80, 60)};
    static constexpr uint32_t sentinel = 0x1234;
    EntryFixture() {
        // The fixed seed gives each fixture the same picture, so cases do not depend on which ones
        // ran before them.
        std::mt19937 rng(7);
        fill_region(src, 0, 0, 64, 24, Fill::Four, rng, 16);
        fill_raw(dst, sentinel);
    }
};

TEST(ScalerEntry, ClippingAgainstBothRectangles) {
    const struct {
        const char* name;
        int src_cl, dst_cl;                // left clip edges (else 0)
        int sx, sy, dx, dy, w, h;          // the call
        int ex_sx, ex_dx, ex_dy, ex_w, ex_h;  // the region that must be drawn
    } cases[] = {
        // 3 pixels left of the source clip: 3 later, 3 narrower, 6 further right.
        {"source clip", 10, 0, 7, 0, 0, 0, 20, 10, 10, 6, 0, 17, 10},
        // Destination at (-5, 0): 2 later, 2 narrower, drawn from x 0.
        {"destination left", 0, 0, 0, 0, -5, 0, 20, 10, 2, 0, 0, 18, 10},
        // Cut by the destination's right and bottom edges.
        {"destination right", 0, 0, 4, 2, 60, 50, 20, 20, 4, 60, 50, 10, 5},
        // Cut by the source's right edge, drawn through a sub-bitmap.
        {"source right", 0, 0, 50, 4, 9, 5, 30, 8, 50, 9, 5, 14, 8},
        // A destination clip on the left, odd offset truncated toward zero.
        {"destination clip", 0, 9, 0, 0, 0, 0, 20, 6, 4, 9, 0, 16, 6},
    };
    for (const auto& c : cases)
        for (Kind k : {Kind::Sai, Kind::Eagle}) {
            SCOPED_TRACE(std::string(c.name) + " " + kind_name(k));
            EntryFixture f;
            set_clip_rect(f.src, c.src_cl, 0, f.src->w - 1, f.src->h - 1);
            set_clip_rect(f.dst, c.dst_cl, 0, f.dst->w - 1, f.dst->h - 1);
            run_scaler(k, f.src, f.dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
            // The reference is asked for the clipped region alone, not the requested one. sy is
            // passed unchanged because no case cuts rows off the top; a case that does would need
            // an expected source row of its own.
            const std::vector<uint32_t> expect =
                reference_scale(k, f.src, c.ex_sx, c.sy, c.ex_w, c.ex_h);
            const Diff d = compare(f.dst, expect, c.ex_dx, c.ex_dy, 2 * c.ex_w, 2 * c.ex_h,
                                   EntryFixture::sentinel);
            EXPECT_EQ(d.inside, 0) << d.first;
            EXPECT_EQ(d.outside, 0) << d.first;
        }
}

TEST(ScalerEntry, SmallRegionsAreDoubledAndFourByFourIsNot) {
    for (Kind k : {Kind::Sai, Kind::Eagle}) {
        SCOPED_TRACE(kind_name(k));
        DepthScope scope(16);
        BitmapPtr src(create_bitmap_ex(16, 8, 100));
        std::mt19937 rng(3);
        fill_region(src, 0, 0, 8, 100, Fill::Four, rng, 16);
        BitmapPtr dst(create_bitmap_ex(16, 10, 200));
        fill_raw(dst, 0x1234);
        // Three columns is below the kernel's minimum of 4, whatever the height, so plain doubling
        // is expected: source columns 1 to 3 land in output columns 2 to 7.
        run_scaler(k, src, dst, 1, 0, 2, 0, 3, 100);
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in = x >= 2 && x < 8;
                // Each source pixel covers a 2 x 2 block: output column 5 reads source column 1 +
                // (5 - 2) / 2 = 2.
                const uint32_t want = in ? get_raw(src, 1 + (x - 2) / 2, y / 2) : 0x1234;
                wrong += get_raw(dst, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);

        // A 4 x 4 region goes through the kernel: the edge gets blended.
        BitmapPtr edge(create_bitmap_ex(16, 4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) put_raw(edge, x, y, x < 2 ? K : W);
        BitmapPtr out(create_bitmap_ex(16, 8, 8));
        run_scaler(k, edge, out, 0, 0, 0, 0, 4, 4);
        // Output column 3 is the right half of source column 1, the last black one. Plain doubling
        // would leave it black. The test asks just for something between K and W because the two
        // filters blend this pixel by different amounts.
        EXPECT_NE(get_raw(out, 3, 0), K);
        EXPECT_NE(get_raw(out, 3, 0), W);
    }
}

TEST(ScalerEntry, RefusedCallsDrawNothing) {
    const struct {
        const char* name;
        int sx, sy, dx, dy, w, h;
    } outside[] = {
        {"source x past the clip", 64, 0, 0, 0, 8, 8},
        {"source y past the clip", 0, 24, 0, 0, 8, 8},
        {"destination x past the clip", 0, 0, 80, 0, 8, 8},
        {"destination y past the clip", 0, 0, 0, 60, 8, 8},
        {"region left of the source", -20, 0, 0, 0, 8, 8},
        {"region above the source", 0, -20, 0, 0, 8, 8},
        {"output left of the destination", 0, 0, -40, 0, 8, 8},
        {"output above the destination", 0, 0, 0, -40, 8, 8},
        {"empty region", 0, 0, 0, 0, 0, 8},
        {"negative size", 0, 0, 0, 0, 8, -3},
        {"one output column", 0, 0, 79, 0, 8, 8},
    };
    // The fixture's source is 64 x 24 and its destination 80 x 60, so 64, 24, 80 and 60 are the
    // first positions outside. In the last case a single destination column is left, which is half
    // a source pixel and rounds down to no columns at all.
    for (Kind k : {Kind::Sai, Kind::Eagle})
        for (const auto& c : outside) {
            SCOPED_TRACE(std::string(c.name) + " " + kind_name(k));
            EntryFixture f;
            run_scaler(k, f.src, f.dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
            const Diff d = compare(f.dst, {}, 0, 0, 0, 0, EntryFixture::sentinel);
            EXPECT_EQ(d.outside, 0);
        }

    for (Kind k : {Kind::Sai, Kind::Eagle}) {
        SCOPED_TRACE(kind_name(k));
        {
            EntryFixture f;
            // The fixture's DepthScope has saved the real value and restores it at the end of this
            // block, so the next fixture starts normally.
            scaler_depth = 0;  // masks never initialised
            run_scaler(k, f.src, f.dst, 0, 0, 0, 0, 16, 16);
            EXPECT_EQ(compare(f.dst, {}, 0, 0, 0, 0, EntryFixture::sentinel).outside, 0);
        }
        {
            EntryFixture f;
            BitmapPtr wide(create_bitmap_ex(32, 80, 60));
            fill_raw(wide, 7);
            run_scaler(k, f.src, wide, 0, 0, 0, 0, 16, 16);  // 16 into 32
            EXPECT_EQ(compare(wide, {}, 0, 0, 0, 0, 7).outside, 0);
            // Source and destination agree here, unlike in the call before, so the refusal has to
            // come from comparing the bitmaps' depth with the one the masks were set up for.
            BitmapPtr src32(create_bitmap_ex(32, 64, 24));
            fill_raw(src32, 9);
            run_scaler(k, src32, wide, 0, 0, 0, 0, 16, 16);  // masks are for 16
            EXPECT_EQ(compare(wide, {}, 0, 0, 0, 0, 7).outside, 0);
            // Both calls must return without touching a bitmap; the check below shows that the
            // null source drew nothing into f.dst.
            run_scaler(k, nullptr, f.dst, 0, 0, 0, 0, 16, 16);
            run_scaler(k, f.src, nullptr, 0, 0, 0, 0, 16, 16);
            EXPECT_EQ(compare(f.dst, {}, 0, 0, 0, 0, EntryFixture::sentinel).outside, 0);
        }
    }
}

// Video and planar destinations go through row buffers and the library's
// line access; a memory bitmap flagged as one takes that path headless.
TEST(ScalerKernel, BufferedDestinationsGetTheSamePicture) {
    const unsigned long flags[] = {BMP_ID_VIDEO, BMP_ID_PLANAR};
    for (ScalePath path : all_paths()) {
        PathScope path_scope(path);
        for (int depth : {16, 24, 32}) {
            DepthScope scope(depth);
            std::mt19937 rng(depth);
            BitmapPtr src(create_bitmap_ex(depth, 30, 12));
            fill_region(src, 0, 0, 30, 12, Fill::Blocks, rng, depth);
            const int bpp = (depth + 7) / 8;
            // The row functions get a bare pointer and a pitch in bytes in place of a bitmap and
            // coordinates. This points at pixel (2, 1), the same corner that is given to
            // reference_scale below; at depth 24 that is 6 bytes into row 1.
            const uint8_t* start = src->line[1] + 2 * bpp;
            const long pitch = long(src->line[1] - src->line[0]);
            for (Kind k : {Kind::Sai, Kind::Eagle})
                for (unsigned long flag : flags) {
                    SCOPED_TRACE(path_name(path) + " " + kind_name(k) + " depth " +
                                 std::to_string(depth));
                    BitmapPtr dst(create_bitmap_ex(depth, 52, 20));
                    fill_raw(dst, 0);
                    // Set after the fill and cleared again before the comparison, so the flag is
                    // in force just for the scaler call.
                    dst->id |= flag;
                    if (k == Kind::Sai)
                        super_2xsai_rows(start, pitch, dst, 26, 10);
                    else
                        super_eagle_rows(start, pitch, dst, 26, 10);
                    dst->id &= ~flag;  // destroyed as the memory bitmap it is
                    const Diff d = compare(dst, reference_scale(k, src, 2, 1, 26, 10), 0, 0,
                                           52, 20, 0);
                    EXPECT_EQ(d.inside, 0) << d.first;
                }
        }
    }
}

// --- engine-tool scale -----------------------------------------------------

int run_tool(const std::string& args) {
    // The tool path is quoted against spaces, but args goes to the shell as written, so callers
    // must quote file names themselves.
    const std::string cmd = std::string("\"") + ENGINE_TOOL_PATH + "\" " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // system returns a wait status, not the exit code, so it has to be unpacked. If the command
    // did not exit normally the result is -1, which matches none of the codes the test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScaleTool, WritesWhatTheScalersDraw) {
    // Opened just to see that the tool exists; without this a missing program would show up as a
    // puzzling wrong exit code.
    FILE* tool = std::fopen(ENGINE_TOOL_PATH, "rb");
    ASSERT_NE(tool, nullptr) << ENGINE_TOOL_PATH << " is not built";
    std::fclose(tool);
    EXPECT_EQ(run_tool("scale --help"), 0);
    // Code 2 is expected for unusable arguments: no files, an unknown filter, and a depth of 8.
    // The file names in these calls need not exist.
    EXPECT_EQ(run_tool("scale"), 2);
    EXPECT_EQ(run_tool("scale --filter blur a.bmp b.bmp"), 2);
    EXPECT_EQ(run_tool("scale --filter eagle --depth 8 a.bmp b.bmp"), 2);

    const std::string dir = testing::TempDir();
    const std::string in = dir + "scale_tool_in.bmp";
    // Stays open to the end of the test: the fill, the saving, the loading of the result and the
    // reference all work with 16-bit raw values, and the final comparison is exact.
    DepthScope scope(16);
    std::mt19937 rng(11);
    BitmapPtr pic(create_bitmap_ex(16, 21, 13));
    fill_region(pic, 0, 0, 21, 13, Fill::Four, rng, 16);
    ASSERT_EQ(save_bitmap(in.c_str(), pic, nullptr), 0);
    for (Kind k : {Kind::Sai, Kind::Eagle}) {
        SCOPED_TRACE(kind_name(k));
        const std::string out = dir + "scale_tool_" + kind_name(k) + ".bmp";
        ASSERT_EQ(run_tool(std::string("scale --filter ") + kind_name(k) + " --depth 16 \"" +
                           in + "\" \"" + out + "\""),
                  0);
        BitmapPtr got(load_picture(out.c_str()));
        // Tested through b before the size checks, because got->w on a null bitmap would crash the
        // whole run. The sizes come before compare, which would report a wrong size as a mass of
        // pixel errors or miss a smaller picture.
        ASSERT_TRUE(got.b);
        ASSERT_EQ(got->w, 42);
        ASSERT_EQ(got->h, 26);
        const Diff d = compare(got, reference_scale(k, pic, 0, 0, 21, 13), 0, 0, 42, 26, 0);
        EXPECT_EQ(d.inside, 0) << d.first;
        std::remove(out.c_str());
    }
    std::remove(in.c_str());
}

}  // namespace
