// Tilesets/Village.bmp: 600 tiles of 16 x 16, tile n at (16 (n % 10), 16 (n / 10)).
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/demo_gen/draw.h"
#include "tools/demo_gen/gen.h"

namespace {

using namespace pal;

// A view of one tile in the sheet: drawing takes coordinates from 0 to 15 and the offset is added
// here. It does not own the bitmap. Only p cuts off at the tile's edge; the other shapes pass
// straight through, so a caller must keep them inside or they can run into the neighbouring tile.
struct T {
    BITMAP* b;
    int ox, oy;
    void p(int x, int y, uint32_t c) const {
        if (x >= 0 && y >= 0 && x < 16 && y < 16) px(b, ox + x, oy + y, c);
    }
    void r(int x0, int y0, int x1, int y1, uint32_t c) const {
        rect(b, ox + x0, oy + y0, ox + x1, oy + y1, c);
    }
    void d(int cx, int cy, int rad, uint32_t c) const { disc(b, ox + cx, oy + cy, rad, c); }
    void e(int cx, int cy, int rx, int ry, uint32_t c) const { oval(b, ox + cx, oy + cy, rx, ry, c); }
    void l(int x0, int y0, int x1, int y1, uint32_t c) const { seg(b, ox + x0, oy + y0, ox + x1, oy + y1, c); }
    void outline_tile() const { outline(b, ox, oy, 16, 16); }
};

// Ten tiles make a row, so tile 37 starts at (112, 48).
T at(BITMAP* b, int n) { return T{b, 16 * (n % 10), 16 * (n / 10)}; }

// ---- ground -------------------------------------------------------------

void grass(const T& t, uint32_t seed, uint32_t base = GRASS_M) {
    t.r(0, 0, 15, 15, base);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The speckles come from the seed and the position alone, so one seed gives one fixed
            // pattern. Of 23 values, 0 is light, 1 is dark and the rest keep the base colour.
            uint32_t h = hash3(seed, x, y) % 23;
            if (h == 0) t.p(x, y, GRASS_L);
            else if (h == 1) t.p(x, y, GRASS_D);
        }
}

// Drawn over finished grass, which would otherwise fill the tile and wipe it out.
void tuft(const T& t, int x, int y) {
    t.p(x, y, GRASS_D);
    t.p(x - 1, y - 1, GRASS_D);
    t.p(x + 1, y - 1, GRASS_D);
    t.p(x, y - 1, GRASS_L);
}

void flower(const T& t, int x, int y, uint32_t petal) {
    t.p(x, y - 1, petal);
    t.p(x - 1, y, petal);
    t.p(x + 1, y, petal);
    t.p(x, y + 1, petal);
    t.p(x, y, GOLD_L);
}

void dirt(const T& t, uint32_t seed) {
    t.r(0, 0, 15, 15, DIRT_M);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Two values give a dark speckle and one a light one, so dirt looks darker than its
            // base.
            uint32_t h = hash3(seed, x, y) % 19;
            if (h == 0) t.p(x, y, DIRT_L);
            else if (h == 1 || h == 2) t.p(x, y, DIRT_D);
        }
}

// A path tile: dirt, with a grass border on each side whose neighbour is
// not path. mask bits: 1 north, 2 east, 4 south, 8 west.
void path(const T& t, int mask) {
    // Uses the same seed as the plain dirt tile, so mask 15, with path on all sides and no grass,
    // comes out identical to it.
    dirt(t, 77);
    auto grass_px = [&](int x, int y) {
        // The same seed and divisor as the banks in shallow_tile, so the grass beside a path and
        // beside water carries the same speckles.
        uint32_t h = hash3(5, x, y) % 23;
        t.p(x, y, h == 0 ? GRASS_L : h == 1 ? GRASS_D : GRASS_M);
    };
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // A wobbling 3-pixel margin, the same on every tile side so
            // neighbours match.
            int wob_n = 2 + int(hash3(11, x, 0) % 2), wob_s = 2 + int(hash3(11, x, 1) % 2);
            int wob_w = 2 + int(hash3(11, y, 2) % 2), wob_e = 2 + int(hash3(11, y, 3) % 2);
            // A clear bit means no path on that side. Mask 5, north and south, leaves those two
            // sides open and puts grass along the west and east.
            bool g = (!(mask & 1) && y < wob_n) || (!(mask & 4) && y > 15 - wob_s) ||
                     (!(mask & 8) && x < wob_w) || (!(mask & 2) && x > 15 - wob_e);
            // Round the outer corners.
            if (!(mask & 1) && !(mask & 8) && x + y < 6) g = true;
            // 15 - x measures from the right edge, so the same sum serves all four corners. At the
            // top right, (12, 2) gives 3 + 2 = 5 and turns to grass even where the margin is just
            // two pixels wide.
            if (!(mask & 1) && !(mask & 2) && (15 - x) + y < 6) g = true;
            if (!(mask & 4) && !(mask & 8) && x + (15 - y) < 6) g = true;
            if (!(mask & 4) && !(mask & 2) && (15 - x) + (15 - y) < 6) g = true;
            if (g) grass_px(x, y);
        }
    // A darker rim where dirt meets grass.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The second pass reads the finished pixels back, so it has to follow the first. The
            // sheet holds converted colours, which is why the palette values go through col before
            // the comparison.
            int c = getpixel(t.b, t.ox + x, t.oy + y);
            bool is_dirt = c == col(DIRT_M) || c == col(DIRT_L) || c == col(DIRT_D);
            if (!is_dirt) continue;
            auto grassy = [&](int xx, int yy) {
                // Pixels beyond the edge belong to whatever tile lies next in the sheet, not to
                // the neighbour on the map. Counting them as not grass also keeps the rim off
                // sides where the path goes on.
                if (xx < 0 || yy < 0 || xx > 15 || yy > 15) return false;
                int cc = getpixel(t.b, t.ox + xx, t.oy + yy);
                return cc == col(GRASS_M) || cc == col(GRASS_L) || cc == col(GRASS_D);
            };
            // Writing while scanning does no harm: the test looks for grass, and the rim is a dirt
            // colour.
            if (grassy(x, y - 1) || grassy(x - 1, y) || grassy(x + 1, y) || grassy(x, y + 1))
                t.p(x, y, DIRT_D);
        }
}

