// A maker's game: the quest's files are watched (ENGINE_WATCH=1) and what
// the game uses is loaded again as it is saved, keeping the play.
#pragma once

#include <string>
#include <vector>

// The folders whose files the game loads once and keeps: maps and sheets.
// Texts and stores are read each time they are used and need no watch.
extern const std::vector<std::string> WATCHED_FOLDERS;

// Starts watching WATCHED_FOLDERS; false with `err` when it cannot.
bool start_watching(std::string& err);
bool watching();
// Called by the main loop once a pass: each changed file in use loads
// again (reload_file); one that fails is named in a banner and said why
// on stderr.
void reload_changed_files();

enum ReloadOutcome { ReloadNotInUse, Reloaded, ReloadFailed };
// `path` ("Maps/Town.map", "Tilesets/Tiles.bmp") loaded again when the game
// uses it. The current map comes back as a warp to the hero's own spot,
// with its figures from the file; the hero keeps place, facing and
// statistics. A file that cannot be used changes nothing (ReloadFailed,
// `why` naming the file and the fault).
ReloadOutcome reload_file(const std::string& path, std::string& why);
