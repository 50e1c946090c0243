// The window's close button, clicked through the platform seam: it closes
// the setup dialog the way Escape does and is gone afterwards; during a
// text page it ends the page and then the game, never a later wait.
#include <allegro.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/state.h"
#include "core/config.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "entities/talk.h"
#include "render/render.h"
#include "support/fixture.h"

namespace {

class CloseButton : public ::testing::Test {
protected:
    TempDir dir;
    BITMAP* saved_screen = nullptr;
    void SetUp() override {
        i_reset_virtual();
        saved_screen = screen;
        clear_keybuf();
    }
    void TearDown() override {
        clear_keybuf();
        i_reset_virtual();
        i_close();
        screen = saved_screen;
        filter_mode = FilterNormal;
        windowed = 0;
    }
};

TEST_F(CloseButton, ClosesTheSetupDialogLikeEscapeAndIsThenGone) {
    i_set_script({{1000, {}, {}}});   // nobody at the keys
    i_request_close();
    run_setup_dialog();
    EXPECT_EQ(i_virtual_time(), 0) << "the click closed it at once";
    EXPECT_EQ(read_file_bytes("Engine.ini"), (std::vector<uint8_t>{0, 0, 0, 0, 0}))
        << "written as Escape writes it";
    EXPECT_EQ(filter_mode, FilterNormal);
    EXPECT_EQ(windowed, 0);
    EXPECT_FALSE(i_take_close_request()) << "the dialog took the click";
    EXPECT_EQ(i_key_held(KEY_ESC), 0) << "the game does not end by itself";

    // Without a click the dialog waits for its keys (here: until the
    // timeline is over).
    std::remove("Engine.ini");
    i_reset_virtual();
    i_set_script({{30, {}, {}}});
    run_setup_dialog();
    EXPECT_GE(i_virtual_time(), 30 * bps_to_timer(15));
    EXPECT_EQ(read_file_bytes("Engine.ini").size(), 5u);
}

TEST_F(CloseButton, DuringATextPageEndsThePageAndThenTheGame) {
    write_text_file("Texts/Long.txt", std::string(84 * 3, 'A'));
    i_set_script({{1000, {}, {}}});   // nobody presses Z
    i_request_close();
    EXPECT_TRUE(show_text_file("Long.txt"));
    // One page shown and its pause before the key; no page waits for Z.
    EXPECT_EQ(i_virtual_time(), pause_to_timer(200));
    EXPECT_NE(i_key_held(KEY_ESC), 0) << "the game ends after the pass";
    EXPECT_FALSE(main_loop_spin());
    EXPECT_TRUE(i_take_close_request());
    EXPECT_FALSE(i_take_close_request()) << "one click, one request";
    EXPECT_EQ(i_key_held(KEY_ESC), 0);
}

}  // namespace