void cobble(const T& t) {
    // The dark fill stays visible as the joints between the stones.
    t.r(0, 0, 15, 15, STONE_D);
    for (int row = 0; row < 4; row++)
        for (int k = 0; k < 3; k++) {
            // Even rows start at -3, 3 and 9, odd rows at 0, 6 and 12, so the joints are
            // staggered. Stones can cross the edge, hence the clamping below: r does not cut them
            // off itself.
            int x0 = k * 6 + (row % 2) * 3 - 3, y0 = row * 4;
            t.r(std::max(0, x0 + 1), y0 + 1, std::min(15, x0 + 5), y0 + 3, STONE_M);
            t.p(std::max(0, x0 + 2), y0 + 1, STONE_L);
        }
}

void planks(const T& t, bool vertical, uint32_t d, uint32_t m, uint32_t l) {
    t.r(0, 0, 15, 15, m);
    for (int k = 0; k < 4; k++) {
        // A board takes four pixels: a dark joint, a light edge and two plain lines, the first of
        // which holds one dark dot. The dots alternate between positions 3 and 8.
        int a = k * 4;
        if (vertical) {
            t.r(a, 0, a, 15, d);
            t.r(a + 1, 0, a + 1, 15, l);
            t.p(a + 2, 3 + (k * 5) % 10, d);
        } else {
            t.r(0, a, 15, a, d);
            t.r(0, a + 1, 15, a + 1, l);
            t.p(3 + (k * 5) % 10, a + 2, d);
        }
    }
}

// ---- water --------------------------------------------------------------

void water_body(const T& t, int frame, uint32_t d, uint32_t m, uint32_t l, int x0, int y0,
                int x1, int y1, uint32_t seed) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            // Wave crests drift right 4 pixels a frame; period 16 keeps tiles seamless.
            int phase = (x + 16 - 4 * frame + int(hash3(seed, 0, y) % 16)) % 16;
            uint32_t c = m;
            // In each group of four rows, the second carries a light crest three pixels long and
            // the third a dark stretch just past it. The row's hash shifts them so that they do
            // not line up. Adding 16 before taking away 4 * frame keeps the sum from going
            // negative in frames 0 to 3.
            if (y % 4 == 1 && phase < 3) c = l;
            else if (y % 4 == 2 && phase >= 3 && phase < 6) c = d;
            else if ((y / 4 + x / 8) % 2 == 0 && y % 4 == 3 && phase > 10) c = d;
            t.p(x, y, c);
        }
}

// Edge bands: sides 1 N, 2 S, 3 W, 4 E, 5 NW, 6 NE, 7 SW, 8 SE; `band` paints
// the bank in the pixels it covers.
template <typename Band>
void banks(int side, Band band) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The bank is four pixels deep, and the fifth is painted where wob is 1, which frays
            // its edge.
            int wob = int(hash3(21, x + y, side > 4 ? 1 : 0) % 2);
            int n = 4 + wob;
            bool on = false;
            // A corner belongs to two of these tests, so its bank is an L: side 5 covers the north
            // and the west bands.
            if (side == 1 || side == 5 || side == 6) on |= y < n;
            if (side == 2 || side == 7 || side == 8) on |= y > 15 - n;
            if (side == 3 || side == 5 || side == 7) on |= x < n;
            if (side == 4 || side == 6 || side == 8) on |= x > 15 - n;
            if (on) band(x, y);
        }
}

void deep_tile(const T& t, int side, int frame) {
    water_body(t, frame, WATER_D, WATER_M, WATER_L, 0, 0, 15, 15, 31);
    // Side 0 is open water, with no shelf and so no foam.
    if (!side) return;
    banks(side, [&](int x, int y) {
        uint32_t h = hash3(41, x, y) % 7;
        // The shelf uses the colours of shallow water, and the foam pass below finds it by those
        // colours.
        t.p(x, y, h == 0 ? SHALLOW_L : SHALLOW_M);
    });
    // Foam where the shallow shelf drops off, flickering with the frame.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int c = getpixel(t.b, t.ox + x, t.oy + y);
            if (c != col(SHALLOW_M) && c != col(SHALLOW_L)) continue;
            bool next_to_deep = false;
            for (int k = 0; k < 4; k++) {
                // The comparisons count as 0 or 1, so k steps through right, left, below and
                // above.
                int xx = x + (k == 0) - (k == 1), yy = y + (k == 2) - (k == 3);
                if (xx < 0 || yy < 0 || xx > 15 || yy > 15) continue;
                int cc = getpixel(t.b, t.ox + xx, t.oy + yy);
                if (cc == col(WATER_M) || cc == col(WATER_L) || cc == col(WATER_D)) next_to_deep = true;
            }
            // Foam is neither a shelf nor a water colour, and the deep pixels stay as they are, so
            // the result does not depend on the scan order. One diagonal in three stays bare, and
            // the gap moves with the frame.
            if (next_to_deep && (x + y + frame) % 3 != 0) t.p(x, y, FOAM);
        }
}

void shallow_tile(const T& t, int side, int frame, bool reeds) {
    water_body(t, frame, SHALLOW_D, SHALLOW_M, SHALLOW_L, 0, 0, 15, 15, 53);
    // Pebbles on the bottom, fixed.
    for (int k = 0; k < 5; k++) {
        // The frame is not part of the hash, so the pebbles lie still while the waves pass. The
        // bank comes later and covers those under it.
        int x = int(hash3(61, k, 0) % 16), y = int(hash3(61, k, 1) % 16);
        t.p(x, y, SHALLOW_D);
    }
    if (side)
        banks(side, [&](int x, int y) {
            uint32_t h = hash3(5, x, y) % 23;
            t.p(x, y, h == 0 ? GRASS_L : h == 1 ? GRASS_D : GRASS_M);
        });
    if (side) {
        // Wet sand rim between bank and water.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int c = getpixel(t.b, t.ox + x, t.oy + y);
                // Grass is skipped so that the sand replaces water pixels alone and the bank keeps
                // its full depth.
                if (c == col(GRASS_M) || c == col(GRASS_L) || c == col(GRASS_D)) continue;
                bool by_grass = false;
                for (int k = 0; k < 4; k++) {
                    int xx = x + (k == 0) - (k == 1), yy = y + (k == 2) - (k == 3);
                    if (xx < 0 || yy < 0 || xx > 15 || yy > 15) continue;
                    int cc = getpixel(t.b, t.ox + xx, t.oy + yy);
                    if (cc == col(GRASS_M) || cc == col(GRASS_L) || cc == col(GRASS_D)) by_grass = true;
                }
                // The sand is not a grass colour, so the rim stays one pixel wide and does not
                // spread as the scan goes on.
                if (by_grass) t.p(x, y, DIRT_L);
            }
    }
    if (reeds) {
        const int xs[4] = {3, 6, 10, 12};
        for (int k = 0; k < 4; k++) {
            // Adding k puts each reed a quarter of the cycle behind its neighbour, so they do not
            // bend together.
            int sway = (frame + k) % 4 == 0 ? 1 : (frame + k) % 4 == 2 ? -1 : 0;
            // The heights are 6, 8, 10 and 6, which puts the tips at rows 8, 6, 4 and 8.
            int h = 6 + k % 3 * 2;
            t.l(xs[k], 14, xs[k] + sway, 14 - h, GREEN_M);
            t.p(xs[k] + sway, 14 - h, DIRT_D);
            t.p(xs[k] + sway, 15 - h, DIRT_D);
        }
    }
}

