// The real program without a display: it says what could not start and
// ends with status 1, never with a signal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/fixture.h"
#include "support/tool.h"

namespace {

// A display number nobody serves on this machine.
std::string dead_display() {
    // A number counts as free only if it has neither a socket nor a lock file.
    for (int n = 917; n < 1917; ++n) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
    }
    return ":1916";
}

TEST(StartFailure, WithoutADisplayTheGameSaysSoAndExitsWithOne) {
    TempDir dir;
    write_fixture_quest(".");
    // The quotes keep a path with spaces as one word in the shell command.
    const std::string game = std::string("'") + ENGINE_GAME_PATH + "'";
    const std::string dead = dead_display();
    struct Case { const char* what; std::string env; bool settings; std::string reason; } cases[] = {
        {"DISPLAY unset", "env -u DISPLAY ", true, "no display (DISPLAY is not set)"},
        {"dead DISPLAY", "env DISPLAY=" + dead + " ", true, "no display at DISPLAY=" + dead},
        {"dead DISPLAY, setup dialog due", "env DISPLAY=" + dead + " ", false, "no display at DISPLAY=" + dead},
    };
    for (const Case& c : cases) {
        // The settings file is not put back, so the case without it has to come last.
        if (!c.settings) std::remove("Engine.ini");
        // timeout ends a hung game after 30 seconds, with a kill 5 seconds later. It then reports
        // a status other than 1, so a hang fails the next check.
        ToolResult r = run_command(c.env + "timeout -k 5 30 " + game);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("engine: cannot start the Allegro library: " + c.reason), std::string::npos)
            << c.what << ": " << r.err;
        // Exactly one line break: the reason is printed once, with no further output around it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    }
}

}  // namespace
