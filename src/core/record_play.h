// Recording a play from the quest in the current folder: the game does it
// when ENGINE_RECORD names a file, the runner with --record.
#pragma once

#include <string>

struct StartOptions;

// Starts the recording at `path`: the quest's name, Engine.ini's and
// Save.dat's bytes and the table of its data files, then every answer from
// the outside. False with `err` when it cannot start (the play goes on).
bool start_recording_play(const char* path, const StartOptions& opts, std::string& err);
// The end of a play: the final state closes the recording. False when the
// recording could not be written whole (the reason is already on stderr).
bool finish_recording_play();
