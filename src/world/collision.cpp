#include "world/collision.h"

#include "base/sizes.h"
#include "base/state.h"
#include "world/map.h"

namespace {

// A probe past the loaded map's right or bottom edge answers as open ground:
// the movers' own edge tests keep them inside, and cells an earlier map left
// beyond the edge must never matter. Probes left of or above the map have
// already been folded into column or row 0 by truncating division.
uint8_t probe(int px, int py) {
    int cx = px / TILE_SIZE;
    int cy = py / TILE_SIZE;
    if (cx < 0 || cy < 0 || cx >= map_width || cy >= map_height) return 0;
    return map_cells[cx][cy].attribute;
}

struct Probes { int x1, y1, x2, y2; };

bool probes_for(int x, int y, int w, int h, uint8_t dir, Probes& p) {
    switch (dir) {
    case 0: p = {x, y + h + 3, x + w - 1, y + h + 3}; return true;
    case 1: p = {x - 4, y, x - 4, y + h - 1}; return true;
    case 2: p = {x, y - 4, x + w - 1, y - 4}; return true;
    case 3: p = {x + w + 3, y, x + w + 3, y + h - 1}; return true;
    default: return false;
    }
}

}  // namespace

bool map_passable(int x, int y, uint8_t w, uint8_t h, uint8_t dir) {
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    Probes p;
    if (!probes_for(x, y, w, h, dir, p)) return true;
    if (probe(p.x1, p.y1) != 0) return false;
    if (probe(p.x2, p.y2) != 0) return false;
    return true;
}

bool map_passable_class(int x, int y, uint8_t w, uint8_t h, uint8_t dir, uint8_t move_class) {
    int level = (move_class & 2) ? 2 : (move_class & 1) ? 1 : 0;
    Probes p;
    if (!probes_for(x, y, w, h, dir, p)) return true;
    if (probe(p.x1, p.y1) >= level) return false;
    if (probe(p.x2, p.y2) >= level) return false;
    return true;
}
