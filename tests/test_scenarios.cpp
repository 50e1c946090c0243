// Whole-game scenarios through engine-tool run: scripted keys, checked
// through the runner's state and trace.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "support/tool.h"
#include "world/map.h"

namespace {

// The fixture quest with a small map of our own as the start map: the hero
// starts at tile (5, 7), pixel (80, 112).
class Scenario : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        write_start_file("Engine.prj", 5, 7, "Start.map");
    }
    TestMap map(uint8_t w, uint8_t h) {
        TestMap m(w, h);
        m.tileset = "Tiles.bmp";
        m.charset = "People.bmp";
        m.monsterset = "Beasts.bmp";
        for (TestCell& c : m.cells) c.layer[0] = 1;
        return m;
    }
    ToolResult play(const std::string& script) {
        write_text_file("script.txt", script);
        return run_tool("run --quest . --script script.txt --state state.json --trace trace.jsonl");
    }
    std::string state() { return slurp("state.json"); }
    static bool has(const std::string& text, const std::string& what) {
        return text.find(what) != std::string::npos;
    }
};

TEST_F(Scenario, KillingAMonsterWorthTenReachesLevelTwo) {
    TestMap m = map(20, 15);
    // A monster that never moves just right of the hero; one hit of 8..12
    // takes its 8 hit points.
    m.monsters.push_back({96, 112, 0, 8, 0, 10, 0, 0, 0, 0});
    write_map("Maps/Start.map", m);
    ToolResult r = play("1 RIGHT\n1 Z\n40 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string s = state();
    EXPECT_TRUE(has(s, "\"level\":2,\"exp\":10,\"next_level_exp\":20")) << s;
    EXPECT_TRUE(has(s, "\"entity_count\":1,")) << s;
    std::string trace = slurp("trace.jsonl");
    EXPECT_TRUE(has(trace, "\"sheet\":\"skeleton\"")) << "no remains shown";
    EXPECT_TRUE(has(trace, "\"sheet\":\"banner\"")) << "no level banner shown";
    EXPECT_TRUE(has(trace, "\"state\":9,")) << "the monster was never struck";
}

TEST_F(Scenario, TalkReadBuyThenThroughADoorAndBack) {
    TestMap start = map(20, 15);
    // A character just left of the hero, touching its box.
    start.npcs.push_back({136, 224, 0, "Hello.txt", 0});
    start.events.push_back({8, 6, Sign, 0, 0, 0, "Sign.txt", 0});
    start.events.push_back({10, 6, Shop, 0, 0, 0, "Shop.sto", 0});
    start.events.push_back({13, 7, Door, 2, 2, 0, "Inside.map", 25});
    write_map("Maps/Start.map", start);
    TestMap inside = map(8, 6);
    inside.events.push_back({6, 2, Warp, 5, 10, 0, "Start.map", 0});
    write_map("Maps/Inside.map", inside);

    ToolResult r = play(
        "1 LEFT\n"       // turn towards the character (blocked)
        "1 Z\n6 -\n1 Z\n6 -\n"    // talk, confirm the page
        "12 RIGHT\n"     // x 80 -> 128: under the sign
        "1 Z\n6 -\n1 Z\n6 -\n"    // read it, confirm
        "8 RIGHT\n"      // x 160: under the shop
        "1 Z\n4 -\n2 Z\n4 -\n2 A\n4 -\n"   // enter, buy item 0 for 10 gold, leave
        "10 RIGHT\n"     // x 200: the box straddles the door's column: it opens
        "2 RIGHT\n"      // x 208: inside the opened door's cell: warp
        "6 -\n"
        "14 RIGHT\n"     // inside, x 32 -> 88: the warp back
        "6 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string s = state();
    EXPECT_TRUE(has(s, "\"map\":\"Start.map\"")) << s;
    EXPECT_TRUE(has(s, "\"hero\":{\"x\":80,\"y\":160,")) << s;
    EXPECT_TRUE(has(s, "\"gold\":0,\"items\":[[0,1]]")) << s;
    EXPECT_TRUE(has(s, "\"menu_state\":0,")) << s;
    std::string trace = slurp("trace.jsonl");
    EXPECT_TRUE(has(trace, "\"map\":\"Inside.map\"")) << "never went through the door";
    EXPECT_TRUE(has(trace, "\"menu_state\":3,")) << "the shop never opened";
    // Two passes held a text page on screen, each for its two 200 ms pauses
    // and the wait for Z: the talk and the sign.
    int long_passes = 0;
    long previous = -1;
    for (size_t at = trace.find("\"time\":"); at != std::string::npos; at = trace.find("\"time\":", at + 1)) {
        long t = std::stol(trace.substr(at + 7));
        if (previous >= 0 && t - previous >= 2 * 238600) ++long_passes;
        previous = t;
    }
    EXPECT_EQ(long_passes, 2);
    // The character turned to face the hero (Right).
    EXPECT_TRUE(has(trace, "\"kind\":1,\"x\":68,\"y\":112,\"dir\":3")) << "the character did not turn";
}

}  // namespace
