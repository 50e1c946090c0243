// The runner script (whole game ticks) nearest to a recording, for game
// makers who edit a play by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ReplayScript {
    std::string script;               // the runner script, with a comment heading it
    long ticks = 0;                   // game ticks it covers
    std::vector<std::string> inexact; // why it may not play as the recording did
};

// False with `err` (naming the byte) when the recording cannot be read up
// to its end; a recording cut short gives the script of what it holds, with
// a line in `inexact`.
bool recording_to_script(const uint8_t* data, size_t size, ReplayScript& out, std::string& err);
