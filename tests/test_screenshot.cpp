// F1's screenshot: the picture written where the file selector says, and a
// banner with the reason on stderr when it cannot be; a recording keeps
// that outcome so its replay shows the same banner.
#include <allegro.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/recording.h"
#include "base/state.h"
#include "core/main_loop.h"
#include "entities/floating.h"
#include "platform/i_system.h"
#include "support/fixture.h"

namespace {

// Takes screenshots with a preset file selector answer and checks what the player is told and what
// a recording keeps. The fixture opens a 320 x 240 display and puts back the global screen pointer
// afterwards. One test goes through screenshot_key() for its stderr line and banner; the other
// calls i_save_screenshot() directly, while recording and then while replaying, and compares the
// outcomes.
class Screenshot : public ::testing::Test {
protected:
    TempDir dir;
    BITMAP* saved_screen = nullptr;
    void SetUp() override {
        i_reset_virtual();
        // Taken before the display opens, so TearDown can restore the pointer it found.
        saved_screen = screen;
        reset_world();
        ASSERT_TRUE(i_open_display(16, 1, 320, 240));
        ASSERT_EQ(mkdir("folder", 0755), 0);
    }
    void TearDown() override {
        reset_world();
        i_reset_virtual();
        i_close();
        screen = saved_screen;
    }
};

TEST_F(Screenshot, AFileThatCannotBeWrittenIsSaidWithABannerAndItsReason) {
    struct Case {
        const char* name;   // the file selector's answer; "" cancels
        const char* said;   // the stderr line's end; "" for none
    };
    // The reasons are the C library's words for ENOENT, EISDIR and ENOSPC. SetUp made "folder";
    // "missing" is never created.
    const Case cases[] = {
        {"", ""},
        {"shot.bmp", ""},
        {"missing/shot.bmp", "missing/shot.bmp: No such file or directory"},
        {"folder", "folder: Is a directory"},
        {"/dev/full", "/dev/full: No space left on device"},   // a full disk
    };
    for (const Case& c : cases) {
        // A banner left by the case before would spoil the exact counts below.
        clear_floating_texts();
        i_set_file_select_answer(c.name);
        testing::internal::CaptureStderr();
        screenshot_key();
        const std::string err = testing::internal::GetCapturedStderr();
        // A cancel and a written picture are both silent.
        if (!*c.said) {
            EXPECT_EQ(err, "") << c.name;
            EXPECT_EQ(banner_count(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(err, std::string("engine: Cannot save the screenshot ") + c.said + "\n") << c.name;
        EXPECT_EQ(banner_count(), 1) << c.name;
    }
    BITMAP* b = load_bmp("shot.bmp", nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 320);
    destroy_bitmap(b);
}

TEST_F(Screenshot, AReplayShowsTheFailureThePlayMet) {
    RecordingHeader h;
    std::string err;
    ASSERT_TRUE(i_start_recording("play.rec", h, err)) << err;
    i_set_file_select_answer("missing/shot.bmp");
    std::string path, why;
    EXPECT_EQ(i_save_screenshot("Save screenshot...", "BMP", screen, path, why), ShotFailed);
    i_set_file_select_answer("kept.bmp");
    EXPECT_EQ(i_save_screenshot("Save screenshot...", "BMP", screen, path, why), ShotWritten);
    i_finish_recording(0, "{}");

    const std::vector<uint8_t> data = read_file_bytes("play.rec");
    ASSERT_TRUE(i_start_replay(data.data(), data.size(), err)) << err;
    i_set_file_select_answer("");   // the replay answers, not the selector
    // With an empty answer a live selector would cancel, so this failure and its path can only
    // come from the recording, in the order they were made.
    EXPECT_EQ(i_save_screenshot("Save screenshot...", "BMP", screen, path, why), ShotFailed);
    EXPECT_EQ(path, "missing/shot.bmp");
    EXPECT_EQ(i_save_screenshot("Save screenshot...", "BMP", screen, path, why), ShotWritten);
    EXPECT_EQ(path, "kept.bmp");
    i_stop_replay();
}

}  // namespace
