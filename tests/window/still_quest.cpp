// still-quest DIR: the fixture quest with a start map whose first view never
// changes by itself (no monsters, no wandering character, no animated tile),
// so a screenshot of the real window can be taken at any moment and still
// equal the runner's first frame. With --changed-map, that map as edited
// (for the reload check). The ground tiles carry fine patterns
// (lines, checks, single pixels) so the scalers have edges to work on, and
// colours whose low bits a 16-bit mode must drop.
#include <allegro.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/i_system.h"
#include "support/fixture.h"

namespace {

// Low bits set on purpose: a 16-bit picture cannot hold these exactly.
constexpr Rgb PALETTE[] = {
    {0x6D, 0x9A, 0xC3}, {0x3B, 0x7E, 0x59}, {0xD7, 0xC5, 0x4F}, {0x21, 0x47, 0x93},
    {0xA3, 0x5E, 0x7D}, {0x4D, 0xB9, 0xE1}, {0x93, 0x83, 0x6B}, {0x2F, 0x2F, 0x45},
};
constexpr Rgb WALL_LIGHT{0x8E, 0x8A, 0x96};
constexpr Rgb WALL_DARK{0x55, 0x51, 0x5D};

Rgb pal(int i) { return PALETTE[i % 8]; }

// Tile n, local pixel (x, y) of 16 x 16.
Rgb tile_pixel(int n, int x, int y) {
    const Rgb a = pal(n), b = pal(n + 3);
    switch (n) {
    case 1: return x == y || x == 15 - y ? b : a;               // a cross of diagonals
    case 2: return ((x + y) & 1) ? b : a;                       // pixel checkerboard
    case 3: return (y % 4 == 0) ? b : a;                        // thin stripes
    case 4: return (x / 4 + y / 4) % 2 ? b : a;                 // big checks
    case 5: return (x == 7 && y == 7) || (x == 3 && y == 11) ? b : a;   // lone pixels
    case 6: {                                                   // a ring
        const int dx = 2 * x - 15, dy = 2 * y - 15, r = dx * dx + dy * dy;
        return r >= 100 && r <= 180 ? b : a;
    }
    case 7: return x < y ? b : a;                               // a diagonal edge
    case 8: return (x * 3 + y * 5) % 7 < 2 ? b : a;             // a slanted grain
    case 20: return (x % 8 == 0 || y % 8 == 0) ? WALL_DARK : WALL_LIGHT;
    case 30: return (x - 8) * (x - 8) + (y - 8) * (y - 8) <= 20 ? Rgb{0xE3, 0x2B, 0x3D} : MAGENTA;
    default: return a;
    }
}

TestMap still_map() {
    TestMap m(40, 30);
    m.tileset = "Still.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    m.music = "Theme.mid";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            TestCell& c = m.cell(x, y);
            c.layer[0] = (uint16_t)(1 + (x * 3 + y * 5) % 8);
            if (x == 0 || y == 0 || x == 39 || y == 29) {
                c.layer[0] = 20;
                c.attribute = 1;
            }
            // Masked flowers over the ground here and there.
            if ((x * 7 + y * 11) % 13 == 0) c.layer[1] = 30;
        }
    // One character that stands still (flags 0), left of and above the hero.
    m.npcs = {{2 * 96, 2 * 80, 2, "Hello.txt", 0}};
    return m;
}

// The start map as a maker might save it again: a block of wall tiles,
// without flowers, at columns 14..16, rows 13..14.
TestMap changed_map() {
    TestMap m = still_map();
    for (int y = 13; y <= 14; ++y)
        for (int x = 14; x <= 16; ++x) {
            m.cell(x, y).layer[0] = 20;
            m.cell(x, y).layer[1] = 0;
        }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--changed-map") {
        write_map(argv[2], changed_map());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: still-quest DIR | still-quest --changed-map FILE\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    i_init_virtual();
    set_color_depth(16);
    const std::string d = argv[1];
    write_fixture_quest(d);
    write_bmp(d + "/Tilesets/Still.bmp", 160, 960,
              [](int x, int y) { return tile_pixel((y / 16) * 10 + x / 16, x % 16, y % 16); });
    write_map(d + "/Maps/Start.map", still_map());
    return 0;
}