// Declared early because rune needs it, while the body stands further down with the cellar's
// colours.
void cellar_floor(const T& t, uint32_t seed, bool cracked);

// The cellar's runes lie on its flagstones instead of the grass.
void rune(const T& t, int frame, bool cellar = false) {
    // Either ground fills the whole tile, so a rune can be drawn over one that is already in the
    // sheet.
    if (cellar) cellar_floor(t, 203, false);
    else grass(t, 3);
    // The ovals build a slab from below: a dark one a row lower gives its thickness, and the
    // smaller pair leaves a light rim around a sunken middle.
    t.e(8, 9, 7, 5, STONE_D);
    t.e(8, 8, 7, 5, STONE_M);
    t.e(8, 7, 6, 4, STONE_L);
    t.e(8, 8, 5, 3, STONE_M);
    // Indexed by frame, which must be 0 to 3. The glow rises and falls once in the cycle, and the
    // brightest frame adds sparks at the star's tips.
    static const uint32_t glow[4] = {PURPLE_D, PURPLE_M, PURPLE_L, PURPLE_M};
    uint32_t g = glow[frame];
    // A four-point star carved in the stone.
    t.l(8, 5, 8, 11, g);
    t.l(4, 8, 12, 8, g);
    t.p(7, 7, g);
    t.p(9, 7, g);
    t.p(7, 9, g);
    t.p(9, 9, g);
    if (frame == 2) {
        t.p(8, 3, WHITE);
        t.p(3, 8, WHITE);
        t.p(13, 8, WHITE);
        t.p(8, 13, PURPLE_L);
    }
}

// ---- objects on the middle layer (magenta around them) -------------------

void boulder(const T& t) {
    // Smaller and lighter ovals move up and left, the same light as on the slimes. The outline
    // comes last, when the shape is finished.
    t.e(8, 10, 7, 5, STONE_D);
    t.e(7, 9, 6, 4, STONE_M);
    t.e(6, 7, 3, 2, STONE_L);
    t.p(11, 12, STONE_D);
    t.outline_tile();
}

void small_rock(const T& t) {
    t.e(8, 11, 4, 3, STONE_D);
    t.e(7, 10, 3, 2, STONE_M);
    t.p(6, 9, STONE_L);
    t.outline_tile();
}

void bush(const T& t) {
    // Low and wide with three lobes in olive, so it never reads as a slime.
    t.e(8, 12, 7, 3, BUSH_D);
    t.d(4, 10, 3, BUSH_D);
    t.d(8, 8, 4, BUSH_D);
    t.d(12, 10, 3, BUSH_D);
    // All the dark lobes are down before the lighter ones start; otherwise one lobe's dark rim
    // would cut into the next one's light part.
    t.d(4, 10, 2, BUSH_M);
    t.d(8, 8, 3, BUSH_M);
    t.d(12, 10, 2, BUSH_M);
    t.p(3, 9, BUSH_L);
    t.p(7, 6, BUSH_L);
    t.p(11, 9, BUSH_L);
    t.p(6, 11, RED_L);
    t.p(10, 12, RED_L);
    t.p(13, 9, RED_L);
    t.outline_tile();
}

void fence(const T& t, bool vertical) {
    if (vertical) {
        // The post fills the tile from top to bottom, and the rails of the other form run from
        // side to side, so fence tiles in a row join without a gap.
        t.r(6, 0, 9, 15, WOOD_M);
        t.r(6, 0, 6, 15, WOOD_L);
        t.r(9, 0, 9, 15, WOOD_D);
    } else {
        t.r(0, 5, 15, 6, WOOD_M);
        t.r(0, 10, 15, 11, WOOD_M);
        t.r(0, 5, 15, 5, WOOD_L);
        t.r(1, 3, 3, 13, WOOD_M);
        t.r(12, 3, 14, 13, WOOD_M);
        t.r(1, 3, 1, 13, WOOD_L);
        t.r(14, 3, 14, 13, WOOD_D);
    }
    t.outline_tile();
}

void sign_post(const T& t) {
    // The post goes first and the board covers its top.
    t.r(7, 9, 8, 15, WOOD_D);
    t.r(2, 2, 13, 9, WOOD_M);
    t.r(2, 2, 13, 2, WOOD_L);
    t.r(2, 9, 13, 9, WOOD_D);
    t.l(4, 4, 11, 4, WOOD_D);
    t.l(4, 6, 9, 6, WOOD_D);
    t.outline_tile();
}

void barrel(const T& t) {
    t.e(8, 9, 6, 6, WOOD_M);
    t.r(3, 4, 13, 14, WOOD_M);
    t.r(3, 4, 4, 14, WOOD_L);
    t.r(12, 4, 13, 14, WOOD_D);
    t.r(3, 6, 13, 6, STONE_D);
    t.r(3, 12, 13, 12, STONE_D);
    // The lid comes after the staves, whose square top it rounds off.
    t.e(8, 3, 5, 1, WOOD_D);
    t.outline_tile();
}

