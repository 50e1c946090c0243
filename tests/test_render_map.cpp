// engine-tool render-map on the fixture quest.
#include <allegro.h>
#include <loadpng.h>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/tool.h"

namespace {

int rgb_at(BITMAP* b, int x, int y) {
    int c = getpixel(b, x, y);
    int d = bitmap_color_depth(b);
    return makecol_depth(32, getr_depth(d, c), getg_depth(d, c), getb_depth(d, c));
}

int rgb_of(Rgb c) { return makecol_depth(32, c.r, c.g, c.b); }

TEST(RenderMap, DrawsTheWholeMapWithOrWithoutItsEntities) {
    TempDir dir;
    write_fixture_quest(".");
    TestMap m(25, 3);   // wider than the view: the picture is the map, not the view
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    for (TestCell& c : m.cells) c.layer[0] = 7;
    m.cell(24, 2).layer[0] = 9;
    m.npcs.push_back({2 * 32, 2 * 24, 0, "Hello.txt", 0});   // box at (32, 24)
    write_map("Maps/Wide.map", m);

    ASSERT_EQ(run_tool("render-map --quest . --no-entities Wide.map layers.png").status, 0);
    ASSERT_EQ(run_tool("render-map --quest . Wide.map all.bmp").status, 0);
    register_png_file_type();
    set_color_depth(32);   // read the pictures back without losing bits
    BITMAP* layers = load_bitmap("layers.png", nullptr);
    BITMAP* all = load_bmp("all.bmp", nullptr);
    set_color_depth(16);
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(layers->w, 400);
    EXPECT_EQ(layers->h, 48);
    EXPECT_EQ(rgb_at(layers, 8, 8), rgb_of(cell_rgb(7)));
    EXPECT_EQ(rgb_at(layers, 24 * 16 + 8, 40), rgb_of(cell_rgb(9)));
    // The character's sprite cell starts 7 left of and 30 above its box; its
    // middle shows the colour of its sheet cell, drawn over the ground.
    int cx = 32 - 7 + 12, cy = 24 - 30 + 20;
    EXPECT_EQ(rgb_at(layers, cx, cy), rgb_of(cell_rgb(7)));
    EXPECT_NE(rgb_at(all, cx, cy), rgb_of(cell_rgb(7)));
    destroy_bitmap(layers);
    destroy_bitmap(all);

    ToolResult missing = run_tool("render-map --quest . Nowhere.map x.png");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Nowhere.map"), std::string::npos) << missing.err;
    EXPECT_EQ(run_tool("render-map").status, 2);
}

}  // namespace
