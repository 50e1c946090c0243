/*
 * Checks the virtual clock, the key scripts that run on it, the random generator and the rules for
 * file names. Time moves through i_idle, i_pause and i_wait_key, so the expected times are exact
 * sums of timer periods. Clock and script state outlive a test, so tests that run the clock call
 * i_reset_virtual before they set a script or install timers.
 */
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstring>

#include "base/state.h"
#include "platform/i_system.h"
#include "quest/run_script.h"
#include "base/paths.h"
#include "base/rng.h"
#include "core/timers.h"

namespace {

int fired_a = 0, fired_b = 0;
void count_a() { ++fired_a; }
void count_b() { ++fired_b; }

TEST(VirtualClock, TimersFireOnWholeMultiplesAndPausesAdvanceTime) {
    i_reset_virtual();
    fired_a = fired_b = 0;
    i_install_timer(count_a, bps_to_timer(15));   // 79545
    i_install_timer(count_b, msec_to_timer(200)); // 238600
    // A second has 1193181 units. 1193181 / 15 is cut to 79545, but a millisecond is cut to 1193
    // first, so 200 ms gives 238600, not 238636.
    EXPECT_EQ(bps_to_timer(15), 79545);
    EXPECT_EQ(bps_to_timer(2), 596590);
    EXPECT_EQ(msec_to_timer(50), 59650);
    i_idle();   // jumps to the first firing
    EXPECT_EQ(i_virtual_time(), 79545);
    EXPECT_EQ(fired_a, 1);
    EXPECT_EQ(fired_b, 0);
    i_pause(200);   // to 318145: game ticks at 159090, 238635, 318180 (not yet)
    EXPECT_EQ(i_virtual_time(), 79545 + 238600);
    EXPECT_EQ(fired_a, 3);
    EXPECT_EQ(fired_b, 1);
}

TEST(VirtualClock, ScriptKeysFollowTheTimelineAndEscapeEndsIt) {
    i_reset_virtual();
    std::vector<ScriptStep> steps;
    std::string err;
    // Each line holds a length in ticks and the keys held: UP and X for two ticks, then none for
    // one.
    ASSERT_TRUE(parse_run_script("# walk\n2 UP+X\n1 -\n", steps, err)) << err;
    i_set_script(steps);
    i_install_timer(on_game_tick, bps_to_timer(15));
    i_idle();   // pass 1 reads step time 0
    EXPECT_TRUE(i_key_held(KEY_UP));
    EXPECT_TRUE(i_key_held(KEY_X));
    i_idle();   // pass 2
    EXPECT_TRUE(i_key_held(KEY_UP));
    i_idle();   // pass 3
    EXPECT_FALSE(i_key_held(KEY_UP));
    EXPECT_FALSE(i_key_held(KEY_ESC));
    i_idle();   // pass 4: past the timeline
    EXPECT_TRUE(i_timeline_over());
    EXPECT_TRUE(i_key_held(KEY_ESC));
}

TEST(VirtualClock, ScriptErrorsNameTheLine) {
    std::vector<ScriptStep> steps;
    std::string err;
    EXPECT_FALSE(parse_run_script("1 UP\n2 JUMP\n", steps, err));
    EXPECT_NE(err.find("line 2"), std::string::npos);
    EXPECT_FALSE(parse_run_script("x UP\n", steps, err));
}

TEST(VirtualClock, WaitForKeyEndsWhenTheTimelineIsOver) {
    i_reset_virtual();
    std::vector<ScriptStep> steps;
    std::string err;
    ASSERT_TRUE(parse_run_script("3 -\n1 Z\n", steps, err));
    i_set_script(steps);
    EXPECT_TRUE(i_wait_key(KEY_Z));
    // Three empty ticks pass before Z is seen in the fourth.
    EXPECT_EQ(i_virtual_time(), 4 * 79545);
    // steps is reused: a Z left over from the first script would make the last wait succeed.
    ASSERT_TRUE(parse_run_script("2 -\n", steps, err));
    i_reset_virtual();
    i_set_script(steps);
    EXPECT_FALSE(i_wait_key(KEY_Z));
}

TEST(Random, SequenceFromStateOne) {
    rng_state = 1;
    // state 1 * 214013 + 2531011 = 2745024 -> 41; then 18467, 6334
    EXPECT_EQ(rng_draw(), 41);
    EXPECT_EQ(rng_draw(), 18467);
    EXPECT_EQ(rng_draw(), 6334);
    // The state is global, so it goes back to 1 for whatever draws next.
    rng_state = 1;
}

TEST(Paths, NamesStayInsideTheirFolder) {
    struct Case { const char* name; bool safe; } cases[] = {
        {"Village.map", true}, {"sub/Inner.map", true}, {"a..b", true},
        {"", false}, {"/etc/passwd", false}, {"../x", false},
        {"a/../../x", false}, {"a/..", false}, {"..", false}, {"c:x", true},
        {"a\\b", false},
    };
    // Dots count only as a whole path component: "a..b" passes, while "a/.." is refused although
    // it never leaves the folder.
    for (const Case& c : cases) EXPECT_EQ(name_is_safe(c.name), c.safe) << c.name;
    char out[PATH_BUFFER_SIZE];
    EXPECT_TRUE(join_data_path(out, "./Maps/", "Town"));
    EXPECT_STREQ(out, "./Maps/Town");
    EXPECT_FALSE(join_data_path(out, "./Maps/", "../Engine.prj"));
    // A refused name also clears out, which still held "./Maps/Town".
    EXPECT_STREQ(out, "");
}

TEST(Paths, NameFieldWithoutTerminatorIsCutAt79) {
    char field[80];
    // All 80 bytes are filled, so the last one must give way to the terminator.
    std::memset(field, 'a', sizeof field);
    char out[80];
    copy_name_field(out, field);
    EXPECT_EQ(std::strlen(out), 79u);
}

}  // namespace