void crate(const T& t) {
    t.r(2, 3, 13, 14, WOOD_M);
    t.r(2, 3, 13, 3, WOOD_L);
    t.r(2, 14, 13, 14, WOOD_D);
    t.l(2, 3, 13, 14, WOOD_D);
    t.l(13, 3, 2, 14, WOOD_D);
    t.outline_tile();
}

void flower_pot(const T& t) {
    t.r(5, 10, 10, 14, ROOF_M);
    t.r(4, 9, 11, 10, ROOF_L);
    t.d(8, 6, 3, LEAF_M);
    // The blossoms go over the leaves, one towards either side of the clump.
    flower(t, 6, 5, RED_L);
    flower(t, 10, 6, GOLD_L);
    t.outline_tile();
}

void stump(const T& t) {
    t.r(4, 7, 11, 13, WOOD_M);
    t.e(8, 7, 4, 2, WOOD_L);
    t.p(8, 7, WOOD_D);
    t.r(4, 7, 4, 13, WOOD_D);
    t.outline_tile();
}

// A big tree's trunk: two tiles wide, roots on the ground.
void trunk(const T& t, bool left) {
    // Both halves measure dx from the same line. The left tile gets -16 to -1 and the right one 0
    // to 15, so the bark and shading run on across the join.
    int cx = left ? 16 : 0;  // the trunk's centre is on the shared edge
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int dx = x - cx;
            // Half the width is 4 down to row 11, then 5, 6 and 7, where it stays for the last two
            // rows.
            int half = y < 12 ? 4 : std::min(7, 4 + (y - 11));  // roots spread
            if (dx >= -half && dx < half) {
                // The two outermost columns on the left are light and those on the right dark. As
                // dx spans both tiles, the light strip falls in the left tile and the dark one in
                // the right.
                uint32_t c = dx < -half + 2 ? WOOD_L : dx >= half - 2 ? WOOD_D : WOOD_M;
                // dx is negative in the left tile, but a remainder of zero is zero for either
                // sign, so the slanting marks continue across both.
                if ((y + dx) % 5 == 0) c = WOOD_D;
                t.p(x, y, c);
            }
        }
    // Shade under the canopy.
    for (int x = 0; x < 16; x++) {
        int dx = x - cx;
        // Uses the trunk's plain width, so the shade matches the top row.
        if (dx >= -4 && dx < 4) t.p(x, 0, LEAF_D);
    }
    t.outline_tile();
}

void small_trunk(const T& t) {
    t.r(6, 0, 9, 13, WOOD_M);
    t.r(6, 0, 6, 13, WOOD_L);
    t.r(9, 0, 9, 13, WOOD_D);
    t.r(5, 12, 10, 14, WOOD_D);
    t.outline_tile();
}

void stone_wall(const T& t, bool top) {
    t.r(0, 0, 15, 15, STONE_D);
    for (int row = 0; row < 4; row++) {
        // Every other course moves by half a stone. A stone cut off at columns 13 to 15 goes on in
        // columns 0 to 3 of the next tile, so the wall repeats cleanly.
        int off = row % 2 ? 4 : 0;
        for (int k = -1; k < 2; k++) {
            int x0 = k * 8 + off;
            t.r(std::max(0, x0 + 1), row * 4 + 1, std::min(15, x0 + 7), row * 4 + 3, STONE_M);
            // Just the stones whose left end is inside the tile get a light top edge; the half
            // stone at the left goes without.
            if (x0 + 1 >= 0) t.r(x0 + 1, row * 4 + 1, std::min(15, x0 + 6), row * 4 + 1, STONE_L);
        }
    }
    // The growth covers the top course, and scattered pixels in row 4 make its lower edge uneven.
    if (top) {
        t.r(0, 0, 15, 3, LEAF_M);
        for (int x = 0; x < 16; x++)
            if (hash3(71, x, 0) % 3 == 0) t.p(x, 4, LEAF_M);
        t.r(0, 0, 15, 0, LEAF_L);
    }
}

// ---- houses -------------------------------------------------------------

void roof(const T& t, int part, bool eaves, bool chimney) {
    // Shingle rows; part 0 left end, 1 middle, 2 right end.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int row = y / 4;
            int off = row % 2 ? 4 : 0;
            // A joint comes every eight pixels, shifted by four in alternate rows. The next test
            // paints the top line of a shingle row light, even over a joint, so joints show in its
            // two middle lines.
            uint32_t c = (y % 4 == 3) ? ROOF_D : ((x + off) % 8 == 0) ? ROOF_D : ROOF_M;
            if (y % 4 == 0) c = ROOF_L;
            t.p(x, y, c);
        }
    if (part == 0) t.r(0, 0, 1, 15, ROOF_D);
    if (part == 2) t.r(14, 0, 15, 15, ROOF_D);
    // The eaves replace the lowest shingle row with a beam and a strip of shade.
    if (eaves) {
        t.r(0, 12, 15, 13, WOOD_D);
        t.r(0, 14, 15, 15, WALL_D);
        // The beam and shade have just covered the end boards here, so those are painted again.
        if (part == 0) t.r(0, 12, 1, 15, WOOD_D);
        if (part == 2) t.r(14, 12, 15, 15, WOOD_D);
    }
    if (chimney) {
        t.r(9, 0, 13, 9, STONE_M);
        t.r(9, 0, 9, 9, STONE_L);
        t.r(13, 0, 13, 9, STONE_D);
        t.r(8, 0, 14, 1, STONE_D);
    }
}

