// Quitting: Escape, the close button and the pad's Start ask before
// unsaved progress is lost, and quit at once when nothing is unsaved. F2
// and F3 are the runner's always; the real game's only with ENGINE_DEBUG=1.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>

#include "core/main_loop.h"
#include "base/sizes.h"
#include "base/state.h"
#include "platform/i_system.h"
#include "render/render.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

using nlohmann::json;

class Quit : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { write_fixture_quest("."); }
    json play(const std::string& script, const std::string& extra = "") {
        write_text_file("script.txt", script);
        ToolResult r = run_tool("run --quest . --script script.txt --state state.json" + extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_state("state.json");
    }
};

// Each script walks right for 10 ticks (the hero moves 4 pixels a pass),
// then presses Escape; what follows answers the question or not.
TEST_F(Quit, TheQuestionsAnswers) {
    const struct {
        const char* what;
        const char* script;
        int passes;   // passes played before the game ended
    } cases[] = {
        {"Z answers yes: nothing more is played", "10 RIGHT\n1 ESC\n2\n1 Z\n20 RIGHT\n", 10},
        {"Enter answers yes too", "10 RIGHT\n1 ESC\n2\n1 ENTER\n20 RIGHT\n", 10},
        {"the pad's button 1 answers yes", "10 RIGHT\n1 ESC\n2\n1 PAD_B1\n20 RIGHT\n", 10},
        {"Escape answers no: the walk goes on", "10 RIGHT\n1 ESC\n2\n1 ESC\n20 RIGHT\n", 30},
        {"the pad's button 2 answers no", "10 RIGHT\n1 ESC\n2\n1 PAD_B2\n20 RIGHT\n", 30},
        {"saved just before: Escape quits at once", "10 RIGHT\n1 F5\n1 ESC\n20 RIGHT\n", 11},
        {"no question at all: the timeline's end quits", "10 RIGHT\n", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json s = play(c.script);
        EXPECT_EQ(s.at("pass").get<int>(), c.passes);
    }
}

// Start held for a second is Escape: the question opens once, and a no
// with Start still held does not ask again.
TEST_F(Quit, StartHeldAsksOnce) {
    json s = play("10 RIGHT\n20 PAD_START\n1 PAD_B2\n20 RIGHT+PAD_START\n");
    EXPECT_GE(s.at("pass").get<int>(), 30) << "the walk went on after the no";
}

// The question's box over the view, presented; the frame stays around it.
// Once answered the game's own frame is shown again (the runner's end shot
// is a frame of the game).
TEST_F(Quit, TheQuestionIsDrawnOverTheFrameAndTakenAwayAfter) {
    i_reset_virtual();
    ASSERT_TRUE(i_open_display(16, 0, VIEW_W, VIEW_H));
    BITMAP* kept = back_buffer;
    back_buffer = create_bitmap(352, 272);
    clear_to_color(back_buffer, makecol(0, 128, 0));
    const int ground = makecol(0, 128, 0);
    const char* lines[] = {"Quit?", "", "Z: yes"};
    draw_menu_box(lines, 3, -1);
    BITMAP* shown = i_present_target();
    int boxed = 0;
    for (int y = 0; y < VIEW_H; ++y)
        for (int x = 0; x < VIEW_W; ++x) boxed += getpixel(shown, x, y) != ground;
    EXPECT_GT(boxed, 2000) << "a box in the middle";
    EXPECT_EQ(getpixel(shown, 2, 2), ground) << "the frame stays around it";
    EXPECT_NE(getpixel(shown, VIEW_W / 2, VIEW_H / 2 - 10), ground);

    clear_to_color(back_buffer, ground);
    i_set_script({{2, {}, {}}, {1, {}, {}, {KEY_Z}}});
    passes_run = 1;
    EXPECT_TRUE(ask_quit());
    EXPECT_EQ(getpixel(i_present_target(), VIEW_W / 2, VIEW_H / 2), ground) << "the frame again";
    destroy_bitmap(back_buffer);
    back_buffer = kept;
    i_reset_virtual();
}

TEST_F(Quit, TheCloseButtonAsksAndEscapeAnswersNo) {
    i_reset_virtual();
    // A press made before the question (X, never taken by running) answers nothing.
    i_set_script({{1, {}, {}, {KEY_X}}, {30, {}, {}}});
    i_key_held(KEY_X);
    i_request_close();
    EXPECT_TRUE(ask_quit()) << "only the timeline's end answered";
    i_reset_virtual();
    i_set_script({{2, {}, {}}, {1, {}, {}, {KEY_ESC}}, {30, {}, {}}});
    i_request_close();
    EXPECT_FALSE(ask_quit()) << "the Escape tap said no";
    EXPECT_FALSE(i_take_close_request()) << "the question took the click";
    i_reset_virtual();
    i_set_script({{2, {}, {}}, {1, {}, {}, {KEY_Z}}, {30, {}, {}}});
    i_request_close();
    EXPECT_TRUE(ask_quit());
    EXPECT_LT(i_virtual_time(), 30 * bps_to_timer(15)) << "the Z tap said yes, not the timeline's end";
    i_reset_virtual();
}

}  // namespace
