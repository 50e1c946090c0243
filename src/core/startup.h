// Start-up, asset loading and shutdown.
#pragma once

#include <string>

struct BITMAP;

extern const int colour_depth_list[5];   // 16, 15, 32, 24, 0

// What the headless runner changes about start-up: a filter mode instead of
// Engine.ini's (-1 keeps the file's), one colour depth instead of the list.
// A start place instead of Engine.prj's (a map name, not "") plays a
// scene from anywhere: without an Engine.ini it opens a window with no
// filter rather than asking.
struct StartOptions {
    int filter = -1;
    int depth = 0;
    std::string map;
    int col = 0, row = 0;
    bool title = false;   // open the title screen, when the quest has one
};

// Why the hero cannot start on `map` at (col, row) of the quest in the
// working folder, or "" when it can: the name must pass the game's own
// name check, the map must read as the game reads it, and the cell must be
// inside it with collision attribute 0.
std::string start_place_problem(const std::string& map, int col, int row);
// "COL,ROW", each 0 to 255.
bool parse_start_at(const std::string& text, int& col, int& row);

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
void start_game_world(const StartOptions& opts = StartOptions{});

// Loads a fixed picture; a missing or unreadable one is fatal.
BITMAP* load_fixed_picture(const char* path);