void wall(const T& t, int part, bool lower, int feature) {
    // The plaster uses one fixed seed, so wall tiles and door tiles, which start from this
    // function, share the same speckles.
    t.r(0, 0, 15, 15, WALL_M);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (hash3(81, x, y) % 17 == 0) t.p(x, y, WALL_L);
    // Timber frame.
    if (part == 0) t.r(0, 0, 2, 15, WOOD_D);
    if (part == 2) t.r(13, 0, 15, 15, WOOD_D);
    // An upper tile gets a beam along its top and a lower tile a stone footing instead; stacked,
    // they make one storey.
    if (!lower) t.r(0, 0, 15, 1, WOOD_M);
    if (lower) {
        t.r(0, 12, 15, 15, STONE_M);
        t.r(0, 12, 15, 12, STONE_L);
        t.r(0, 15, 15, 15, STONE_D);
        // Joints at 3, 9 and 15.
        for (int x = 3; x < 16; x += 6) t.r(x, 13, x, 14, STONE_D);
    }
    if (feature == 1) {  // window
        t.r(3, 4, 12, 12, WOOD_D);
        t.r(4, 5, 11, 11, WATER_L);
        // The bright corner goes on before the bars, which then divide the glass over it.
        t.r(4, 5, 7, 7, WHITE);
        t.r(7, 5, 8, 11, WOOD_D);
        t.r(4, 8, 11, 8, WOOD_D);
        t.r(2, 12, 13, 13, WOOD_M);
    } else if (feature == 2) {  // shop sign: a potion on a board
        t.r(2, 2, 13, 10, WOOD_M);
        t.r(2, 2, 13, 2, WOOD_L);
        t.r(2, 10, 13, 10, WOOD_D);
        t.d(8, 7, 2, RED_M);
        t.r(7, 3, 8, 4, GREY_L);
    }
}

void door(const T& t, bool upper, bool open) {
    // The wall is laid first and shows on both sides of the door. !upper picks the matching half,
    // so the footing appears beside the lower part.
    wall(t, 1, !upper, 0);
    if (upper) {
        t.r(3, 4, 12, 15, WOOD_D);  // frame
        t.e(8, 6, 4, 3, WOOD_D);
        if (open) {
            // Frame and opening keep the same columns in both halves, 3 to 12 and 4 to 11, so the
            // two tiles meet without a step.
            t.r(4, 6, 11, 15, BLACK);
            t.e(8, 6, 3, 2, BLACK);
        } else {
            t.r(4, 6, 11, 15, WOOD_M);
            t.e(8, 6, 3, 2, WOOD_M);
            t.r(7, 4, 8, 15, WOOD_D);
            t.r(5, 7, 5, 15, WOOD_L);
        }
    } else {
        // Starts at row 0 with no lintel, because the door goes on in the tile above; it also
        // covers the footing in the doorway.
        t.r(3, 0, 12, 15, WOOD_D);
        if (open) {
            t.r(4, 0, 11, 15, BLACK);
            // The door leaf swung inward, seen edge-on at the left.
            t.r(4, 0, 5, 15, WOOD_M);
            // Starts at column 6, beside the leaf, and leaves the dark opening above it.
            t.r(6, 13, 11, 15, WOOD_D);
        } else {
            t.r(4, 0, 11, 15, WOOD_M);
            t.r(7, 0, 8, 15, WOOD_D);
            t.r(5, 0, 5, 15, WOOD_L);
            t.p(10, 6, GOLD_L);
            t.p(10, 7, GOLD_D);
        }
    }
}

// ---- interior -----------------------------------------------------------

