// Camera placement and collision probes against the map's attribute bytes.
#include <allegro.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "entities/entity.h"
#include "support/fixture.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/map.h"

namespace {

// The tests write the global map size and, through place_camera, the global camera position. The
// world is reset before and after, so neither an earlier test's map nor this one's carries over.
class CameraPlacement : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
    void TearDown() override { reset_world(); }
};

TEST_F(CameraPlacement, CentresOnTheTileAsFarAsTheMapAllows) {
    struct Case {
        int map_w, map_h, tile_x, tile_y, cam_x, cam_y;
    };
    // On each axis the expected camera is tile * 16 minus 160 (x) or 112 (y), held between 0 and
    // the map's pixel size minus 320 or 240. On a 50 x 40 map tile 25, 20 gives 400 - 160 = 240
    // and 320 - 112 = 208, while tile 48 gives 608, cut to 800 - 320 = 480. On a map smaller than
    // that, down to 0 x 0, the upper limit is negative and 0 has to win.
    const Case cases[] = {
        {50, 40, 3, 3, 0, 0},       {50, 40, 25, 20, 240, 208}, {50, 40, 48, 38, 480, 400},
        {50, 40, 200, 200, 480, 400},
        {50, 40, 10, 7, 0, 0},      {255, 255, 10, 7, 0, 0},    {3, 2, 10, 7, 0, 0},
        {20, 15, 19, 14, 0, 0},     {20, 15, 200, 100, 0, 0},   {12, 9, 11, 8, 0, 0},
        {15, 40, 14, 20, 0, 208},   {15, 40, 14, 39, 0, 400},
        {40, 30, 12, 9, 32, 32},    {40, 30, 5, 3, 0, 0},       {40, 30, 39, 29, 320, 240},
        {21, 16, 11, 8, 16, 16},    {0, 0, 30, 30, 0, 0},
    };
    for (const Case& c : cases) {
        map_width = (uint8_t)c.map_w;
        map_height = (uint8_t)c.map_h;
        place_camera(c.tile_x, c.tile_y);
        EXPECT_EQ(camera_x, c.cam_x) << c.map_w << "x" << c.map_h << " tile " << c.tile_x << "," << c.tile_y;
        EXPECT_EQ(camera_y, c.cam_y) << c.map_w << "x" << c.map_h << " tile " << c.tile_x << "," << c.tile_y;
    }
}

TEST_F(CameraPlacement, AnUnclampedTileCornerLandsAtView160By112) {
    map_width = 100;
    map_height = 100;
    // The camera lands at 640 - 160 = 480 and 480 - 112 = 368, well below the limits of 1280 and
    // 1360, so no clamping hides an error in the offsets.
    place_camera(40, 30);
    EXPECT_EQ(view_x(40 * 16), 160);
    EXPECT_EQ(view_y(30 * 16), 112);
    EXPECT_EQ(view_x(0), -(int)camera_x);
    // The row just above the view has to come out as -1; an unsigned result would wrap to a large
    // positive number.
    EXPECT_LT(view_y(camera_y - 1), 0);
}

// One probe: the attribute cells to set, the box and its direction, and the answer expected.
struct ProbeCase {
    const char* what;
    std::vector<std::array<int, 3>> cells;   // x, y, attribute
    int x, y, w, h, dir;
    int move_class;                          // -1: map_passable
    bool passable;
    // The default map is 160 x 160 pixels; only the rows about the grid's far edge give a size of
    // their own.
    int map_w = 10, map_h = 10;
};

// Lies outside the movement classes used in the table, so it can pick the hero's function without
// shadowing a class.
const int HERO = -1;

