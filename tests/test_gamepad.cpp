// The gamepad's mapping onto the game's keys, as a pure function and
// through the platform seam's script, and the press rule both share.
#include <allegro.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/i_system.h"
#include "quest/run_script.h"

namespace {

// Checks how a pad's state turns into a set of game keys, first by calling map_pad directly, then
// by playing scripts through the platform layer and asking which keys are held or pressed. Key
// sets are bit masks, one bit per pad key number. PadScript moves the virtual clock from step to
// step, so its checks depend on being made in script order.
unsigned bits(std::initializer_list<int> keys) {
    unsigned b = 0;
    for (int k : keys) b |= 1u << k;
    return b;
}

struct PadCase {
    const char* what;
    PadState pad;
    // How long Start has been held, in the units of PAD_START_HOLD; the other inputs are mapped
    // with 0 here.
    int64_t start_for;
    unsigned want;
};

PadState pad(int sx, int sy) {
    PadState p;
    p.present = true;
    p.stick_x = sx;
    p.stick_y = sy;
    return p;
}
PadState with_button(int b) {
    PadState p = pad(0, 0);
    p.button[b] = true;
    return p;
}
PadState dpad(bool up, bool down, bool left, bool right) {
    PadState p = pad(0, 0);
    p.up = up;
    p.down = down;
    p.left = left;
    p.right = right;
    return p;
}
PadState start() {
    PadState p = pad(0, 0);
    p.start = true;
    return p;
}
// Stick and button are both pushed, so an empty result can come only from the cleared present
// flag.
PadState absent_but_pushed() {
    PadState p = pad(128, 128);
    p.button[0] = true;
    p.present = false;
    return p;
}

class PadMapping : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadMapping, GivesTheKeysItStandsFor) {
    const PadCase& c = GetParam();
    EXPECT_EQ(map_pad(c.pad, c.start_for), c.want);
}

// The dead zone ends at 48: 47 gives nothing, 48 gives a key. Each axis is judged alone, so (-100,
// 20) is plain left. Negative y is up.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadMapping,
    ::testing::Values(
        PadCase{"at_rest", pad(0, 0), 0, 0},
        PadCase{"no_pad", absent_but_pushed(), 0, 0},
        PadCase{"stick_inside_dead_zone", pad(47, -47), 0, 0},
        PadCase{"stick_on_dead_zone_edge", pad(48, -48), 0, bits({PadRight, PadUp})},
        PadCase{"stick_full_left_down", pad(-128, 128), 0, bits({PadLeft, PadDown})},
        PadCase{"stick_slightly_off_one_axis", pad(-100, 20), 0, bits({PadLeft})},
        PadCase{"dpad_up_right", dpad(true, false, false, true), 0, bits({PadUp, PadRight})},
        PadCase{"dpad_down_left", dpad(false, true, true, false), 0, bits({PadDown, PadLeft})},
        PadCase{"button_1_is_z", with_button(0), 0, bits({PadZ})},
        PadCase{"button_2_is_x", with_button(1), 0, bits({PadX})},
        PadCase{"button_3_is_a", with_button(2), 0, bits({PadA})},
        PadCase{"button_4_is_s", with_button(3), 0, bits({PadS})},
        PadCase{"start_bumped", start(), PAD_START_HOLD / 2, 0},
        PadCase{"start_just_short", start(), PAD_START_HOLD - 1, 0},
        PadCase{"start_held_a_second", start(), PAD_START_HOLD, bits({PadEsc})}),
    [](const auto& info) { return std::string(info.param.what); });

// The array follows the numbering of the pad keys, so a reordering there must be repeated here.
// The first number past the end maps to 0.
TEST(PadMapping, KeysAreTheGamesOwn) {
    const int want[PAD_KEY_COUNT] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_Z,
                                     KEY_X,  KEY_A,    KEY_S,    KEY_ESC};
    for (int k = 0; k < PAD_KEY_COUNT; ++k) EXPECT_EQ(pad_key_scancode(k), want[k]) << k;
    EXPECT_EQ(pad_key_scancode(PAD_KEY_COUNT), 0);
}