void interior(BITMAP* b) {
    planks(at(b, tile::FLOOR), false, WOOD_D, WOOD_M, WOOD_L);
    {
        T t = at(b, tile::RUG);
        // Both sets of diagonals repeat every eight pixels, and 8 divides 16, so the diamonds
        // continue from one rug tile to the next.
        t.r(0, 0, 15, 15, RED_M);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if ((x + y) % 8 == 0 || (x - y + 16) % 8 == 0) t.p(x, y, GOLD_M);
    }
    {
        T t = at(b, tile::STONE_FLOOR);
        t.r(0, 0, 15, 15, STONE_M);
        t.r(0, 0, 15, 0, STONE_D);
        t.r(0, 8, 15, 8, STONE_D);
        t.r(0, 0, 0, 7, STONE_D);
        // The upper slabs part at column 0 and the lower ones at column 8, half a slab apart.
        t.r(8, 8, 8, 15, STONE_D);
        t.p(3, 3, STONE_L);
        t.p(12, 11, STONE_L);
    }
    {
        T t = at(b, tile::EXIT_MAT);
        // The boards stay visible around the mat as a border.
        planks(t, false, WOOD_D, WOOD_M, WOOD_L);
        t.r(2, 3, 13, 12, GREEN_D);
        t.r(3, 4, 12, 11, GREEN_M);
        t.l(7, 5, 7, 10, GOLD_M);  // an arrow pointing out, downward
        t.l(8, 5, 8, 10, GOLD_M);
        t.l(5, 8, 7, 10, GOLD_M);
        t.l(10, 8, 8, 10, GOLD_M);
    }
    // Fills the whole tile, so the shelf, window, fireplace and pots call it first and add their
    // parts on top.
    auto panel = [&](const T& t, bool top) {
        t.r(0, 0, 15, 15, WOOD_M);
        for (int x = 0; x < 16; x += 4) {
            t.r(x, 0, x, 15, WOOD_D);
            t.r(x + 1, 0, x + 1, 15, WOOD_L);
        }
        if (top) {
            t.r(0, 0, 15, 5, WOOD_D);
            t.r(0, 6, 15, 6, WOOD_L);
        } else {
            t.r(0, 13, 15, 15, WOOD_D);
        }
    };
    panel(at(b, tile::IN_WALL_TOP), true);
    panel(at(b, tile::IN_WALL), false);
    {
        T t = at(b, tile::IN_WALL_SHELF);
        panel(t, false);
        t.r(1, 6, 14, 7, WOOD_D);
        // The bottles end at row 5, just above the board at row 6, and their necks rise one pixel
        // higher.
        t.r(2, 2, 4, 5, RED_M);
        t.r(6, 3, 8, 5, BLUE_M);
        t.r(10, 2, 12, 5, GREEN_M);
        t.p(3, 1, GREY_L);
        t.p(7, 2, GREY_L);
        t.p(11, 1, GREY_L);
    }
    {
        T t = at(b, tile::IN_WALL_WINDOW);
        panel(t, false);
        t.r(3, 2, 12, 10, WOOD_D);
        t.r(4, 3, 11, 9, WATER_L);
        t.r(4, 3, 6, 5, WHITE);
        t.r(7, 3, 8, 9, WOOD_D);
    }
    {
        T t = at(b, tile::IN_SIDE_L);
        // Black stands for what lies outside the room. The wall's edge is a strip five pixels wide
        // on the side facing the room: columns 11 to 15 here, 0 to 4 in the right-hand tile.
        t.r(0, 0, 15, 15, BLACK);
        t.r(11, 0, 15, 15, WOOD_D);
        t.r(12, 0, 12, 15, WOOD_L);
    }
    {
        T t = at(b, tile::IN_SIDE_R);
        t.r(0, 0, 15, 15, BLACK);
        t.r(0, 0, 4, 15, WOOD_D);
        t.r(3, 0, 3, 15, WOOD_L);
    }
    {
        T t = at(b, tile::IN_FRONT);
        t.r(0, 0, 15, 15, BLACK);
        t.r(0, 0, 15, 4, WOOD_D);
        t.r(0, 0, 15, 0, WOOD_L);
    }
    {
        T t = at(b, tile::IN_CORNER_L);
        t.r(0, 0, 15, 15, BLACK);
        // A five by five block, where the side tile's columns 11 to 15 meet the front tile's rows
        // 0 to 4.
        t.r(11, 0, 15, 4, WOOD_D);
    }
    {
        T t = at(b, tile::IN_CORNER_R);
        t.r(0, 0, 15, 15, BLACK);
        t.r(0, 0, 4, 4, WOOD_D);
    }
    auto counter = [&](const T& t, int part) {
        // Starts at row 2 and leaves the two rows above untouched, as the counter is an object and
        // not a full tile. The middle part adds no end board, so it can be repeated.
        t.r(0, 2, 15, 15, WOOD_M);
        t.r(0, 2, 15, 5, WOOD_L);
        t.r(0, 6, 15, 6, WOOD_D);
        for (int x = 2; x < 16; x += 5) t.r(x, 8, x, 14, WOOD_D);
        if (part == 0) t.r(0, 2, 1, 15, WOOD_D);
        if (part == 2) t.r(14, 2, 15, 15, WOOD_D);
        t.outline_tile();
    };
    counter(at(b, tile::COUNTER_L), 0);
    counter(at(b, tile::COUNTER_M), 1);
    counter(at(b, tile::COUNTER_R), 2);
    {
        T t = at(b, tile::COUNTER_M);  // a potion on display
        // Added after the counter has been drawn and outlined; drawing the counter later would
        // cover the flask.
        t.r(7, 0, 8, 1, GREY_L);
        t.d(8, 3, 2, RED_M);
        t.p(7, 2, WHITE);
    }
    {
        T t = at(b, tile::TABLE);
        t.r(1, 3, 14, 9, WOOD_L);
        t.r(1, 10, 14, 11, WOOD_D);
        t.r(2, 12, 3, 15, WOOD_D);
        t.r(12, 12, 13, 15, WOOD_D);
        // A plate on the table top, in place before the outline is made.
        t.d(6, 6, 2, WHITE);
        t.outline_tile();
    }
    {
        T t = at(b, tile::CHAIR);
        t.r(4, 2, 11, 4, WOOD_M);
        t.r(4, 8, 11, 10, WOOD_L);
        t.r(4, 5, 5, 15, WOOD_D);
        t.r(10, 5, 11, 15, WOOD_D);
        t.outline_tile();
    }
    {
        T t = at(b, tile::BED_HEAD);
        t.r(1, 2, 14, 15, WOOD_D);
        // The sheet runs to the last row and the foot tile starts at row 0, so the two join into
        // one bed.
        t.r(2, 5, 13, 15, WHITE);
        t.r(3, 6, 12, 10, GREY_L);
        t.outline_tile();
    }
    {
        T t = at(b, tile::BED_FOOT);
        t.r(1, 0, 14, 13, BLUE_M);
        t.r(1, 0, 14, 1, WHITE);
        t.r(1, 11, 14, 13, BLUE_D);
        t.r(1, 14, 14, 15, WOOD_D);
        t.outline_tile();
    }
    {
        T t = at(b, tile::FIREPLACE);
        panel(t, false);
        t.r(1, 2, 14, 15, STONE_M);
        t.r(1, 2, 14, 3, STONE_L);
        t.r(4, 7, 11, 15, BLACK);
        // The fire goes over the black hearth, with the small bright disc on top of the red one.
        t.d(8, 13, 2, RED_M);
        t.d(8, 12, 1, GOLD_L);
    }
    {
        T t = at(b, tile::POT_SHELF);
        panel(t, false);
        t.r(0, 10, 15, 11, WOOD_D);
        // The pots are drawn after the board so that they overlap it.
        t.d(4, 7, 3, GREY_M);
        t.d(11, 8, 2, RED_D);
    }
}

// ---- the cellar (Dungeon.bmp only) --------------------------------------

constexpr uint32_t CELLAR_D = 0x1E1A28, CELLAR_M = 0x3A3446, CELLAR_L = 0x564E62;

// Flagstones of uneven sizes, worn at the joints.
void cellar_floor(const T& t, uint32_t seed, bool cracked) {
    t.r(0, 0, 15, 15, CELLAR_M);
    // Joints run along the top and left edges alone; the tiles to the right and below supply the
    // others, so no joint is doubled.
    t.r(0, 0, 15, 0, CELLAR_D);
    t.r(0, 0, 0, 15, CELLAR_D);
    // Between 5 and 8, so the joints derived from it stay inside the tile. Seeds 201, 202 and 203
    // give 6, 7 and 8, so the three floors are divided differently.
    int split = 5 + int(seed % 4);
    t.r(0, split, 15, split, CELLAR_D);
    // The upper and lower joints stand in different columns: with split 6 they are at 9 and 10,
    // with split 8 at 11 and 8.
    t.r(split + 3, 1, split + 3, split - 1, CELLAR_D);
    t.r(16 - split, split + 1, 16 - split, 15, CELLAR_D);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Runs after the joints, so a light speckle can land on one and make it look worn.
            uint32_t h = hash3(seed, x, y) % 29;
            if (h == 0) t.p(x, y, CELLAR_L);
            else if (h == 1) t.p(x, y, CELLAR_D);
        }
    t.p(2, 2, CELLAR_L);
    t.p(split + 5, split + 2, CELLAR_L);
    if (cracked) {
        // Three strokes share their end points and form one crack. It comes last so that no
        // speckle breaks it.
        t.l(3, 12, 7, 9, CELLAR_D);
        t.l(7, 9, 9, 10, CELLAR_D);
        t.l(9, 10, 12, 7, CELLAR_D);
    }
}

