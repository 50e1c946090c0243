/*
 * Turns world pixels into view pixels and keeps the camera inside the map on both axes.
 * place_camera sets camera_x and camera_y outright from a tile; follow_camera then shifts them
 * step by step, judging the hero's place through view_x and view_y before it changes them.
 */
#include "world/camera.h"

#include <algorithm>

#include "base/state.h"
#include "world/map.h"

int view_margin_x() { return map_width < VIEW_TILES_W ? (VIEW_TILES_W - map_width) * TILE_SIZE / 2 : 0; }
int view_margin_y() { return map_height < VIEW_TILES_H ? (VIEW_TILES_H - map_height) * TILE_SIZE / 2 : 0; }

int view_x(uint16_t world_x) { return (int)world_x - (int)camera_x + view_margin_x(); }
int view_y(uint16_t world_y) { return (int)world_y - (int)camera_y + view_margin_y(); }

namespace {

constexpr int SCROLL_LEFT_BELOW = 80;
constexpr int SCROLL_RIGHT_ABOVE = 240;
constexpr int SCROLL_UP_BELOW = 60;
constexpr int SCROLL_DOWN_ABOVE = 180;

// A map no larger than the view has a limit of 0 or less, so the camera stays at 0. With a limit
// of 160, -32 gives 0 and 200 gives 160.
uint16_t place_axis(int c, int tiles, int view_tiles) {
    if (c <= 0) return 0;
    int limit = (tiles - view_tiles) * TILE_SIZE;
    if (c > limit) return (uint16_t)(limit > 0 ? limit : 0);
    return (uint16_t)c;
}

}  // namespace

void place_camera(int tile_x, int tile_y) {
    camera_x = place_axis((tile_x - 10) * TILE_SIZE, map_width, VIEW_TILES_W);
    camera_y = place_axis((tile_y - 7) * TILE_SIZE, map_height, VIEW_TILES_H);
}

void follow_camera(int dx, int dy, uint16_t hero_x, uint16_t hero_y) {
    int limit_x = (map_width - VIEW_TILES_W) * TILE_SIZE;
    int limit_y = (map_height - VIEW_TILES_H) * TILE_SIZE;
    if (dy < 0) {
        // The sum is an int, so 2 with a step of -4 clamps to 0 instead of wrapping.
        if (camera_y > 0 && view_y(hero_y) < SCROLL_UP_BELOW)
            camera_y = (uint16_t)std::max(0, camera_y + dy);
    } else if (dy > 0) {
        if (camera_y < limit_y && view_y(hero_y) > SCROLL_DOWN_ABOVE)
            camera_y = (uint16_t)std::min(limit_y, camera_y + dy);
    } else if (dx < 0) {
        if (camera_x > 0 && view_x(hero_x) < SCROLL_LEFT_BELOW)
            camera_x = (uint16_t)std::max(0, camera_x + dx);
    } else if (dx > 0) {
        if (camera_x < limit_x && view_x(hero_x) > SCROLL_RIGHT_ABOVE)
            camera_x = (uint16_t)std::min(limit_x, camera_x + dx);
    }
}
