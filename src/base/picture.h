// Every picture and every music file goes through these two functions, never
// through Allegro's own loaders directly: those crash on malformed files.
#pragma once

#include <string>

struct BITMAP;
struct MIDI;

// Reads a picture (BMP) into a bitmap of the current colour depth. Returns
// nullptr and fills err (when given) on a missing or malformed file.
BITMAP* load_picture(const char* path, std::string* err = nullptr);

// Reads and fully checks a MIDI file, then loads it. Returns nullptr (and
// fills err) for a missing or malformed file: the map then stays silent.
MIDI* load_music(const char* path, std::string* err = nullptr);