// The face of a cellar wall: big dark blocks, lit from above.
void cellar_wall(const T& t) {
    t.r(0, 0, 15, 15, CELLAR_D);
    for (int row = 0; row < 3; row++) {
        // Three courses of five rows start at 1, 6 and 11, each four rows of stone and one of dark
        // joint. That leaves row 15 for the shadow.
        int off = row % 2 ? 5 : 0, y0 = row * 5 + 1;
        for (int k = -1; k < 2; k++) {
            int x0 = k * 10 + off;
            int a = std::max(0, x0 + 1), z = std::min(15, x0 + 9);
            // With no shift, the block for k = -1 would end at column -1, left of the tile.
            // Clamping gives a = 0 and z = -1, an empty range that must not be drawn.
            if (a > z) continue;
            t.r(a, y0, z, y0 + 3, STONE_D);
            t.r(a, y0, z, y0, STONE_M);
        }
    }
    t.r(0, 15, 15, 15, BLACK);  // the shadow at the wall's foot
}

// A wall's top, seen from above: rough dark rock.
void cellar_top(const T& t) {
    // The seed is fixed, so this tile looks the same wherever it is used, with light and black
    // specks equally likely.
    t.r(0, 0, 15, 15, CELLAR_D);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint32_t h = hash3(131, x, y) % 13;
            if (h == 0) t.p(x, y, CELLAR_M);
            else if (h == 1) t.p(x, y, BLACK);
        }
}

void torch(const T& t) {
    // The wall fills the tile, so it has to come before the bracket and the flame.
    cellar_wall(t);
    t.r(7, 8, 8, 13, WOOD_M);
    t.r(6, 7, 9, 8, GREY_D);
    // The flame is built from the outside in, then gets two loose pixels near its tip.
    t.e(7, 4, 3, 4, ORANGE_M);
    t.e(7, 5, 2, 2, GOLD_L);
    t.p(7, 1, RED_M);
    t.p(8, 2, ORANGE_L);
}

void bones(const T& t) {
    // No ground is painted: the bones lie on a middle-layer tile, and the floor shows around them.
    t.l(3, 11, 10, 8, WALL_L);
    t.d(3, 11, 1, WALL_L);
    t.d(10, 8, 1, WALL_L);
    t.d(11, 12, 2, WALL_L);
    t.p(10, 12, BLACK);
    t.p(12, 12, BLACK);
    t.outline_tile();
}

// Declared here because both sheet builders below call it, while its body comes after them in the
// same unnamed namespace.
void draw_village(BITMAP* b);

}  // namespace

bool make_tileset(const std::string& out) {
    // 160 x 960 gives ten columns and sixty rows, the 600 tiles that at can address.
    BITMAP* b = new_sheet(160, 960);
    if (!b) return false;
    draw_village(b);
    bool ok = save_picture(b, out + "Tilesets/Village.bmp");
    destroy_bitmap(b);
    return ok;
}

// The cellar's sheet: the village's tiles and the cellar's own.
bool make_dungeon_tileset(const std::string& out) {
    BITMAP* b = new_sheet(160, 960);
    if (!b) return false;
    // Starting from the full village sheet keeps the shared tile numbers valid in both sheets. The
    // cellar tiles must follow, because the runes replace ones drawn here.
    draw_village(b);
    cellar_floor(at(b, tile::CELLAR_FLOOR), 201, false);
    cellar_floor(at(b, tile::CELLAR_FLOOR_CRACKED), 202, true);
    cellar_wall(at(b, tile::CELLAR_WALL));
    cellar_top(at(b, tile::CELLAR_TOP));
    torch(at(b, tile::CELLAR_TORCH));
    bones(at(b, tile::BONES));
    // Frames of a moving tile lie ten numbers apart, so each is directly below the one before.
    for (int f = 0; f < 4; f++) rune(at(b, tile::RUNE + 10 * f), f, true);
    bool ok = save_picture(b, out + "Tilesets/Dungeon.bmp");
    destroy_bitmap(b);
    return ok;
}

