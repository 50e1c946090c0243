/*
 * Keeps the paths of the player's files in shared strings, which start as bare names in the
 * current folder and are recomputed by the setters; the getters return references to them, so a
 * held reference shows later changes.
 */
#include "base/player_files.h"

#include <cstdlib>

namespace {

std::string save_path = SAVE_FILE_NAME;
std::string settings_path = SETTINGS_FILE_NAME;
std::string shot_folder;
std::string save_override;

std::string inside(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

void set_player_folders(const std::string& player_dir, const std::string& config_dir) {
    // An override set earlier outlives this call and still decides the save's place.
    save_path = inside(save_override.empty() ? player_dir : save_override, SAVE_FILE_NAME);
    settings_path = inside(config_dir, SETTINGS_FILE_NAME);
    // Joining an empty name leaves a trailing '/', so a file name can follow directly.
    shot_folder = player_dir.empty() ? "" : inside(player_dir, "");
}

void player_folders_from_environment() { set_player_folders(env("ENGINE_PLAYER_DIR"), env("ENGINE_CONFIG_DIR")); }

void set_save_folder(const std::string& dir) {
    save_override = dir;
    save_path = inside(dir, SAVE_FILE_NAME);
}

const std::string& save_folder() { return save_override; }

const std::string& save_file_path() { return save_path; }
const std::string& settings_file_path() { return settings_path; }
const std::string& screenshot_folder() { return shot_folder; }
