/*
 * Checks the platform layer's virtual clock, its script timeline, the random generator and the
 * path helpers inside the test process. Each clock test resets the clock, installs timers or a
 * script, then moves time on with i_idle, i_pause or i_wait_key, so no real time has to pass and
 * every firing lands on an exact unit. A second is a little over 1193180 of these units. The reset
 * comes before timers and scripts are set up, because the clock is state shared by the whole
 * process.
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

// Timer callbacks take no argument, so they count in globals; a test zeroes them itself before it
// relies on them.
int fired_a = 0, fired_b = 0;
void count_a() { ++fired_a; }
void count_b() { ++fired_b; }

TEST(VirtualClock, TimersFireOnWholeMultiplesAndPausesAdvanceTime) {
    i_reset_virtual();
    fired_a = fired_b = 0;
    i_install_timer(count_a, bps_to_timer(15));   // 79545
    // 200 * 1193 = 238600, a little short of the 238637 units that a pause of 200 ms lasts, so
    // this timer fires inside the pause below.
    i_install_timer(count_b, msec_to_timer(200)); // 238600, as the library installs it
    EXPECT_EQ(bps_to_timer(15), 79545);
    EXPECT_EQ(bps_to_timer(2), 596590);
    EXPECT_EQ(msec_to_timer(50), 59650);
    // The earliest due timer decides how far the clock jumps: 79545 comes before 238600, so only
    // count_a runs.
    i_idle();   // jumps to the first firing
    EXPECT_EQ(i_virtual_time(), 79545);
    EXPECT_EQ(fired_a, 1);
    EXPECT_EQ(fired_b, 0);
    i_pause(200);   // to 318182: game ticks at 159090, 238635 and 318180
    EXPECT_EQ(i_virtual_time(), 79545 + 238637);
    EXPECT_EQ(fired_a, 4);
    EXPECT_EQ(fired_b, 1);
}

// A pause that starts on a game tick lasts as long as a real one: exactly
// its milliseconds, rounded up, so a tick due at its very end falls inside
// and the next pass comes on the tick after.
TEST(VirtualClock, APauseHoldsTheTicksARealOneHolds) {
    struct Case { int ms; int64_t units; int ticks_inside; } cases[] = {
        {75, 89489, 1},
        {100, 119319, 1},
        {200, 238637, 3},      // 3 ticks are 238635 units: the next pass runs on the fourth
        {1000, 1193181, 15},   // 15 ticks are 1193175
    };
    for (const Case& c : cases) {
        i_reset_virtual();
        fired_a = 0;
        i_install_timer(count_a, bps_to_timer(15));
        i_idle();
        // The first tick only brings the clock onto a tick boundary; zeroing again leaves just the
        // ticks inside the pause to count.
        fired_a = 0;
        i_pause(c.ms);
        EXPECT_EQ(i_virtual_time() - bps_to_timer(15), c.units) << c.ms << " ms";
        EXPECT_EQ(pause_to_timer(c.ms), c.units) << c.ms << " ms";
        EXPECT_EQ(fired_a, c.ticks_inside) << c.ms << " ms";
        i_idle();
        // One tick before the pause, those inside it, then the next: for 200 ms that is 1 + 3 + 1
        // = 5 ticks, 397725 units.
        EXPECT_EQ(i_virtual_time(), bps_to_timer(15) * (c.ticks_inside + 2)) << c.ms << " ms";
    }
}

TEST(VirtualClock, ScriptKeysFollowTheTimelineAndEscapeEndsIt) {
    i_reset_virtual();
    std::vector<ScriptStep> steps;
    std::string err;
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
    // The steps last 2 + 1 = 3 ticks, so the fourth pass finds no step left and Escape reads as
    // held, which lets a game loop end by its usual way out.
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
    EXPECT_EQ(i_virtual_time(), 4 * 79545);
    // The same vector is parsed into again: the old steps must go, or the Z left from the first
    // script would end the second wait with true.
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
    // The state is global, so it is put back for whatever draws next in this process.
    rng_state = 1;
}

TEST(Paths, NamesStayInsideTheirFolder) {
    // Only a whole path part equal to '..' is refused, so 'a..b' passes, while 'a/..' fails even
    // though it leads no higher than the folder.
    struct Case { const char* name; bool safe; } cases[] = {
        {"Village.map", true}, {"sub/Inner.map", true}, {"a..b", true},
        {"", false}, {"/etc/passwd", false}, {"../x", false},
        {"a/../../x", false}, {"a/..", false}, {"..", false}, {"c:x", true},
        {"a\\b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(name_is_safe(c.name), c.safe) << c.name;
    char out[PATH_BUFFER_SIZE];
    EXPECT_TRUE(join_data_path(out, "./Maps/", "Town"));
    EXPECT_STREQ(out, "./Maps/Town");
    // A refused name also empties the buffer, which still held './Maps/Town', so a caller that
    // ignores the result can't open the earlier path.
    EXPECT_FALSE(join_data_path(out, "./Maps/", "../Engine.prj"));
    EXPECT_STREQ(out, "");
}

TEST(Paths, NameFieldWithoutTerminatorIsCutAt79) {
    char field[80];
    std::memset(field, 'a', sizeof field);
    char out[80];
    // All 80 bytes are letters; the copy keeps 79 and spends the last byte of out on the
    // terminator.
    copy_name_field(out, field);
    EXPECT_EQ(std::strlen(out), 79u);
}

}  // namespace
