#include "world/camera.h"

#include "base/state.h"
#include "world/map.h"

int view_x(uint16_t world_x) { return (int)world_x - (int)camera_x; }
int view_y(uint16_t world_y) { return (int)world_y - (int)camera_y; }

namespace {

uint16_t place_axis(int c, int tiles, int view_tiles) {
    if (c <= 0) return 0;
    int limit = (tiles - view_tiles) * 16;
    if (c > limit) return (uint16_t)(limit > 0 ? limit : 0);
    return (uint16_t)c;
}

}  // namespace

void place_camera(int tile_x, int tile_y) {
    camera_x = place_axis((tile_x - 10) * 16, map_width, 20);
    camera_y = place_axis((tile_y - 7) * 16, map_height, 15);
}