namespace {

void draw_village(BITMAP* b) {
    grass(at(b, tile::GRASS), 1);
    grass(at(b, tile::GRASS_TUFTS), 2);
    // The tufts follow the grass, which fills the tile.
    tuft(at(b, tile::GRASS_TUFTS), 4, 5);
    tuft(at(b, tile::GRASS_TUFTS), 11, 9);
    tuft(at(b, tile::GRASS_TUFTS), 6, 13);
    grass(at(b, tile::GRASS_YELLOW), 3);
    flower(at(b, tile::GRASS_YELLOW), 4, 4, GOLD_L);
    flower(at(b, tile::GRASS_YELLOW), 11, 7, WHITE);
    flower(at(b, tile::GRASS_YELLOW), 6, 12, GOLD_L);
    grass(at(b, tile::GRASS_RED), 4);
    flower(at(b, tile::GRASS_RED), 5, 6, RED_L);
    flower(at(b, tile::GRASS_RED), 12, 11, PURPLE_L);
    grass(at(b, tile::GRASS_DARK), 5, GRASS_D);
    grass(at(b, tile::GRASS_PEBBLES), 6);
    {
        T t = at(b, tile::GRASS_PEBBLES);
        t.p(4, 4, STONE_L); t.p(5, 4, STONE_M); t.p(11, 10, STONE_L);
        t.p(12, 10, STONE_M); t.p(7, 12, STONE_M);
    }
    grass(at(b, tile::TALL_GRASS), 7, GRASS_D);
    for (int k = 0; k < 6; k++) {
        T t = at(b, tile::TALL_GRASS);
        // The blades stand at x 1, 4, 7, 10, 13 and 1, with feet at y 6, 11, 7, 12, 8 and 13.
        // Their tips stay within 0 to 15, as they must: l does not cut off at the tile's edge.
        int x = 1 + k * 3 % 15, y = 6 + (k * 5) % 9;
        t.l(x, y, x - 1, y - 4, GRASS_L);
        t.l(x + 1, y, x + 2, y - 5, GRASS_M);
    }
    {
        T t = at(b, tile::SAND);
        t.r(0, 0, 15, 15, DIRT_L);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if (hash3(9, x, y) % 11 == 0) t.p(x, y, DIRT_M);
    }
    cobble(at(b, tile::COBBLE));
    at(b, tile::VOID).r(0, 0, 15, 15, BLACK);
    dirt(at(b, tile::DIRT), 77);
    {
        T t = at(b, tile::BRIDGE_H);
        // The boards lie across the way one walks, and the dark strips along both long sides are
        // painted over their ends.
        planks(t, true, WOOD_D, WOOD_M, WOOD_L);
        t.r(0, 0, 15, 1, WOOD_D);
        t.r(0, 14, 15, 15, WOOD_D);
    }
    {
        T t = at(b, tile::BRIDGE_V);
        planks(t, false, WOOD_D, WOOD_M, WOOD_L);
        t.r(0, 0, 1, 15, WOOD_D);
        t.r(14, 0, 15, 15, WOOD_D);
    }
    // The neighbour mask is added to the first path tile, so the sixteen shapes take consecutive
    // numbers in the order of their bits.
    for (int mask = 0; mask < 16; mask++) path(at(b, tile::PATH + mask), mask);

    // From here on, objects are drawn without ground, so the empty sheet colour stays around them.
    boulder(at(b, tile::BOULDER));
    small_rock(at(b, tile::ROCK));
    bush(at(b, tile::BUSH));
    fence(at(b, tile::FENCE_H), false);
    fence(at(b, tile::FENCE_V), true);
    sign_post(at(b, tile::SIGN));
    barrel(at(b, tile::BARREL));
    crate(at(b, tile::CRATE));
    flower_pot(at(b, tile::FLOWER_POT));
    stump(at(b, tile::STUMP));
    trunk(at(b, tile::TRUNK_L), true);
    trunk(at(b, tile::TRUNK_R), false);
    small_trunk(at(b, tile::TRUNK_SMALL));
    stone_wall(at(b, tile::STONE_WALL), false);
    stone_wall(at(b, tile::STONE_WALL_TOP), true);

    // The two halves of a door are separate tiles, and both need an open and a closed form.
    door(at(b, tile::DOOR_UPPER), true, false);
    door(at(b, tile::DOOR_UPPER_OPEN), true, true);
    door(at(b, tile::DOOR_LOWER), false, false);
    door(at(b, tile::DOOR_LOWER_OPEN), false, true);
    roof(at(b, tile::ROOF_L), 0, false, false);
    roof(at(b, tile::ROOF_M), 1, false, false);
    roof(at(b, tile::ROOF_R), 2, false, false);
    roof(at(b, tile::CHIMNEY), 1, false, true);
    roof(at(b, tile::EAVES_L), 0, true, false);
    roof(at(b, tile::EAVES_M), 1, true, false);
    roof(at(b, tile::EAVES_R), 2, true, false);
    wall(at(b, tile::WALL_UL), 0, false, 0);
    wall(at(b, tile::WALL_WINDOW), 1, false, 1);
    wall(at(b, tile::WALL_UR), 2, false, 0);
    wall(at(b, tile::WALL_U), 1, false, 0);
    wall(at(b, tile::WALL_LL), 0, true, 0);
    wall(at(b, tile::WALL_L), 1, true, 0);
    wall(at(b, tile::WALL_LR), 2, true, 0);
    wall(at(b, tile::WALL_SHOP_SIGN), 1, false, 2);
    interior(b);

    for (int f = 0; f < 4; f++) {
        // Side 0 is open water and 1 to 8 are the banks, numbered as in banks; the side is added
        // straight to the tile number.
        for (int side = 0; side <= 8; side++) {
            deep_tile(at(b, tile::DEEP + side + 10 * f), side, f);
            shallow_tile(at(b, tile::SHALLOW + side + 10 * f), side, f, false);
        }
        rune(at(b, tile::RUNE + 10 * f), f);
        // Side 0, so the reeds stand in open shallow water with no bank.
        shallow_tile(at(b, tile::REEDS + 10 * f), 0, f, true);
    }

    // Leaf canopies (top layer, drawn translucent): a 2 x 2 crown and a
    // small one; the four frames sway the highlights a pixel.
    for (int f = 0; f < 4; f++) {
        const int sway = f == 1 ? 1 : f == 3 ? -1 : 0;
        // The crown is painted on a sheet of its own because its discs cross the tile borders, and
        // because outlining it whole avoids treating the four quarters as separate shapes.
        BITMAP* crown = new_sheet(32, 32);
        disc(crown, 16 + sway, 17, 14, LEAF_D);
        disc(crown, 8 + sway, 19, 7, LEAF_D);
        disc(crown, 24 + sway, 19, 7, LEAF_D);
        disc(crown, 15 + sway, 14, 12, LEAF_M);
        disc(crown, 9 + sway, 17, 5, LEAF_M);
        disc(crown, 22 + sway, 16, 6, LEAF_M);
        for (int k = 0; k < 9; k++) {
            // Highlights move by one or two pixels while the leaves below move by one, so the
            // crown shimmers as well as sways.
            int x = 6 + int(hash3(91, k, 0) % 18) + sway * (k % 2 ? 1 : 2);
            int y = 5 + int(hash3(91, k, 1) % 14);
            disc(crown, x, y, 1, LEAF_L);
        }
        outline(crown, 0, 0, 32, 32);
        int base = tile::CANOPY_TL + 10 * f;
        // The quarters take four consecutive numbers in reading order. All four use the row of
        // base, so base must end in a digit from 0 to 6, or the later ones would wrap to the start
        // of that same row.
        blit(crown, b, 0, 0, 16 * (base % 10), 16 * (base / 10), 16, 16);
        blit(crown, b, 16, 0, 16 * ((base + 1) % 10), 16 * (base / 10), 16, 16);
        blit(crown, b, 0, 16, 16 * ((base + 2) % 10), 16 * (base / 10), 16, 16);
        blit(crown, b, 16, 16, 16 * ((base + 3) % 10), 16 * (base / 10), 16, 16);
        // A new crown is made for each frame, so this one is released once its quarters are
        // copied.
        destroy_bitmap(crown);

        T t = at(b, tile::CANOPY_SMALL + 10 * f);
        t.d(8 + sway, 8, 7, LEAF_D);
        t.d(7 + sway, 7, 5, LEAF_M);
        t.d(5 + sway, 5, 1, LEAF_L);
        // This highlight moves twice as far as the leaves, like half of those on the big crown.
        t.d(9 + sway * 2, 4, 1, LEAF_L);
        t.outline_tile();
    }
}

}  // namespace
