// The pause through the runner: Enter or P stops the game over walking and
// the menus, Right and Left turn its pages, the same keys resume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/tool.h"

namespace {

class Pause : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
    std::vector<nlohmann::json> trace_of(const std::string& script) {
        write_text_file("script.txt", script);
        ToolResult r = run_tool("run --quest . --script script.txt --trace t.jsonl");
        EXPECT_EQ(r.status, 0) << r.err;
        return read_trace("t.jsonl");
    }
};

// What the game is, without the clock, the pass and the pause itself.
nlohmann::json world_of(nlohmann::json s) {
    for (const char* k : {"pass", "time", "pause"}) s.erase(k);
    return s;
}

int pause_of(const nlohmann::json& s) { return s.contains("pause") ? s.at("pause").get<int>() : 0; }

TEST_F(Pause, NothingMovesAgesOrRefillsWhileItLasts) {
    // A swing empties the weapon gauge and floats a number over the monster
    // two tiles right; the pause then holds both, with Right held (a page,
    // not a step) and the wandering characters and monsters about.
    std::vector<nlohmann::json> t = trace_of("2 RIGHT\n3 Z\n2 ENTER\n40 RIGHT+X\n2 P\n30 -\n");
    size_t first = 0, last = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (pause_of(t[i])) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(first, 0u);
    ASSERT_GT(last - first, 40u);
    EXPECT_EQ(pause_of(t[first]), 1) << "opens on the status page";
    EXPECT_EQ(pause_of(t[last]), 2) << "Right turned to the items";
    ASSERT_FALSE(t[first].at("floating_texts").empty());
    for (size_t i = first; i <= last; ++i) EXPECT_EQ(world_of(t[i]), world_of(t[first])) << "pass " << i + 1;
    // Resumed: the gauge fills again and the number rises on.
    const nlohmann::json& end = t.back();
    EXPECT_EQ(pause_of(end), 0);
    EXPECT_GT(end.at("hero").at("weapon_gauge").get<int>(), t[first].at("hero").at("weapon_gauge").get<int>());
    EXPECT_NE(world_of(t[last + 5]), world_of(t[last]));
}

TEST_F(Pause, EitherKeyOpensAndEitherResumes) {
    struct Case { const char* open; const char* close; } cases[] = {
        {"ENTER", "ENTER"}, {"P", "P"}, {"ENTER", "P"}, {"P*", "ENTER*"},
    };
    for (const Case& c : cases) {
        std::vector<nlohmann::json> t =
            trace_of(std::string("2 ") + c.open + "\n5 -\n2 " + c.close + "\n5 -\n");
        ASSERT_EQ(t.size(), 14u);
        EXPECT_EQ(pause_of(t[1]), 1) << c.open;
        EXPECT_EQ(pause_of(t[6]), 1) << c.open;
        EXPECT_EQ(pause_of(t[9]), 0) << c.close;
        EXPECT_EQ(pause_of(t[13]), 0) << c.close;
    }
}

TEST_F(Pause, ThePadsStartPressedBrieflyPausesAndHeldQuits) {
    // Start counts at its release, as a press of Enter.
    std::vector<nlohmann::json> t = trace_of("5 PAD_START\n5 -\n14 PAD_START\n5 -\n");
    ASSERT_EQ(t.size(), 29u);
    EXPECT_EQ(pause_of(t[3]), 0) << "still down";
    EXPECT_EQ(pause_of(t[6]), 1);
    EXPECT_EQ(pause_of(t[20]), 1);
    EXPECT_EQ(pause_of(t[26]), 0);
    // Held for a second it is Escape: the run ends there, unpaused.
    t = trace_of("20 PAD_START\n10 -\n");
    ASSERT_FALSE(t.empty());
    EXPECT_LT(t.size(), 20u);
    for (const nlohmann::json& s : t) EXPECT_EQ(pause_of(s), 0);
}

TEST_F(Pause, APausedPlayRecordsAndReplaysExactly) {
    write_text_file("script.txt", "3 RIGHT\n2 ENTER\n6 RIGHT\n2 P*\n8 LEFT\n");
    ToolResult r = run_tool("run --quest . --script script.txt --record play.rec --state a.json");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool("run --quest . --replay play.rec --state b.json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(world_of(read_state("a.json")), world_of(read_state("b.json")));
}

TEST_F(Pause, OpensOverAMenuAndLeavesItAsItWas) {
    std::vector<nlohmann::json> t = trace_of("3 A\n2 ENTER\n8 LEFT\n2 ENTER\n3 -\n");
    ASSERT_FALSE(t.empty());
    int paused_in_pointer = 0;
    for (const nlohmann::json& s : t)
        if (pause_of(s)) {
            EXPECT_EQ(pause_of(s), 1) << "Left on the status page stays there";
            paused_in_pointer += s.at("menu_state") == 1;
        }
    EXPECT_GT(paused_in_pointer, 8);
    EXPECT_EQ(pause_of(t.back()), 0);
    EXPECT_EQ(t.back().at("menu_state"), 1) << "the pointer is still open";
}

}  // namespace
