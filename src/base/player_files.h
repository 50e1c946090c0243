// Where the player's own files go: the save, the settings and the
// screenshots. A quest folder started by hand keeps them beside the quest;
// engine-play names the player's folders through ENGINE_PLAYER_DIR (Save.dat,
// screenshots) and ENGINE_CONFIG_DIR (Engine.ini), so an installed quest
// stays read-only and an update of it never touches them.
#pragma once

#include <string>

// The two files' own names.
constexpr const char* SAVE_FILE_NAME = "Save.dat";
constexpr const char* SETTINGS_FILE_NAME = "Engine.ini";

// Reads the two variables (once, at the game's start-up).
void player_folders_from_environment();
// "" for either keeps its files in the quest folder.
void set_player_folders(const std::string& player_dir, const std::string& config_dir);

// A play started somewhere else than the quest's start (ENGINE_SAVE_DIR, or
// a scratch folder of its own) saves there instead: never over the quest's
// or a player's Save.dat. "" when none is set.
void set_save_folder(const std::string& dir);
const std::string& save_folder();

const std::string& save_file_path();       // "Save.dat", PLAYER_DIR/Save.dat or the save folder's
const std::string& settings_file_path();   // "Engine.ini" or CONFIG_DIR/Engine.ini
const std::string& screenshot_folder();    // "" (the current folder) or PLAYER_DIR/
