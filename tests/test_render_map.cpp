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

// render-map and map render are one painter in two looks. Cell by cell: the
// game's look blends the top layer's tiles 560..569 and leaves a tile past
// its table black; Tiled's draws every tile opaque, from the sheet it is
// given, and draws nothing where that sheet has no such tile.
TEST(RenderMap, TheGamesLookAndTiledsDifferOnlyWhereTheyShould) {
    TempDir dir;
    write_fixture_quest(".");
    struct Case { int ground, top; bool blended; Rgb game, tiled, small; };
    const Case cases[] = {
        {7, 0, false, cell_rgb(7), cell_rgb(7), cell_rgb(7)},
        {7, 565, true, {}, cell_rgb(565), cell_rgb(7)},       // blended: neither tile's colour
        {45, 0, false, cell_rgb(45), cell_rgb(45), MAGENTA},  // past the small sheet's 40 tiles
        {700, 0, false, BLACK, MAGENTA, MAGENTA},             // past the game's 600
    };
    const int n = (int)(sizeof cases / sizeof cases[0]);
    TestMap m(uint8_t(n), 1);
    m.tileset = "Tiles.bmp";
    m.charset = "People.bmp";
    m.monsterset = "Beasts.bmp";
    for (int i = 0; i < n; ++i) {
        m.cell(i, 0).layer[0] = uint16_t(cases[i].ground);
        m.cell(i, 0).layer[2] = uint16_t(cases[i].top);
    }
    write_map("Maps/Looks.map", m);
    write_bmp("small.bmp", 160, 64, [](int x, int y) { return cell_rgb(y / 16 * 10 + x / 16); });
    ASSERT_EQ(run_tool("render-map --quest . --no-entities Looks.map game.bmp").status, 0);
    ASSERT_EQ(run_tool("map render Maps/Looks.map Tilesets/Tiles.bmp tiled.bmp").status, 0);
    ASSERT_EQ(run_tool("map render Maps/Looks.map small.bmp small-tiled.bmp").status, 0);
    set_color_depth(32);
    BITMAP* game = load_bmp("game.bmp", nullptr);
    BITMAP* tiled = load_bmp("tiled.bmp", nullptr);
    BITMAP* small = load_bmp("small-tiled.bmp", nullptr);
    set_color_depth(16);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(tiled, nullptr);
    ASSERT_NE(small, nullptr);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.ground) + "/" + std::to_string(c.top));
        const int x = 16 * i + 8;
        if (c.blended) {
            EXPECT_NE(rgb_at(game, x, 8), rgb_of(cell_rgb(c.top)));
            EXPECT_NE(rgb_at(game, x, 8), rgb_of(cell_rgb(c.ground)));
        } else {
            EXPECT_EQ(rgb_at(game, x, 8), rgb_of(c.game));
        }
        EXPECT_EQ(rgb_at(tiled, x, 8), rgb_of(c.tiled));
        EXPECT_EQ(rgb_at(small, x, 8), rgb_of(c.small));
    }
    destroy_bitmap(game);
    destroy_bitmap(tiled);
    destroy_bitmap(small);
}

}  // namespace
