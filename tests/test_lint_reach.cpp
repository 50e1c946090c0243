// What lint finds by flooding the hero's reachable positions, and the flood
// checked against the game's own controls.
#include <allegro.h>

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "core/main_loop.h"
#include "entities/entity.h"
#include "platform/i_system.h"
#include "quest/lint.h"
#include "quest/lint_reach.h"
#include "support/fixture.h"
#include "world/map.h"
#include "world/map_file.h"
#include "quest/tmx.h"

namespace {

// A quest that starts on tile (2, 2) of Maps/Extra.map, a walled room.
class Reachability : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        // Names a start map that this method does not write. A test has to write Extra.map, or
        // choose another start, before it lints.
        write_start_file("Engine.prj", 2, 2, "Extra.map");
    }
};

// Column 10 is blocked in every row, which leaves no gap. The start at (2, 2) is west of it, and
// the cases put what must be out of reach at column 15.
TestMap walled() {
    TestMap m = clean_map();
    for (int y = 0; y < m.height; ++y) m.cell(10, y).attribute = 1;   // nothing east of column 9 is reached
    return m;
}

// Blocks every cell, including the one the hero is put on, so there is no first step in any
// direction.
TestMap all_blocked() {
    TestMap m = clean_map();
    for (TestCell& c : m.cells) c.attribute = 1;
    return m;
}

// One quest and the finding it must give. text is sought in the place and message joined by ": ",
// so it may span both. With found set to false the row demands that no such finding appears.
struct Case {
    const char* what;
    std::function<void()> make;
    LintSeverity severity;
    const char* file;
    const char* text;    // a piece of the finding's place and message
    bool found = true;
};

// The whole report, warnings included, for failure output: a row that misses its finding shows
// what was found instead.
std::string all(const std::vector<LintFinding>& found) { return lint_text(found); }

