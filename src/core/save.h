// Saving and continuing: the hero's progress to Save.dat in the quest
// folder and back. A save holds the map's name, where the hero stands and
// faces, its statistics and the random generator; loading enters the map
// afresh, as a warp does, and puts all of that back.
#pragma once

#include <string>

#include "core/save_file.h"

enum SaveOutcome { SaveDone, SaveMissing, SaveFailed };

// The hero's state now, as a save holds it.
SaveRecord capture_save();

// Writes the current state to `path` through a temporary file in the same
// folder, synced and renamed over it: on any failure the file that was
// there stays whole. Touches no game state.
SaveOutcome save_game_to(const char* path, SaveProblem& why);

// Reads and checks `path` completely (the file, the map it names and the
// sets that map would load) before anything changes; then loads the map and
// restores the hero, the camera, the menus and the generator. On SaveMissing
// or SaveFailed the game is as it was.
SaveOutcome load_game_from(const char* path, SaveProblem& why);

// Every check of load_game_from without changing anything.
SaveOutcome check_save_file(const char* path, SaveRecord& out, SaveProblem& why);
// Its checks of a decoded record against the quest in the working folder:
// the saved map reads as the game reads it, holds the hero, and the sets it
// would load are usable pictures.
bool save_fits_quest(const SaveRecord& r, SaveProblem& why);
// The state of a checked record put into the world.
void apply_save(const SaveRecord& r);

// The F5 and F9 actions: Save.dat of the save folder, with a banner
// ("Game saved", "Cannot save: ...", "Game loaded", "No saved game",
// "Cannot load: ...") and the reason on stderr.
void save_game_key();
void load_game_key();
