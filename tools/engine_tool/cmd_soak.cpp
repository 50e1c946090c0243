// engine-tool soak: a long run on random keys with the table invariants
// checked after every pass.
#include <allegro.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "entities/entity.h"
#include "tools/engine_tool/commands.h"
#include "world/camera.h"
#include "world/map.h"

namespace {

// Plays the game on a key script made from a pseudo-random generator and checks the game's tables
// after each pass. cmd_soak builds the whole script before start-up, and check_pass, called by the
// main loop, stops the program at a broken rule or holds Escape once enough passes are done. The
// same seed gives the same script, so a failure can be repeated. wanted_passes has to be set
// before the loop starts, because the callback receives just the pass number.
const char* usage_text =
    "usage: engine-tool soak [--quest DIR] [--passes N] [--seed S]\n"
    "\n"
    "Plays the quest in DIR headless on random keys for N passes (default\n"
    "100000), checking the entity table and the camera after every pass.\n"
    "Exits with status 1 at the first broken invariant.\n";

uint64_t rand_state = 0x9E3779B97F4A7C15ull;
// A xorshift step. A state of 0 would stay 0 for ever, so the state must start at another value.
// The result is taken from above the lowest 11 bits.
uint32_t next_random() {
    rand_state ^= rand_state << 13;
    rand_state ^= rand_state >> 7;
    rand_state ^= rand_state << 17;
    return (uint32_t)(rand_state >> 11);
}

// Each step holds its keys for 1 to 12 ticks, so the total may pass the wanted number by up to 11:
// with 5 wanted, steps of 4 and 12 ticks give 16.
std::vector<ScriptStep> random_script(long passes) {
    const int arrows[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    std::vector<ScriptStep> steps;
    long total = 0;
    while (total < passes) {
        ScriptStep st{(int)(1 + next_random() % 12), {}, {}};
        uint32_t r = next_random();
        // Seven steps in ten hold an arrow, and some get a second draw, which may give a diagonal.
        // With r = 70 the first draw is index 7 % 4 = 3, right, and the second 1 % 4 = 1, down.
        if (r % 10 < 7) st.keys.push_back(arrows[(r / 10) % 4]);
        if (r % 7 == 0) st.keys.push_back(arrows[(r / 70) % 4]);
        if ((r >> 8) % 4 == 0) st.keys.push_back(KEY_X);
        if ((r >> 12) % 5 == 0) st.keys.push_back(KEY_Z);
        if ((r >> 16) % 23 == 0) st.keys.push_back(KEY_A);
        if ((r >> 20) % 29 == 0) st.keys.push_back(KEY_S);
        // r >> 24 lies between 0 and 255, so F2 comes up for 0, 97 and 194, in 3 of 256 cases. For
        // F3, r >> 26 lies between 0 and 63 and only 0 fits, 1 case in 64.
        if ((r >> 24) % 97 == 0) st.keys.push_back(KEY_F2);
        if ((r >> 26) % 89 == 0) st.keys.push_back(KEY_F3);
        steps.push_back(st);
        total += st.count;
    }
    return steps;
}

long failures = 0;
long wanted_passes = 0;

void check_pass(long pass) {
    std::string why;
    bool ok = entity_table_consistent(why);
    // The view is 20 x 15 tiles of 16 pixels. A map 50 tiles wide lets the camera go to (50 - 20)
    // * 16 = 480, and one no wider than the view gives 0.
    int cx_max = map_width > 20 ? (map_width - 20) * 16 : 0;
    int cy_max = map_height > 15 ? (map_height - 15) * 16 : 0;
    // The tests run in order and stop at the first failure, so entities is looked up only after
    // the table was found consistent, and why keeps the first reason.
    if (ok && menu_state == MenuTarget &&
        (target_index >= entity_count || entities[target_index].kind != Monster)) {
        why = "the target pointer is open on slot " + std::to_string(target_index) + ", not a live monster";
        ok = false;
    }
    if (ok && (camera_x > cx_max || camera_y > cy_max)) {
        why = "camera (" + std::to_string(camera_x) + ", " + std::to_string(camera_y) + ") past (" +
              std::to_string(cx_max) + ", " + std::to_string(cy_max) + ")";
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "engine-tool soak: pass %ld on %s: %s\n", pass, current_map_name, why.c_str());
        ++failures;
        i_exit(1);
    }
    // Pauses use up script time, so the script is longer than needed and
    // the run is ended here.
    if (pass >= wanted_passes) i_force_key(KEY_ESC, true);
}

}  // namespace

int cmd_soak(int argc, char** argv) {
    std::string quest = ".";
    long passes = 100000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        // An option without a value fails this test and is reported as a bad argument.
        if ((a == "--quest" || a == "--passes" || a == "--seed") && i + 1 < argc) {
            const char* v = argv[++i];
            // For --seed, adding 1 gives seed 0 the state 1 instead of the 0 the generator could
            // not leave.
            if (a == "--quest") quest = v;
            else if (a == "--passes") passes = std::atol(v);
            else rand_state = std::strtoull(v, nullptr, 10) * 0x9E3779B97F4A7C15ull + 1;
        } else {
            std::fprintf(stderr, "engine-tool soak: bad argument '%s'\n%s", a.c_str(), usage_text);
            return 2;
        }
    }
    // atol gives 0 for text that is no number, so that is refused here too.
    if (passes < 1) {
        std::fprintf(stderr, "engine-tool soak: --passes must be at least 1\n");
        return 2;
    }
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool soak: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    i_init_virtual();
    wanted_passes = passes;
    // For 1000 passes the script covers at least 2100 ticks, which leaves room for ticks spent in
    // pauses.
    i_set_script(random_script(2 * passes + 100));
    auto t0 = std::chrono::steady_clock::now();
    start_up_from(StartOptions{});
    run_main_loop(check_pass);
    // The time includes start-up as well as the passes, so short runs show a lower rate.
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("soak: %ld passes, %.0f passes per second, last map %s, invariants held\n",
                passes_run, passes_run / (secs > 0 ? secs : 1), current_map_name);
    unload_assets();
    shut_down();
    return 0;
}