class PadScript : public ::testing::Test {
protected:
    void SetUp() override { i_init_virtual(); }
    void TearDown() override { i_reset_virtual(); }
    // A failed ASSERT here returns from this helper alone; the calling test goes on without a
    // script.
    void script(const char* text) {
        std::vector<ScriptStep> steps;
        std::string err;
        ASSERT_TRUE(parse_run_script(text, steps, err)) << err;
        i_set_script(steps);
    }
    // To the start of script step time s.
    void advance(long s) {
        // Targets are counted from time zero, not from the last call, so steps must be asked for
        // in rising order.
        int64_t want = s == 0 ? 0 : bps_to_timer(15) * (s + 1);
        // The conversion to milliseconds rounds down; the extra one carries the clock past the
        // step's start instead of just short of it.
        i_pause((int)((want - i_virtual_time()) * 1000 / TIMER_UNITS_PER_SECOND) + 1);
    }
};

TEST_F(PadScript, PadInputReachesTheKeysThroughTheSeam) {
    script("1 PAD_B1+STICK=-90,10\n1 STICK=30,-30\n1 PAD_DOWN+PAD_B4\n");
    EXPECT_TRUE(i_key_held(KEY_Z));
    EXPECT_TRUE(i_key_held(KEY_LEFT));
    EXPECT_FALSE(i_key_held(KEY_DOWN));   // 10 is inside the dead zone
    // Both axes are at 30, inside the dead zone, so the left key from the step before must also be
    // let go.
    advance(1);
    EXPECT_FALSE(i_key_held(KEY_RIGHT));
    EXPECT_FALSE(i_key_held(KEY_UP));
    advance(2);
    EXPECT_TRUE(i_key_held(KEY_DOWN));
    EXPECT_TRUE(i_key_held(KEY_S));
    EXPECT_FALSE(i_key_held(KEY_Z));
}

TEST_F(PadScript, StartQuitsOnlyWhenHeldASecond) {
    // 15 steps are one second: a 14-step hold never quits, and the break
    // starts the count again.
    script("14 PAD_START\n1 -\n20 PAD_START\n");
    advance(13);
    EXPECT_FALSE(i_key_held(KEY_ESC));
    advance(15);           // the second hold began at step 15
    EXPECT_FALSE(i_key_held(KEY_ESC));
    // 14 steps into the second hold. Added to the first hold that makes 28, well over a second, so
    // Esc would be down by now if the break had not restarted the count.
    advance(29);
    EXPECT_FALSE(i_key_held(KEY_ESC));
    advance(31);           // a second and a little more into it
    EXPECT_TRUE(i_key_held(KEY_ESC));
}

TEST_F(PadScript, AKeyHeldOverStepsIsOnePressAndABreakMakesTheNext) {
    // A pad button and the keyboard give presses alike.
    script("2 PAD_B1\n3 Z\n1 -\n2 Z\n");
    EXPECT_TRUE(i_key_pressed(KEY_Z));
    advance(3);
    EXPECT_TRUE(i_key_held(KEY_Z));
    EXPECT_FALSE(i_key_pressed(KEY_Z));   // the same press, held on
    advance(5);
    EXPECT_FALSE(i_key_pressed(KEY_Z));   // let go
    advance(6);
    EXPECT_TRUE(i_key_pressed(KEY_Z));
    // Asking uses the press up: a second query in the same step says no although the key is still
    // down.
    EXPECT_FALSE(i_key_pressed(KEY_Z));
}

TEST_F(PadScript, BadPadNamesAreRefused) {
    std::vector<ScriptStep> steps;
    std::string err;
    // In turn: a value out of range, a missing second axis, a fifth button, and text trailing
    // after a number.
    for (const char* bad : {"1 STICK=200,0\n", "1 STICK=1\n", "1 PAD_B5\n", "1 STICK=1,2x\n"}) {
        EXPECT_FALSE(parse_run_script(bad, steps, err)) << bad;
        EXPECT_NE(err.find("line 1"), std::string::npos) << bad;
    }
}

}  // namespace
