// The title screen through the runner's --title: its choices, a Continue
// greyed without a saved game, and no title screen without --title or for
// a quest without a title.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

// Settings from the title screen: each change opens the display anew at
// once and is written to Engine.ini; a recording of it replays.
TEST_F(TitleScreen, SettingsApplyAtOnceAndAreWritten) {
    const struct {
        const char* what;
        const char* keys;   // inside the settings menu
        std::vector<uint8_t> ini;
        int shot_w;
    } cases[] = {
        {"Right: Double size, in a window", "1 RIGHT\n1\n", {1, 2, 0, 0, 0}, 640},
        {"Left twice: Smooth (2xSaI)", "1 LEFT\n1\n1 LEFT\n1\n", {2, 2, 0, 0, 0}, 640},
        {"full screen", "1 DOWN\n1\n1 Z\n1\n", {0, 0, 0, 0, 0}, 320},
        {"full screen skips Double size", "1 DOWN\n1\n1 RIGHT\n1\n1 UP\n1\n1 RIGHT\n1\n", {2, 0, 0, 0, 0}, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_settings_file("Engine.ini", 0, 2);
        // Down to Settings (Continue is greyed), the menu, Escape back, Up
        // to New game (over Continue), a few passes.
        write_text_file("script.txt", std::string("1 DOWN\n1\n1 Z\n1\n") + c.keys + "1 ESC\n1\n1 UP\n1\n1 Z\n5\n");
        ToolResult r = run_tool("run --quest . --script script.txt --title --shot end:end.bmp --record play.rec");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file_bytes("Engine.ini"), c.ini);
        BITMAP* end = load_bmp("end.bmp", nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->w, c.shot_w);
        destroy_bitmap(end);
        write_settings_file("Engine.ini", 0, 2);
        r = run_tool("run --quest . --replay play.rec");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("the final state matches"), std::string::npos) << r.out;
    }
}

// The same menu from the pause: S there, a change, Escape back into the
// pause, Enter resumes; the file is written and the recording replays.
TEST_F(TitleScreen, SettingsFromThePauseApplyAtOnce) {
    write_settings_file("Engine.ini", 0, 2);
    write_text_file("script.txt", "2\n1 ENTER\n1\n1 S\n1\n1 RIGHT\n1\n1 ESC\n1\n1 ENTER\n5\n");
    ToolResult r = run_tool("run --quest . --script script.txt --state state.json --shot end:end.bmp --record play.rec");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file_bytes("Engine.ini"), (std::vector<uint8_t>{1, 2, 0, 0, 0}));
    BITMAP* end = load_bmp("end.bmp", nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->w, 640);
    destroy_bitmap(end);
    EXPECT_EQ(read_state("state.json").value("pause", 0), 0) << "Enter resumed";
    write_settings_file("Engine.ini", 0, 2);
    r = run_tool("run --quest . --replay play.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the final state matches"), std::string::npos) << r.out;
}

}  // namespace