// The probes lie 3 pixels past x + w or y + h, and 4 before x or y. A 12 wide box at x 20 facing
// right probes 20 + 12 + 3 = 35, column 2; at x 16 it probes 31, still column 1. Only the two
// corners are looked up, so a 40 wide box passes over a blocking cell lying between them. A
// direction past 3 probes nothing and passes, even for class 0.
std::vector<ProbeCase> probe_cases() {
    return {
        {"down inside the cell", {{1, 2, 1}}, 16, 16, 12, 8, Down, HERO, true},
        {"down into a blocking row", {{1, 2, 1}}, 16, 24, 12, 8, Down, HERO, false},
        // The Down probes sit 3 pixels below the box's bottom row: a 12 x 8
        // box at y 20 probes y 31 (row 1), at y 21 probes y 32 (row 2). At
        // x 24 only the first corner is over column 1, at x 8 only the second.
        {"down, first corner probes y 31", {{1, 2, 1}}, 24, 20, 12, 8, Down, HERO, true},
        {"down, first corner probes y 32", {{1, 2, 1}}, 24, 21, 12, 8, Down, HERO, false},
        {"down, second corner probes y 31", {{1, 2, 1}}, 8, 20, 12, 8, Down, HERO, true},
        {"down, second corner probes y 32", {{1, 2, 1}}, 8, 21, 12, 8, Down, HERO, false},
        {"down, first corner probes y 31, monster", {{1, 2, 1}}, 24, 20, 12, 8, Down, 1, true},
        {"down, first corner probes y 32, monster", {{1, 2, 1}}, 24, 21, 12, 8, Down, 1, false},
        {"down, second corner probes y 31, monster", {{1, 2, 1}}, 8, 20, 12, 8, Down, 1, true},
        {"down, second corner probes y 32, monster", {{1, 2, 1}}, 8, 21, 12, 8, Down, 1, false},
        {"right probes x 35", {{2, 1, 1}}, 20, 16, 12, 8, Right, HERO, false},
        {"right probes x 31", {{2, 1, 1}}, 16, 16, 12, 8, Right, HERO, true},
        {"left probes x 28", {{1, 1, 1}}, 32, 16, 12, 8, Left, HERO, false},
        {"left probes x 32", {{1, 1, 1}}, 36, 16, 12, 8, Left, HERO, true},
        {"up probes y 28", {{1, 1, 1}}, 16, 32, 12, 8, Up, HERO, false},
        {"up probes y 32", {{1, 1, 1}}, 16, 36, 12, 8, Up, HERO, true},
        {"second corner blocks", {{2, 2, 1}}, 24, 24, 12, 8, Down, HERO, false},
        {"a cell between the corners", {{1, 2, 1}}, 0, 24, 40, 8, Down, HERO, true},
        {"a cell under a corner", {{2, 2, 1}}, 0, 24, 40, 8, Down, HERO, false},
        {"negative x becomes 0", {{0, 1, 1}}, -2, 16, 12, 4, Left, HERO, false},
        {"negative x, monster form", {{0, 1, 1}}, -2, 16, 12, 4, Left, 1, false},
        {"negative y, monster form", {{1, 0, 1}}, 16, -2, 12, 4, Up, 1, false},
        {"any attribute blocks the hero", {{2, 1, 255}}, 20, 16, 12, 8, Right, HERO, false},
        {"direction past 3", {{1, 1, 9}, {0, 0, 9}}, 16, 16, 12, 8, 4, HERO, true},
        {"class 2 crosses attribute 1", {{2, 1, 1}}, 20, 16, 12, 8, Right, 2, true},
        {"class 3 is class 2", {{2, 1, 1}}, 20, 16, 12, 8, Right, 3, true},
        {"class 2 stops at attribute 2", {{2, 1, 2}}, 20, 16, 12, 8, Right, 2, false},
        {"class 1 stops at attribute 1", {{2, 1, 1}}, 20, 16, 12, 8, Right, 1, false},
        {"class 5 is class 1", {{2, 1, 1}}, 20, 16, 12, 8, Right, 5, false},
        {"class 1 on open ground", {}, 20, 16, 12, 8, Right, 1, true},
        {"class 0 never moves", {}, 20, 16, 12, 8, Right, 0, false},
        {"class 4 never moves", {}, 20, 16, 12, 8, Down, 4, false},
        {"class 0, direction past 3", {}, 20, 16, 12, 8, 7, 0, true},
        // Past the loaded map's right or bottom edge a probe answers open,
        // whatever an earlier map left in the cell there.
        {"past the right edge", {{10, 1, 2}}, 148, 16, 12, 8, Right, HERO, true},
        {"past the right edge, monster", {{10, 1, 2}}, 148, 16, 12, 8, Right, 1, true},
        {"past the bottom edge", {{1, 10, 2}}, 16, 152, 12, 8, Down, HERO, true},
        {"past the bottom edge, monster", {{1, 10, 2}}, 16, 152, 12, 8, Down, 2, true},
        {"right edge cell itself blocks", {{9, 1, 2}}, 136, 16, 12, 8, Right, HERO, false},
        {"past the grid's last column", {{254, 3, 2}}, 255 * 16 - 12, 48, 12, 8, Right, HERO, true, 255, 255},
        {"past the grid's last row", {{3, 254, 2}}, 48, 255 * 16 - 8, 12, 8, Down, 1, true, 255, 255},
        {"the grid's last column blocks", {{254, 3, 2}}, 254 * 16 - 12, 48, 12, 8, Right, HERO, false, 255, 255},
    };
}

TEST(MapCollision, ProbesTheTwoLeadingCornersOfTheBox) {
    reset_world();
    for (const ProbeCase& c : probe_cases()) {
        // The whole grid is cleared, not just the loaded map, because some rows set cells beyond
        // the map's edge and those would stay for later rows.
        for (auto& column : map_cells)
            for (MapCell& cell : column) cell.attribute = 0;
        map_width = (uint8_t)c.map_w;
        map_height = (uint8_t)c.map_h;
        for (const auto& b : c.cells) map_cells[b[0]][b[1]].attribute = (uint8_t)b[2];
        // x and y go in as signed ints so that the rows with -2 reach the probe as negative
        // positions; the narrowed arguments all fit a byte.
        const bool got = c.move_class == HERO
                             ? map_passable(c.x, c.y, (uint8_t)c.w, (uint8_t)c.h, (uint8_t)c.dir)
                             : map_passable_class(c.x, c.y, (uint8_t)c.w, (uint8_t)c.h, (uint8_t)c.dir,
                                                  (uint8_t)c.move_class);
        EXPECT_EQ(got, c.passable) << c.what;
    }
    // There is no fixture here, so the test itself has to put the world back.
    reset_world();
}

}  // namespace
