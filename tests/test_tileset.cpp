// Tilesets: cutting 600 tiles and the animated tile offsets.
#include <allegro.h>

#include <gtest/gtest.h>

#include "base/state.h"
#include "core/timers.h"
#include "support/fixture.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/tileset.h"

namespace {

// Checks how load_tileset cuts a sheet into 16 by 16 sprites in tile_sprites, and how
// tile_anim_offset finds the extra tile offset for an animated map cell. The cutting tests write a
// bitmap, load it and read single pixels back. The animation tests instead fill map_cells, the
// camera and water_frame by hand and ask for offsets. All of that is global state, so the fixture
// resets the world both before and after a test body runs.
class Tileset : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { reset_world(); }
    void TearDown() override { reset_world(); }
};

TEST_F(Tileset, CutsSixHundredTilesRowByRow) {
    // 160 x 960 pixels is 10 columns by 60 rows of 16-pixel cells, exactly 600 tiles. Tile 37, for
    // example, starts at x 112, y 48.
    write_cell_sheet("Tilesets/Full.bmp", 160, 960, 16, 16);
    load_tileset("Full.bmp");
    for (int n = 0; n < TILE_COUNT; ++n) {
        // The ASSERT ends the test on a null sprite, because the lines below dereference the
        // pointer.
        ASSERT_NE(tile_sprites[n], nullptr) << n;
        EXPECT_EQ(tile_sprites[n]->w, 16);
        EXPECT_EQ(tile_sprites[n]->h, 16);
        // Tile n sits at (16 (n mod 10), 16 (n div 10)).
        EXPECT_EQ(sprite_pixel(tile_sprites[n], 0, 15), pixel_of(cell_rgb(n))) << n;
    }
}

TEST_F(Tileset, ASmallSheetStillGivesSixHundredTilesPaddedWithColourZero) {
    write_cell_sheet("Tilesets/Small.bmp", 40, 20, 16, 16);   // 3 columns, 2 rows, partly
    load_tileset("Small.bmp");
    for (int n = 0; n < TILE_COUNT; ++n) ASSERT_NE(tile_sprites[n], nullptr) << n;
    EXPECT_EQ(sprite_pixel(tile_sprites[0], 5, 5), pixel_of(cell_rgb(0)));
    // Tile 2 covers x 32..47: its left 8 columns come from the sheet.
    EXPECT_EQ(sprite_pixel(tile_sprites[2], 7, 0), pixel_of(cell_rgb(2)));
    // Tile 2 starts at x 32, so its column 8 is sheet x 40, the first one past the right edge.
    EXPECT_EQ(sprite_pixel(tile_sprites[2], 8, 0), 0);
    // Tile 12 covers y 16..31: only its top 4 rows are in the sheet.
    EXPECT_EQ(sprite_pixel(tile_sprites[12], 0, 3), pixel_of(cell_rgb(cell_index(40, 16, 16, 32, 16))));
    EXPECT_EQ(sprite_pixel(tile_sprites[12], 0, 4), 0);
    // Tile 3 would start at x 48, wholly to the right of the 40-pixel sheet, yet it must exist and
    // be blank.
    EXPECT_EQ(sprite_pixel(tile_sprites[3], 0, 0), 0);
    EXPECT_EQ(sprite_pixel(tile_sprites[599], 15, 15), 0);
}

TEST_F(Tileset, MagentaIsTransparentAndReloadingReplacesEveryTile) {
    // The left half of each tile is magenta and the right half is coloured by sheet row. Tile 30
    // is column 0 of row 3, hence cell_rgb(3) below.
    write_bmp("Tilesets/A.bmp", 160, 960, [](int x, int y) { return x % 16 < 8 ? MAGENTA : cell_rgb(y / 16); });
    write_bmp("Tilesets/B.bmp", 160, 960, Rgb{0, 248, 0});
    load_tileset("A.bmp");
    EXPECT_EQ(sprite_pixel(tile_sprites[30], 0, 0), -1);
    EXPECT_EQ(sprite_pixel(tile_sprites[30], 8, 0), pixel_of(cell_rgb(3)));
    load_tileset("B.bmp");
    for (int n : {0, 30, 599}) EXPECT_EQ(sprite_pixel(tile_sprites[n], 0, 0), pixel_of(Rgb{0, 248, 0})) << n;
    unload_tileset();
    for (int n = 0; n < TILE_COUNT; ++n) ASSERT_EQ(tile_sprites[n], nullptr) << n;
}

