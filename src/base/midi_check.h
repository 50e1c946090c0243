// A complete check of a standard MIDI file before Allegro's loader and
// player see it: they trust every length, status and data byte, and write
// past their tables or read past the track on a malformed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MIDI;

constexpr size_t MIDI_MAX_FILE_BYTES = size_t(4) << 20;  // larger files are refused
constexpr int MIDI_MAX_TRACKS = 32;                      // the player's track table

// Walks the whole file: the 6-byte header (format 0 or 1, 1 to 32 tracks,
// division 1 to 0x7FFF), every track chunk inside the file and every event
// of every track, ending with End-of-Track exactly at the end of the track,
// and a song at least one tick long. Returns false with a message in err (when given).
bool midi_check(const uint8_t* data, size_t size, std::string* err);

// Replays the walk the player's patch scan makes over one track's bytes: it
// reads the first delta time as if it were an event. Returns false when
// that walk would read outside the track or mark a patch or drum number of
// 128 or more (both write past a 128-entry table in the player).
bool midi_patch_scan_safe(const uint8_t* track, size_t len, std::string* err);

// Checks the file and writes into out a copy the player handles safely:
// each track whose first delta time takes more than one byte gets a leading
// zero-delta empty text event, which keeps the patch scan in step and leaves
// the music as it was. Every track of the copy passes midi_patch_scan_safe.
// Returns false with a message in err when the file is refused.
bool midi_prepare(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* err);

// midi_prepare, then Allegro's own loader reading the safe copy from memory.
// Returns nullptr with a message in err when the file is refused.
MIDI* midi_load_checked(const uint8_t* data, size_t size, std::string* err);
