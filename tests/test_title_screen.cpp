// The title screen through the runner's --title: its choices, a Continue
// greyed without a saved game, and no title screen without --title or for
// a quest without a title.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "support/tool.h"

namespace {

using nlohmann::json;

class TitleScreen : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest(".");
        write_text_file("Quest.ini", "[quest]\ntitle = The Test Quest\n");
    }
    json play(const std::string& script, const std::string& extra = " --title") {
        write_text_file("script.txt", script);
        ToolResult r = run_tool("run --quest . --script script.txt --state state.json" + extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_state("state.json");
    }
};

TEST_F(TitleScreen, ItsChoices) {
    const struct {
        const char* what;
        const char* script;
        int passes;   // the title's ticks are no passes of the game
    } cases[] = {
        {"New game is chosen first", "2\n1 Z\n10 RIGHT\n", 10},
        {"Enter confirms too", "2\n1 ENTER\n10 RIGHT\n", 10},
        {"Continue is greyed: two steps down is Quit", "1 DOWN\n1\n1 DOWN\n1\n1 Z\n10 RIGHT\n", 0},
        {"Up from New game wraps to Quit", "1 UP\n1\n1 Z\n10 RIGHT\n", 0},
        {"Escape quits", "1 ESC\n10 RIGHT\n", 0},
        {"nobody at the keys: the timeline's end quits", "10\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json s = play(c.script);
        EXPECT_EQ(s.at("pass").get<int>(), c.passes);
    }
}

TEST_F(TitleScreen, ContinueLoadsTheSavedGame) {
    json saved = play("8 RIGHT\n1 F5\n", "");
    const int x = saved.at("hero").at("x").get<int>();
    json fresh = play("2\n1 Z\n", " --title");
    json cont = play("1 DOWN\n1\n1 Z\n", " --title");
    EXPECT_NE(fresh.at("hero").at("x").get<int>(), x);
    EXPECT_EQ(cont.at("hero").at("x").get<int>(), x);
}

TEST_F(TitleScreen, OnlyWhenAskedForAndWhenTheQuestHasOne) {
    EXPECT_EQ(play("5 RIGHT\n", "").at("pass").get<int>(), 5) << "the runner starts at New game";
    std::remove("Quest.ini");
    EXPECT_EQ(play("5 RIGHT\n").at("pass").get<int>(), 5) << "no title, no title screen";
    write_bmp("Graphic/Title.bmp", 320, 240, Rgb{10, 20, 30});
    EXPECT_EQ(play("5 RIGHT\n").at("pass").get<int>(), 0) << "a title picture is enough";
}

TEST_F(TitleScreen, ARecordingOfItReplays) {
    write_text_file("script.txt", "1 DOWN\n1\n1 UP\n1\n1 Z\n10 RIGHT\n");
    ToolResult r = run_tool("run --quest . --script script.txt --title --record play.rec");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool("run --quest . --replay play.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the final state matches"), std::string::npos) << r.out;
}

}  // namespace