TEST_F(Tileset, AnimatedTilesStepThroughTheFourRowsBelowThem) {
    struct Case {
        uint16_t tile;
        bool animated;
    };
    // Each animated run of ten is tested at its ends and at the neighbours just outside it.
    const Case cases[] = {{160, true}, {165, true}, {169, true}, {159, false}, {170, false},
                          {360, true}, {369, true}, {359, false}, {370, false}, {560, true},
                          {569, true}, {570, false}, {0, false}, {599, false}};
    map_width = 20;
    map_height = 15;
    for (uint8_t layer = 0; layer < 3; ++layer) {
        for (const Case& c : cases) {
            map_cells[4][2].layer[layer] = c.tile;
            for (uint8_t f = 0; f < 4; ++f) {
                water_frame = f;
                // One frame moves a whole sheet row of ten tiles down, so tile 160 in frame 3
                // gives offset 30 and shows tile 190.
                EXPECT_EQ(tile_anim_offset(4, 2, layer), c.animated ? f * 10 : 0)
                    << "tile " << c.tile << " layer " << (int)layer << " frame " << (int)f;
            }
        }
    }
}

TEST_F(Tileset, Tile165ShowsFourFramesOneTimerStepApart) {
    map_cells[1][1].layer[0] = 165;
    map_cells[1][2].layer[0] = 170;
    water_frame = 0;
    // The fifth entry is 165 again: the fourth tick must wrap water_frame back to the first frame.
    const int expected[] = {165, 175, 185, 195, 165};
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(165 + tile_anim_offset(1, 1, 0), expected[step]) << step;
        EXPECT_EQ(170 + tile_anim_offset(1, 2, 0), 170) << step;
        on_water_tick();
    }
}

TEST_F(Tileset, TheCellIsFoundThroughTheCamera) {
    map_width = 100;
    map_height = 100;
    map_cells[7][9].layer[1] = 365;
    water_frame = 2;
    // The 7 spare pixels must not change the column: 87 / 16 is 5, so screen column 2 is map
    // column 7. Likewise screen row 6 is map row 9.
    camera_x = 5 * 16 + 7;   // first visible column 5
    camera_y = 3 * 16 + 15;  // first visible row 3
    EXPECT_EQ(tile_anim_offset(2, 6, 1), 20);
    EXPECT_EQ(tile_anim_offset(2, 6, 0), 0);
    EXPECT_EQ(tile_anim_offset(1, 6, 1), 0);
}

TEST_F(Tileset, CellsPastTheGridAndLayersPastTwoAreNotAnimated) {
    map_cells[254][254].layer[0] = 165;
    water_frame = 1;
    // With the camera at column and row 240, screen cell (14, 14) is map cell (254, 254), the last
    // one that still animates.
    camera_x = 240 * 16;
    camera_y = 240 * 16;
    EXPECT_EQ(tile_anim_offset(14, 14, 0), 10);
    EXPECT_EQ(tile_anim_offset(15, 14, 0), 0);    // column 255
    EXPECT_EQ(tile_anim_offset(14, 255, 0), 0);
    EXPECT_EQ(tile_anim_offset(14, 14, 3), 0);
}

TEST_F(Tileset, AMissingOrUnsafeTilesetEndsTheGameNamingTheFile) {
    // In this style the child process runs the test again from its start up to the death
    // statement, so the files written earlier are written there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_tileset("None.bmp"), ::testing::ExitedWithCode(1),
                "Cannot use file: \\./Tilesets/None\\.bmp is missing");
    write_text_file("Tilesets/Text.bmp", "not a picture");
    EXPECT_EXIT(load_tileset("Text.bmp"), ::testing::ExitedWithCode(1),
                "Cannot use file: \\./Tilesets/Text\\.bmp");
    // None.bmp does not exist either, so this message shows that the folder check comes before the
    // check for a missing file.
    EXPECT_EXIT(load_tileset("../Tilesets/None.bmp"), ::testing::ExitedWithCode(1), "outside its folder");
    // Writing a file inside sub makes sub a folder, which must be reported as missing just like an
    // absent file.
    write_text_file("Tilesets/sub/Note.txt", "a folder, not a picture");
    EXPECT_EXIT(load_tileset("sub"), ::testing::ExitedWithCode(1),
                "Cannot use file: \\./Tilesets/sub is missing");
}

}  // namespace
