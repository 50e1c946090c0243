// A maker's game: files the game uses load again as they are saved, and a
// file that cannot be used leaves the play as it was.
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/reload.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "platform/i_system.h"
#include "support/fixture.h"
#include "support/tool.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

// Start.map of the fixture quest with its figures, the hero on (7, 9) with
// statistics of its own.
class Reload : public ::testing::Test {
protected:
    TempDir dir;
    TestMap start;
    void SetUp() override {
        i_reset_virtual();
        write_fixture_quest(".");
        reset_world();
        load_player_set("KestorSword.bmp");
        load_dialog_set("Default.bmp");
        load_magic_set("GemAttack.bmp");
        load_map(FIXTURE_START_MAP);
        hero().x = 7 * 16;
        hero().y = 9 * 16;
        hero().dir = Left;
        place_camera(7, 9);
        hero_stats()->hp = 123;
        hero_stats()->gold = 45;
        start = TestMap(12, 12);
        start.tileset = "Tiles.bmp";
        start.charset = "People.bmp";
        start.monsterset = "Beasts.bmp";
        for (TestCell& c : start.cells) c.layer[0] = 1;
    }
    void TearDown() override {
        reset_world();
        i_reset_virtual();
    }
    // Pokes `path` as saved and lets the game take the change.
    void saved(const std::string& path) {
        i_poke_changed_file(path);
        reload_changed_files();
    }
};

TEST_F(Reload, TheCurrentMapComesBackAsAWarpToTheHerosSpot) {
    start.cell(7, 9).layer[0] = 4;
    start.cell(3, 3).layer[1] = 9;
    start.monsters.push_back({48, 160, 1, 30, 0, 1, 0, 0, 0, 1});
    write_map("Maps/Start.map", start);
    saved("Maps/Start.map");

    EXPECT_EQ(map_width, 12);
    EXPECT_EQ(map_cells[7][9].layer[0], 4);
    EXPECT_EQ(map_cells[3][3].layer[1], 9);
    EXPECT_EQ(hero().x, 7 * 16);
    EXPECT_EQ(hero().y, 9 * 16);
    EXPECT_EQ(hero().dir, Left);
    EXPECT_EQ(hero_stats()->hp, 123);
    EXPECT_EQ(hero_stats()->gold, 45);
    // The figures are the file's: the fixture's two characters and three
    // monsters are gone, the one monster of the new file is there.
    ASSERT_EQ(entity_count, 2);
    int monsters = 0;
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].kind == Monster) {
            ++monsters;
            EXPECT_EQ(entities[i].x, 48);
        }
    EXPECT_EQ(monsters, 1);
    EXPECT_EQ(banner_count(), 0);
}

TEST_F(Reload, AFileThatCannotBeUsedKeepsTheOldOneAndSaysWhy) {
    struct Case {
        const char* what;
        const char* path;
        std::function<void()> write;
        const char* reason;   // part of the reason given
    };
    const Case cases[] = {
        {"a map cut short", "Maps/Start.map", [] { write_file("Maps/Start.map", {1, 2, 3}); }, "Maps/Start.map"},
        {"a map on a tileset that is missing", "Maps/Start.map",
         [this] {
             TestMap m = start;
             m.tileset = "Gone.bmp";
             write_map("Maps/Start.map", m);
         },
         "Gone.bmp"},
        {"a tileset of the wrong size", "Tilesets/Tiles.bmp", [] { write_bmp("Tilesets/Tiles.bmp", 160, 480, BLACK); },
         "a tileset is 160 x 960"},
        {"a sheet that is not a picture", "Charsets/People.bmp", [] { write_text_file("Charsets/People.bmp", "no"); },
         "Charsets/People.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const RLE_SPRITE* tile = tile_sprites[7];
        const int tile_pixel = sprite_pixel(tile, 8, 8);
        const int npc_pixel = sprite_pixel(npc_sprite(0, 0, 0), 12, 20);
        const int count = entity_count;
        c.write();
        std::string why;
        EXPECT_EQ(reload_file(c.path, why), ReloadFailed);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        saved(c.path);
        EXPECT_EQ(banner_count(), 1);
        EXPECT_EQ(map_width, 40);
        EXPECT_EQ(entity_count, count);
        EXPECT_EQ(std::string(tileset_name), "Tiles.bmp");
        EXPECT_EQ(sprite_pixel(tile_sprites[7], 8, 8), tile_pixel);
        EXPECT_EQ(sprite_pixel(npc_sprite(0, 0, 0), 12, 20), npc_pixel);
        EXPECT_EQ(hero().x, 7 * 16);
        TearDown();
    }
}

TEST_F(Reload, ASheetInUseLoadsAgainUnderItsOwnName) {
    struct Case {
        const char* path;
        std::function<int()> pixel;
    };
    const Case cases[] = {
        {"Tilesets/Tiles.bmp", [] { return sprite_pixel(tile_sprites[7], 8, 8); }},
        {"Charsets/People.bmp", [] { return sprite_pixel(npc_sprite(0, 0, 0), 12, 20); }},
        {"Monstersets/Beasts.bmp", [] { return sprite_pixel(monster_sprite(0, 0, 0), 30, 30); }},
        {"Playersets/KestorSword.bmp", [] { return sprite_pixel(player_sprite(0, 0), 40, 40); }},
        {"Dialogsets/Default.bmp", [] { return sprite_pixel(dialog_pieces[4], 8, 8); }},
        {"Magicsets/GemAttack.bmp", [] { return getpixel(magic_sheet, 30, 30); }},
    };
    const Rgb green{0, 200, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SetUp();
        ASSERT_NE(c.pixel(), pixel_of(green));
        BITMAP* old = load_bitmap(c.path, nullptr);
        ASSERT_TRUE(old);
        write_bmp(c.path, old->w, old->h, green);
        destroy_bitmap(old);
        saved(c.path);
        EXPECT_EQ(c.pixel(), pixel_of(green));
        EXPECT_EQ(banner_count(), 0);
        TearDown();
    }
}

TEST_F(Reload, FilesTheGameDoesNotHoldChangeNothing) {
    for (const char* path : {"Maps/Small.map", "Tilesets/Other.bmp", "Texts/Hello.txt", "Store/Shop.sto"}) {
        std::string why;
        EXPECT_EQ(reload_file(path, why), ReloadNotInUse) << path;
    }
}

}  // namespace

