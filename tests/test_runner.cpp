// The headless runner end to end: engine-tool run on the fixture quest.
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/fixture.h"
#include "support/tool.h"

namespace {

ToolResult run_game(const std::string& args) { return run_tool("run " + args); }

class Runner : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
    std::string script(const std::string& text) {
        write_text_file("script.txt", text);
        return "--quest . --script script.txt";
    }
};

TEST_F(Runner, SameScriptGivesTheSameStateAndTraceEveryTime) {
    std::string s = script("# wander about\n8 RIGHT+X\n6 DOWN\n4 Z\n20 LEFT\n10 -\n");
    ToolResult a = run_game(s + " --state a.json --trace a.trace");
    ToolResult b = run_game(s + " --state b.json --trace b.trace");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(slurp("a.json"), slurp("b.json"));
    EXPECT_EQ(slurp("a.trace"), slurp("b.trace"));
    const nlohmann::json state = read_state("a.json");
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state.at("pass"), 48);
    EXPECT_EQ(state.at("map"), "Start.map");
    // One trace line per pass.
    const std::vector<nlohmann::json> trace = read_trace("a.trace");
    ASSERT_EQ(trace.size(), 48u);
    for (size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(trace[i].at("pass"), i + 1);
}

TEST_F(Runner, WithoutAScriptOnePassRuns) {
    ToolResult r = run_game("--quest . --state -");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json state = parse_state(r.out, "the state on standard output");
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state.at("pass"), 1);
    // The one-pass timeline is over at the second game tick.
    EXPECT_EQ(state.at("time"), 159090);
    // Start tile (12, 9) of a 40 x 30 map: hero (192, 144), camera (32, 32).
    EXPECT_EQ(state.at("camera_x"), 32);
    EXPECT_EQ(state.at("camera_y"), 32);
    EXPECT_EQ(state.at("hero").at("x"), 192);
    EXPECT_EQ(state.at("hero").at("y"), 144);
}

TEST_F(Runner, ShotsHaveTheOutputModesSize) {
    struct Case { int filter; int w, h; } cases[] = {{0, 320, 240}, {1, 640, 480}};
    for (const Case& c : cases) {
        ToolResult r = run_game(script("2 -\n") + " --filter " + std::to_string(c.filter) + " --shot 2:shot.bmp");
        ASSERT_EQ(r.status, 0) << r.err;
        BITMAP* b = load_bmp("shot.bmp", nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->w, c.w);
        EXPECT_EQ(b->h, c.h);
        destroy_bitmap(b);
    }
}

TEST_F(Runner, BadInputEndsWithAMessage) {
    struct Case { std::string args; int status; const char* message; } cases[] = {
        {"--bogus", 2, "unknown argument"},
        {"--shot nope", 2, "--shot takes PASS:FILE"},
        {"--depth 8", 2, "--depth takes"},
        {"--quest no-such-folder", 1, "cannot enter quest folder"},
        {"--quest . --script missing.txt", 1, "cannot read script"},
    };
    for (const Case& c : cases) {
        ToolResult r = run_game(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    write_text_file("bad.txt", "3 JUMP\n");
    ToolResult r = run_game("--quest . --script bad.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1: unknown key 'JUMP'"), std::string::npos) << r.err;
}

TEST_F(Runner, FatalStartProblemsGiveTheirAlertAndStatusOne) {
    std::remove("Engine.prj");
    ToolResult r = run_game("--quest .");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("File Engine.prj not found"), std::string::npos) << r.err;

    write_start_file("Engine.prj", 12, 9, "Start.map");
    std::remove("Monstersets/Beasts.bmp");
    r = run_game("--quest .");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot find file:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("as a monsterset"), std::string::npos) << r.err;
}

}  // namespace
