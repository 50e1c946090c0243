// The game: no command-line arguments to play; everything comes from the
// data files of the working directory and a few environment variables.
#include <cstdio>
#include <cstring>

#include "base/quest_ini.h"
#include "platform/i_system.h"
#include "core/main_loop.h"
#include "core/record_play.h"
#include "core/startup.h"

namespace {

// Printed to stdout when asked for, and to stderr after an argument that is not known.
const char* const USAGE =
    "usage: engine\n"
    "\n"
    "Plays the quest in the current folder (the folder holding Engine.prj).\n"
    "It takes no arguments; 'engine-play QUEST_DIR' plays a quest from anywhere\n"
    "with the player's files kept out of it.\n"
    "\n"
    "environment:\n"
    "  ENGINE_PLAYER_DIR=DIR  keep Save.dat in DIR and open the screenshots'\n"
    "                         file selector there (default: the quest folder)\n"
    "  ENGINE_CONFIG_DIR=DIR  keep Engine.ini, the display settings, in DIR\n"
    "                         (default: the quest folder)\n"
    "  ENGINE_RECORD=FILE     record the play into FILE, for\n"
    "                         'engine-tool run --replay FILE'\n"
    "  ENGINE_PATCHES=none    play without software MIDI\n"
    "\n"
    "options:\n"
    "  --help      this text\n"
    "  --version   the engine's version\n";

}  // namespace

int main(int argc, char** argv) {
    // Arguments are answered before start_up, so neither the options nor a mistake starts the
    // game. Only the first one is looked at.
    if (argc > 1) {
        if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (!std::strcmp(argv[1], "--version")) {
            std::printf("engine %s\n", engine_version());
            return 0;
        }
        std::fprintf(stderr, "engine: takes no arguments ('%s')\n%s", argv[1], USAGE);
        // Sets a wrong call apart from a fatal error, which exits with 1.
        return 2;
    }
    start_up();
    // Returns once the quest is finished, or on Escape when nothing is unsaved or the player
    // confirms.
    run_main_loop();
    // A recording ends with the game's final state, so it is finished before the assets are
    // unloaded.
    finish_recording_play();
    unload_assets();
    shut_down();
    return 0;
}