namespace {

// A play that reloads files could never be replayed: refused before any
// window opens.
TEST(WatchAndRecord, DoNotMix) {
    TempDir dir;
    write_fixture_quest(".");
    ToolResult r = run_command(std::string("env -u DISPLAY ENGINE_WATCH=1 ENGINE_RECORD=play.rec '") + ENGINE_GAME_PATH + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("engine: ENGINE_WATCH and ENGINE_RECORD do not mix"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(read_file_bytes("play.rec").empty());
}

// engine-tool watch, run in the background on the fixture quest: `saves`
// is a shell list of commands, each saving a .tmx into src/; the watch
// stops after as many saves, and a save waits for the one before.
ToolResult watch_while(const std::string& saves, int count) {
    const std::string tool = std::string("'") + ENGINE_TOOL_PATH + "'";
    const std::string script =
        "set -u\n"
        "timeout 20 " + tool + " watch . --sources src --stop-after " + std::to_string(count) +
        " >watch.out 2>watch.err & pid=$!\n"
        "seen() { n=0; until [ \"$(grep -c \"$1\" watch.out watch.err | awk -F: '{s+=$2} END {print s}')\" -ge \"$2\" ]; do\n"
        "  n=$((n+1)); [ $n -gt 400 ] && { echo \"no '$1' after $2\" >&2; return 1; }; sleep 0.05; done; }\n"
        "seen watching 1 || exit 3\n"
        "i=0\n"
        "while read -r save; do i=$((i+1)); eval \"$save\"; seen 'Maps/Start.map' $i || exit 3; done <<'SAVES'\n" +
        saves + "SAVES\n"
        "wait $pid\n";
    write_text_file("watch.sh", script);
    ToolResult r = run_command("sh watch.sh");
    r.out += slurp("watch.out");
    r.err += slurp("watch.err");
    return r;
}

class Watch : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        ASSERT_EQ(run_command("mkdir work src").status, 0);
        for (const char* args : {"map export-tmx Maps/Small.map work/Small.tmx", "map export-tmx Maps/Start.map work/Start.tmx",
                                 "map import-tmx work/Small.tmx small.map", "map import-tmx work/Start.tmx start.map"}) {
            ToolResult r = run_tool(args);
            ASSERT_EQ(r.status, 0) << args << ": " << r.err;
        }
        ASSERT_EQ(run_command("cp work/*.tsx work/*.bmp src/").status, 0);
        // A broken save: the document cut in the middle of a tag.
        std::string text = slurp("work/Start.tmx");
        write_text_file("work/Broken.tmx", text.substr(0, text.find("<layer") + 8));
    }
};

TEST_F(Watch, ASavedTmxBecomesItsMapAndABrokenOneLeavesTheLastGoodMap) {
    // Start.map turns into Small's map and then stays through a broken save.
    ToolResult r = watch_while("cp work/Small.tmx src/Start.tmx\ncp work/Broken.tmx src/Start.tmx\n", 2);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read_file_bytes("Maps/Start.map"), read_file_bytes("small.map")) << r.out << r.err;
    EXPECT_NE(r.out.find("src/Start.tmx -> ./Maps/Start.map"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("src/Start.tmx: line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("./Maps/Start.map kept as it was"), std::string::npos) << r.err;

    // A good save after the broken one gets through.
    r = watch_while("cp work/Start.tmx src/Start.tmx\n", 1);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_bytes("Maps/Start.map"), read_file_bytes("start.map"));
}

}  // namespace
