// Whole-game scenarios through engine-tool run: scripted keys, checked
// through the runner's state and trace.
#include <allegro.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entities/entity.h"
#include "support/fixture.h"
#include "support/tool.h"
#include "world/map.h"

namespace {

using nlohmann::json;

// True when some pass of the trace satisfies `test`.
bool any_pass(const std::vector<json>& trace, const std::function<bool(const json&)>& test) {
    for (const json& pass : trace)
        if (pass.is_object() && test(pass)) return true;
    return false;
}

bool shows_sheet(const json& pass, const char* sheet) {
    for (const json& f : pass.at("floating_texts"))
        if (f.at("sheet") == sheet) return true;
    return false;
}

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
};

TEST_F(Scenario, KillingAMonsterWorthTenReachesLevelTwo) {
    TestMap m = map(20, 15);
    // A monster that never moves just right of the hero; one hit of 8..12
    // takes its 8 hit points.
    m.monsters.push_back({96, 112, 0, 8, 0, 10, 0, 0, 0, 0});
    write_map("Maps/Start.map", m);
    ToolResult r = play("1 RIGHT\n1 Z\n40 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = read_state("state.json");
    ASSERT_TRUE(s.is_object());
    const json& hero = s.at("hero");
    EXPECT_EQ(hero.at("level"), 2) << hero;
    EXPECT_EQ(hero.at("exp"), 10) << hero;
    EXPECT_EQ(hero.at("next_level_exp"), 20) << hero;
    EXPECT_EQ(s.at("entity_count"), 1) << s;
    const std::vector<json> trace = read_trace("trace.jsonl");
    EXPECT_TRUE(any_pass(trace, [](const json& p) { return shows_sheet(p, "skeleton"); })) << "no remains shown";
    EXPECT_TRUE(any_pass(trace, [](const json& p) { return shows_sheet(p, "banner"); })) << "no level banner shown";
    EXPECT_TRUE(any_pass(trace, [](const json& p) {
        for (const json& e : p.at("entities"))
            if (e.at("kind") == Monster && e.at("state") == Struck) return true;
        return false;
    })) << "the monster was never struck";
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
    const json s = read_state("state.json");
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s.at("map"), "Start.map");
    const json& hero = s.at("hero");
    EXPECT_EQ(hero.at("x"), 80) << hero;
    EXPECT_EQ(hero.at("y"), 160) << hero;
    EXPECT_EQ(hero.at("gold"), 0) << hero;
    EXPECT_EQ(hero.at("items"), json::parse("[[0, 1]]")) << hero;
    EXPECT_EQ(s.at("menu_state"), 0);
    const std::vector<json> trace = read_trace("trace.jsonl");
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(any_pass(trace, [](const json& p) { return p.at("map") == "Inside.map"; }))
        << "never went through the door";
    EXPECT_TRUE(any_pass(trace, [](const json& p) { return p.at("menu_state") == 3; })) << "the shop never opened";
    // Two passes held a text page on screen, each for its two 200 ms pauses
    // and the wait for Z: the talk and the sign.
    int long_passes = 0;
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i].at("time").get<long>() - trace[i - 1].at("time").get<long>() >= 2 * 238600) ++long_passes;
    EXPECT_EQ(long_passes, 2);
    // The character turned to face the hero (Right).
    EXPECT_TRUE(any_pass(trace, [](const json& p) {
        for (const json& e : p.at("entities"))
            if (e.at("kind") == Character && e.at("x") == 68 && e.at("y") == 112 && e.at("dir") == Right)
                return true;
        return false;
    })) << "the character did not turn";
}

// A key held over several passes acts once: the held press that opened a
// menu or a text neither acts in it nor closes and reopens it.
struct HeldCase {
    const char* what;
    const char* script;
    int gold;               // in the final state
    int items;              // kinds carried at the end
    int menu_state;         // at the end
    int text_passes;        // passes that held a text page on screen
    bool swings;            // the hero ever swung
};