TEST_F(Reachability, EachKindIsFoundWithItsPlaceAndRemedy) {
    const Case cases[] = {
        {"a start that warps at once", [] {
             // The warp lies on the start tile itself, so it goes off before the player does
             // anything.
             TestMap m = clean_map();
             m.events.push_back({2, 2, Warp, 2, 2, 0, "Small.map", 0});
             write_map("Maps/Extra.map", m);
         }, LintError, "Engine.prj", "start tile (2, 2) on Maps/Extra.map sets off a warp at once"},
        {"a start boxed in", [] { write_map("Maps/Extra.map", all_blocked()); },
         LintError, "Engine.prj", "the hero cannot take a single step from it"},
        {"an arrival boxed in", [] {
             // The warp at (4, 2) is on the start's own row and within reach. The error belongs to
             // Extra.map, which sends the hero there, and not to Pen.map, where he gets stuck.
             TestMap m = clean_map();
             m.events.push_back({4, 2, Warp, 3, 3, 0, "Pen.map", 0});
             write_map("Maps/Extra.map", m);
             write_map("Maps/Pen.map", all_blocked());
         }, LintError, "Maps/Extra.map", "event 0 at cell (4, 2): warp arrival cell (3, 3) of Maps/Pen.map: the hero cannot take a single step"},
        {"a warp behind a wall", [] {
             TestMap m = walled();
             m.events.push_back({15, 5, Warp, 2, 2, 0, "Small.map", 0});
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "event 0 at cell (15, 5): warp: no reachable hero position sets it off"},
        {"a sign behind a wall", [] {
             TestMap m = walled();
             m.events.push_back({15, 5, Sign, 0, 0, 0, "Sign.txt", 0});
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "event 0 at cell (15, 5): sign: no reachable hero position"},
        {"a character behind a wall", [] {
             // Character positions are stored in half pixels: 15 * 32 = 480 is pixel 240, and 5 *
             // 32 = 160 is pixel 80, which is cell (15, 5) at 16 pixels a cell. The message gives
             // pixels.
             TestMap m = walled();
             m.npcs.push_back({15 * 32, 5 * 32, 0, "Hello.txt", 0});
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "character 0: at pixel (240, 80) no reachable hero position can talk to it"},
        {"a wanderer behind a wall says so", [] {
             // The same place, but the last value is now 1 and makes the character a wanderer. The
             // finding stays a warning and gains the remark that it may come within reach.
             TestMap m = walled();
             m.npcs.push_back({15 * 32, 5 * 32, 0, "Hello.txt", 1});
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "it wanders, so it may walk within reach"},
        {"a map nothing leads to", [] { write_map("Maps/Extra.map", clean_map()); },
         LintWarning, "Maps/Small.map", "no reachable position leads here"},
        {"a text nothing shows", [] { write_map("Maps/Extra.map", clean_map()); },
         LintWarning, "Texts/Sign.txt", "nothing reachable shows this text"},
        {"a store no shop sells from", [] { write_map("Maps/Extra.map", clean_map()); },
         LintWarning, "Store/Shop.sto", "no shop the hero can reach sells from this store"},
        {"two events on one cell", [] {
             // Both events are given cell (5, 5). The later one wins, so the error is reported on
             // event 0.
             TestMap m = clean_map();
             m.events.push_back({5, 5, Sign, 0, 0, 0, "Sign.txt", 0});
             m.events.push_back({5, 5, Shop, 0, 0, 0, "Shop.sto", 0});
             write_map("Maps/Extra.map", m);
         }, LintError, "Maps/Extra.map", "event 0 at cell (5, 5): event 1 lies on the same cell and replaces it"},
        {"a monster walled in", [] {
             // Blocks cells 8 to 12 both ways, pixels 128 to 207. The monster's position is in
             // whole pixels, unlike a character's, so (160, 160) is cell (10, 10), in the middle
             // of the block.
             TestMap m = clean_map();
             for (int y = 8; y <= 12; ++y)
                 for (int x = 8; x <= 12; ++x) m.cell(x, y).attribute = 1;
             m.monsters.push_back({160, 160, 0, 10, 0, 3, 0, 0, 0, 1});
             write_map("Maps/Extra.map", m);
         }, LintError, "Maps/Extra.map", "monster 0: at pixel (160, 160) it can never take a step: the cells around it are blocked"},
        {"a wanderer on another figure", [] {
             // Both characters stand at pixel (100, 100), which is 200 halved. The first wanders
             // and the second stands still, so the one reported is character 0.
             TestMap m = clean_map();
             m.npcs.push_back({200, 200, 0, "Hello.txt", 1});
             m.npcs.push_back({200, 200, 1, "Hello.txt", 0});
             write_map("Maps/Extra.map", m);
         }, LintError, "Maps/Extra.map", "character 0: at pixel (100, 100) it can never take a step: it overlaps another figure"},
        {"experience the game cuts", [] {
             // The low 16 bits of 70000 are 70000 - 65536 = 4464, the amount the message must
             // give.
             TestMap m = clean_map();
             m.monsters.push_back({160, 160, 0, 10, 0, 70000, 0, 0, 0, 1});
             write_map("Maps/Extra.map", m);
         }, LintError, "Maps/Extra.map", "monster 0: experience 70000 is more than the 65535 a kill can give: the game counts only its low 16 bits (4464)"},
        {"a UTF-8 letter in a text", [] { write_text_file("Texts/Sign.txt", "North: the\nold caf\xc3\xa9."); },
         LintWarning, "Texts/Sign.txt", "line 2 column 8: the UTF-8 character '\xc3\xa9' (bytes C3 A9) is not in the big font: the game shows 2 positions there, all blank"},
        {"a control byte in a text", [] { write_text_file("Texts/Sign.txt", "North\x01"); },
         LintWarning, "Texts/Sign.txt", "line 1 column 6: byte 0x01 (a control character) is not drawn by the big font"},
        {"a ground tile all magenta", [] {
             // The picture is the full 160 x 960, so its size gives no finding; what is wrong is
             // that it holds nothing but the mask colour.
             TestMap m = clean_map();
             m.tileset = "Blank.bmp";
             write_bmp("Tilesets/Blank.bmp", 160, 960, MAGENTA);
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "cell (0, 0) layer 0: tile 1 is all the mask colour in Tilesets/Blank.bmp: the game draws nothing there"},
        {"a character kind all magenta", [] {
             TestMap m = clean_map();
             m.charset = "Blank.bmp";
             m.npcs.push_back({200, 200, 0, "Hello.txt", 0});
             write_bmp("Charsets/Blank.bmp", 100, 160, MAGENTA);
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "character 0: kind 0 is all the mask colour in Charsets/Blank.bmp"},
        {"a monster kind all magenta", [] {
             TestMap m = clean_map();
             m.monsterset = "Blank.bmp";
             m.monsters.push_back({200, 200, 0, 10, 0, 3, 0, 0, 0, 1});
             write_bmp("Monstersets/Blank.bmp", 240, 600, MAGENTA);
             write_map("Maps/Extra.map", m);
         }, LintWarning, "Maps/Extra.map", "monster 0: kind 0 is all the mask colour in Monstersets/Blank.bmp"},
        {"a shop dearer than the starting gold", [] {
             // The cheapest entry costs 11, one more than the 10 gold at the start, so nothing can
             // be bought and the finding is an error.
             TestMap m = clean_map();
             m.events.push_back({5, 4, Shop, 0, 0, 0, "Shop.sto", 0});
             write_map("Maps/Extra.map", m);
             write_store_file("Store/Shop.sto", {{0, 11}, {1, 50}});
         }, LintError, "Store/Shop.sto", "nothing here costs 10 gold or less"},
        {"an item dearer than the starting gold", [] {
             // Here entry 0 costs exactly 10 and can be bought, so the shop is of use. The dearer
             // entry 1 brings just a warning.
             TestMap m = clean_map();
             m.events.push_back({5, 4, Shop, 0, 0, 0, "Shop.sto", 0});
             write_map("Maps/Extra.map", m);
             write_store_file("Store/Shop.sto", {{0, 10}, {1, 50}});
         }, LintWarning, "Store/Shop.sto", "entry 1: costs 50 but the hero never has more than the starting 10 gold"},
        {"with gold from kills any price can be saved up", [] {
             // The same prices as in the error case above, but now a monster can be killed for 2
             // gold, so the row demands that the error is absent.
             TestMap m = clean_map();
             m.events.push_back({5, 4, Shop, 0, 0, 0, "Shop.sto", 0});
             m.monsters.push_back({160, 160, 0, 10, 0, 3, 0, 0, 0, 1});
             write_map("Maps/Extra.map", m);
             write_store_file("Store/Shop.sto", {{0, 11}, {1, 50}});
             write_text_file("Quest.ini", "[monsters]\ngold = 2\n");
         }, LintError, "Store/Shop.sto", "nothing here costs", false},
    };
    for (const Case& c : cases) {
        TempDir quest;
        write_fixture_quest(".");
        // Repeats the start from SetUp, because each row has a new folder with a newly written
        // quest.
        write_start_file("Engine.prj", 2, 2, "Extra.map");
        c.make();
        const std::vector<LintFinding> found = lint_quest(".");
        // One matching finding is enough. Others are allowed, since these small quests also leave
        // maps, texts or stores unused.
        bool seen = false;
        for (const LintFinding& f : found)
            seen = seen || (f.severity == c.severity && f.file == c.file &&
                            (f.place + ": " + f.message).find(c.text) != std::string::npos);
        EXPECT_EQ(seen, c.found) << c.what << ":\n" << all(found);
    }
}

TEST_F(Reachability, TheFixtureQuestReachesEveryEventAndCharacter) {
    const std::vector<LintFinding> found = [] {
        // Replaces the start that SetUp chose, so the flood begins on the quest's own map at tile
        // (12, 9).
        write_start_file("Engine.prj", 12, 9, "Start.map");
        return lint_quest(".");
    }();
    for (const LintFinding& f : found) {
        // Searches the messages for the wording shared by the unreachable findings, so one event
        // or character out of reach fails the test and is printed.
        EXPECT_EQ(f.message.find("no reachable"), std::string::npos) << lint_text({f});
        EXPECT_EQ(f.message.find("never take a step"), std::string::npos) << lint_text({f});
    }
}

// Tiled sources: under the quest folder, or in a folder given beside it.
void write_tiled_source(const std::string& folder, const std::string& picture) {
    // The Tiled source is made from the game's own format: the clean map is written to a scratch
    // file, read back as a MapFile and turned into TMX text, so it describes the same map that the
    // quest holds.
    TestMap t = clean_map();
    write_map("tmp.map", t);
    std::vector<unsigned char> bytes;
    std::string err;
    MapFile m;
    // ASSERT works here because the helper returns void. A failure leaves the helper, not the test
    // that called it.
    ASSERT_TRUE(read_map_bytes("tmp.map", bytes));
    ASSERT_TRUE(read_game_map(bytes.data(), (long)bytes.size(), m, err)) << err;
    std::remove("tmp.map");
    std::string tmx;
    ASSERT_TRUE(map_to_tmx(m, "Tiles.tsx", tmx, err)) << err;
    write_text_file(folder + "/Extra.tmx", tmx);
    // The TMX names Tiles.tsx, and that file names the picture. Changing the picture here is what
    // makes Tiled show something other than the game.
    write_text_file(folder + "/Tiles.tsx", tmx_tileset_tsx("Tiles.bmp", picture));
}

TEST(TiledSources, ATilesetShowingAnotherPictureIsAWarning) {
    // The quest goes into the sub folder q, which leaves room for a source folder s beside it.
    TempDir dir;
    write_fixture_quest("q");
    write_start_file("q/Engine.prj", 2, 2, "Extra.map");
    write_map("q/Maps/Extra.map", clean_map());
    // sources is handed to lint_quest as the folder to search in addition to the quest; "" gives
    // none. The last two rows differ in this value alone, so they show that a folder outside the
    // quest is not searched unless it is named.
    struct Case { const char* folder; const char* picture; const char* sources; const char* file; bool found; };
    const Case cases[] = {
        {"q/tiled", "../Tilesets/Other.bmp", "", "tiled/Extra.tmx", true},
        {"q/tiled", "../Tilesets/Tiles.bmp", "", "tiled/Extra.tmx", false},
        {"s", "../q/Tilesets/Other.bmp", "s", "s/Extra.tmx", true},
        {"s", "../q/Tilesets/Other.bmp", "", "s/Extra.tmx", false},   // not looked for
    };
    for (const Case& c : cases) {
        write_tiled_source(c.folder, c.picture);
        bool seen = false;
        for (const LintFinding& f : lint_quest("q", c.sources))
            seen = seen || (f.file == c.file && f.place == "tileset" &&
                            f.message.find("names Tilesets/Tiles.bmp: what Tiled shows is not what the game draws") !=
                                std::string::npos);
        EXPECT_EQ(seen, c.found) << c.folder << " " << c.picture;
        // Removes the source map so that a later row meets only its own. Tiles.tsx may stay, as
        // the next write to that folder replaces it.
        std::remove((std::string(c.folder) + "/Extra.tmx").c_str());
    }
}

// The flood's positions against a walk through hero_control itself: every
// pass of arrows (one or two, walking or running) from every position met.
std::set<std::pair<int, int>> walk_with_the_controls(int sx, int sy) {
    // A breadth-first search in which the real hero_control makes each step. seen holds the
    // positions met, and queue holds those whose steps are still to be tried.
    const int keys[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_X};
    std::set<std::pair<int, int>> seen{{sx, sy}};
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    while (!queue.empty()) {
        // A copy, not a reference: pop_front() destroys the element on the next line, and x and y
        // are needed through all the passes below.
        auto [x, y] = queue.front();
        queue.pop_front();
        // Three vertical and three horizontal choices, each with and without KEY_X, make 18
        // combinations. The two without an arrow are skipped, which leaves 16 passes from each
        // position.
        for (int v : {0, (int)KEY_UP, (int)KEY_DOWN})
            for (int h : {0, (int)KEY_LEFT, (int)KEY_RIGHT})
                for (bool run : {false, true}) {
                    if (!v && !h) continue;
                    // Releases all five keys first, so that a key forced in the pass before is not
                    // still held in this one.
                    for (int k : keys) i_force_key(k, false);
                    if (v) i_force_key(v, true);
                    if (h) i_force_key(h, true);
                    if (run) i_force_key(KEY_X, true);
                    // hero_control moves the hero, so he is put back on the position under test
                    // before every pass.
                    hero().x = (uint16_t)x;
                    hero().y = (uint16_t)y;
                    hero_control();
                    // insert() reports true just the first time a position is met, so each one is
                    // queued once and the search ends when no step leads anywhere new.
                    if (seen.insert({hero().x, hero().y}).second) queue.push_back({hero().x, hero().y});
                }
    }
    // Leaves no key held down for the code that runs next.
    for (int k : keys) i_force_key(k, false);
    return seen;
}

TEST_F(Reachability, TheFloodMeetsExactlyThePositionsTheControlsReach) {
    std::vector<TestMap> maps;
    {   // Pillars and a room with a one-tile door, a figure that never moves in it.
        TestMap m = clean_map();
        // Blocks row 7 across the map except at column 13, so the lower part can be entered
        // through that one cell.
        for (int x = 0; x < 20; ++x) m.cell(x, 7).attribute = x == 13 ? 0 : 1;
        m.cell(4, 3).attribute = m.cell(6, 4).attribute = 2;
        // Written as 2 * 200 and 2 * 60 because characters use half pixels: this one stands at
        // pixel (200, 60). The monster below is placed at pixel (52, 180) directly.
        m.npcs.push_back({2 * 200, 2 * 60, 0, "Hello.txt", 0});
        m.monsters.push_back({52, 180, 0, 10, 0, 3, 0, 0, 0, 0});
        maps.push_back(m);
    }
    {   // An odd size, so the edges are off the 16-pixel grid for the box.
        TestMap m(7, 5);
        m.tileset = "Tiles.bmp";
        m.charset = "People.bmp";
        m.monsterset = "Beasts.bmp";
        // Blocks the middle column in rows 1 to 3, which leaves rows 0 and 4 as the ways from one
        // side to the other along the edges.
        m.cell(3, 1).attribute = m.cell(3, 2).attribute = m.cell(3, 3).attribute = 1;
        maps.push_back(m);
    }
    i_reset_virtual();
    for (size_t k = 0; k < maps.size(); ++k) {
        write_map("Maps/Extra.map", maps[k]);
        std::map<std::string, MapFile> files;
        std::string err;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(read_map_bytes("Maps/Extra.map", bytes));
        // Parses into the entry named as in the start file. The flood and the game below both use
        // this MapFile, so a difference in their results cannot come from reading the map twice.
        ASSERT_TRUE(read_game_map(bytes.data(), (long)bytes.size(), files["Extra.map"], err)) << err;
        const Reach reach = flood_quest(".", files);
        // Must hold before the lookup below, since at() throws if the flood has no entry for the
        // map.
        ASSERT_TRUE(reach.started);
        const std::set<std::pair<int, int>> flooded = reach.maps.at("Extra.map").positions;

        // Clears the figures of earlier work before the map is installed; cleared afterwards, the
        // figures of this map would be lost as obstacles.
        reset_entities();
        player_index = 0;
        install_map_record(files["Extra.map"]);
        set_menu(MenuWalking);
        // The start tile (2, 2) at 16 pixels a tile is pixel (32, 32), the same place the flood
        // starts from.
        const std::set<std::pair<int, int>> walked = walk_with_the_controls(32, 32);
        // The game state is global, so it is emptied before the next map, and before the checks
        // report.
        reset_entities();
        clear_world();
        // Two sets that hold little but the start would be equal as well. This makes sure the hero
        // could really walk about.
        EXPECT_GT(walked.size(), 20u) << "map " << k;
        // Equality works both ways: the flood may not claim a position that the controls cannot
        // reach, nor miss one that they can.
        EXPECT_EQ(flooded, walked) << "map " << k;
    }
}

}  // namespace
