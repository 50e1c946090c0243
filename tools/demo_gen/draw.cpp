/*
 * Turns 0xRRGGBB values into Allegro pixels and draws with them on sheets where magenta means
 * empty. Colours and new bitmaps both follow the colour depth in force at the call, so it must be
 * set before the first sheet and stay the same. An outline comes after a cell's shapes, since it
 * reads the drawn pixels back.
 */
#include <allegro.h>

#include "tools/demo_gen/draw.h"

#include <vector>

int col(uint32_t rgb) { return makecol(int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)); }

BITMAP* new_sheet(int w, int h) {
    BITMAP* b = create_bitmap(w, h);
    if (b) clear_to_color(b, col(pal::MAGENTA));
    return b;
}

bool is_clear(BITMAP* b, int x, int y) {
    if (x < 0 || y < 0 || x >= b->w || y >= b->h) return true;
    return getpixel(b, x, y) == col(pal::MAGENTA);
}

void outline(BITMAP* b, int x0, int y0, int w, int h, uint32_t rgb) {
    const int c = col(rgb);
    // Marks first, paints later: painting during the scan would make fresh edge pixels count as
    // drawn, and the edge would creep right and down.
    std::vector<char> mark(size_t(w) * size_t(h), 0);
    auto solid = [&](int x, int y) {
        // Only pixels of this rectangle count, so neighbouring cells of a
        // sheet never outline each other.
        if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return false;
        return !is_clear(b, x, y);
    };
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            if (is_clear(b, x, y) &&
                (solid(x - 1, y) || solid(x + 1, y) || solid(x, y - 1) || solid(x, y + 1)))
                mark[size_t(y - y0) * size_t(w) + size_t(x - x0)] = 1;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            if (mark[size_t(y - y0) * size_t(w) + size_t(x - x0)]) putpixel(b, x, y, c);
}

void px(BITMAP* b, int x, int y, uint32_t rgb) { putpixel(b, x, y, col(rgb)); }
void rect(BITMAP* b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    rectfill(b, x0, y0, x1, y1, col(rgb));
}
void disc(BITMAP* b, int cx, int cy, int r, uint32_t rgb) { circlefill(b, cx, cy, r, col(rgb)); }
void oval(BITMAP* b, int cx, int cy, int rx, int ry, uint32_t rgb) {
    ellipsefill(b, cx, cy, rx, ry, col(rgb));
}
void seg(BITMAP* b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    line(b, x0, y0, x1, y1, col(rgb));
}

bool save_picture(BITMAP* b, const std::string& path) {
    // A null bitmap gives false here without reaching Allegro.
    return b && save_bitmap(path.c_str(), b, nullptr) == 0;
}

uint32_t hash3(uint32_t seed, int x, int y) {
    // Unsigned arithmetic wraps, so negative coordinates work too; the shifts below carry high
    // bits down for callers that take a small remainder.
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