class HeldKeys : public Scenario, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldKeys, ActOncePerPress) {
    const HeldCase& c = GetParam();
    TestMap m = map(20, 15);
    // The hero at (80, 112) stands right under the shop, a sign two cells
    // right; a monster that never moves far off.
    m.events.push_back({5, 6, Shop, 0, 0, 0, "Shop.sto", 0});
    m.events.push_back({7, 6, Sign, 0, 0, 0, "Sign.txt", 0});
    m.monsters.push_back({240, 200, 0, 40, 0, 10, 0, 0, 0, 0});
    write_map("Maps/Start.map", m);
    ToolResult r = play(c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = read_state("state.json");
    ASSERT_TRUE(s.is_object());
    const json& hero = s.at("hero");
    EXPECT_EQ(hero.at("gold"), c.gold) << hero;
    EXPECT_EQ(hero.at("items").size(), (size_t)c.items) << hero;
    EXPECT_EQ(s.at("menu_state"), c.menu_state) << s;
    const std::vector<json> trace = read_trace("trace.jsonl");
    // A text page holds its pass for two 200 ms pauses and the wait for Z.
    int text_passes = 0;
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i].at("time").get<long>() - trace[i - 1].at("time").get<long>() >= 2 * 238600) ++text_passes;
    EXPECT_EQ(text_passes, c.text_passes);
    EXPECT_EQ(any_pass(trace, [](const json& p) { return p.at("hero").at("state") == Attack; }), c.swings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKeys,
    ::testing::Values(
        HeldCase{"z_held_at_the_shop_opens_it_and_buys_nothing", "6 Z\n4 -\n", 10, 0, 3, 0, false},
        HeldCase{"z_pressed_again_in_the_shop_buys_one", "6 Z\n1 -\n6 Z\n4 -\n", 0, 1, 3, 0, false},
        HeldCase{"s_held_leaves_the_inventory_open", "1 Z\n4 -\n2 Z\n4 -\n2 A\n4 -\n4 S\n4 -\n", 0, 1,
                 2, 0, false},
        HeldCase{"z_held_on_the_last_page_does_not_reopen_it", "8 RIGHT\n1 Z\n4 -\n12 Z\n6 -\n", 10, 0, 0, 1,
                 false},
        HeldCase{"z_held_after_a_cast_does_not_swing", "1 A\n2 -\n12 Z\n40 Z\n", 10, 0, 0, 0, false},
        HeldCase{"z_held_in_the_open_swings_again_when_the_gauge_is_full", "2 LEFT\n40 Z\n", 10, 0, 0, 0,
                 true},
        // The cast empties the magic gauge; A pressed at once and held on
        // opens the pointer when the gauge is full again, and stays open.
        HeldCase{"a_held_while_the_magic_gauge_refills_opens_the_pointer", "1 A\n2 -\n1 Z\n2 -\n45 A\n", 10,
                 0, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

// The hero under a shop whose entries all cost 1 gold: each press of Z in
// it buys one potion.
class Presses : public Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        TestMap m = map(20, 15);
        m.events.push_back({5, 6, Shop, 0, 0, 0, "Shop.sto", 0});
        write_map("Maps/Start.map", m);
        std::vector<std::pair<int32_t, int32_t>> entries;
        for (int i = 0; i < 15; ++i) entries.push_back({0, 1});
        write_store_file("Store/Shop.sto", entries);
    }
};

// Taps (a key down and up before anyone looks) are presses: one each, taken
// where the game next looks, inside a menu's pause or not.
struct TapCase {
    const char* what;
    const char* script;
    int gold;            // of 10, one for each potion bought
    int potions_left;    // carried at the end
    int menu_state;
};

class Taps : public Presses, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Taps, EveryTapIsOnePress) {
    const TapCase& c = GetParam();
    ToolResult r = play(c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = read_state("state.json");
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s.at("hero").at("gold"), c.gold) << s.at("hero");
    const json& items = s.at("hero").at("items");
    EXPECT_EQ(items.empty() ? 0 : items.at(0).at(1).get<int>(), c.potions_left) << items;
    EXPECT_EQ(s.at("menu_state"), c.menu_state);
}

// A shop pass lasts two ticks (75 ms of pause): a key held for a tick
// inside the pause was never seen held.
INSTANTIATE_TEST_SUITE_P(
    Cases, Taps,
    ::testing::Values(
        TapCase{"a_tap_opens_the_shop", "1 Z*\n4 -\n", 10, 0, MenuShop},
        TapCase{"each_tap_buys_one", "1 Z*\n4 -\n1 Z*\n3 -\n1 Z*\n3 -\n", 8, 2, MenuShop},
        TapCase{"taps_on_every_tick_each_buy_one", "1 Z*\n4 -\n1 Z*\n1 Z*\n1 Z*\n1 Z*\n10 -\n", 6, 4,
                MenuShop},
        TapCase{"one_tick_holds_inside_the_pauses_each_buy_one", "1 Z*\n4 -\n1 Z\n1 -\n1 Z\n1 -\n1 Z\n10 -\n",
                7, 3, MenuShop},
        TapCase{"two_taps_in_one_tick_buy_two", "1 Z*\n4 -\n1 Z*+Z*\n6 -\n", 8, 2, MenuShop},
        // Out of the shop (A), into the inventory (S), two potions drunk.
        TapCase{"taps_use_items_in_the_inventory",
                "1 Z*\n4 -\n1 Z*\n1 Z*\n1 Z*\n6 -\n1 A*\n4 -\n1 S*\n4 -\n1 Z*\n1 Z*\n10 -\n", 7, 1,
                MenuInventory}),
    [](const auto& info) { return std::string(info.param.what); });

// A cursor steps on the press, then, held on, again once it has been held
// a third of a second, and on every pass after (a shop pass is two ticks).
struct RepeatCase {
    const char* hold;    // the ticks Right is held, as a script step
    int cursor;          // where it ends, from 0
};

class CursorRepeat : public Presses, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(CursorRepeat, StepsOnThePressThenRepeatsAfterTheDelay) {
    // The shop opens on the tap; its first pass looks at tick 2.
    ToolResult r = play(std::string("1 Z*\n1 -\n") + GetParam().hold + " RIGHT\n6 -\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const json s = read_state("state.json");
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s.at("menu_state"), MenuShop);
    EXPECT_EQ(s.at("menu_cursor"), GetParam().cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorRepeat,
    ::testing::Values(RepeatCase{"1", 1}, RepeatCase{"2", 1}, RepeatCase{"3", 1}, RepeatCase{"6", 1},
                      RepeatCase{"7", 2}, RepeatCase{"8", 2}, RepeatCase{"9", 3}, RepeatCase{"12", 4},
                      RepeatCase{"20", 8}),
    [](const auto& info) { return std::string("held_") + info.param.hold + "_ticks"; });

}  // namespace
