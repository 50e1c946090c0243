// Start-up, asset loading and shutdown.
#pragma once

struct BITMAP;

extern const int colour_depth_list[5];   // 16, 15, 32, 24, 0

// What the headless runner changes about start-up: a filter mode instead of
// Engine.ini's (-1 keeps the file's), one colour depth instead of the list.
struct StartOptions {
    int filter = -1;
    int depth = 0;
};

void start_up();                          // the real program
void start_up_from(const StartOptions&);  // after the platform is up
// Quest.ini of the working folder into quest_rules (the defaults without
// one); a file that cannot be used ends the start naming its line.
void read_quest_rules();
void load_assets();
void unload_assets();
void shut_down();

// The parts of start-up after the display is open (steps 6 to 20): shared by
// the game and the headless runner.
void start_game_world();

// Loads a fixed picture; a missing or unreadable one is fatal.
BITMAP* load_fixed_picture(const char* path);
