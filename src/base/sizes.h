// Sizes fixed by the data formats and the screen, named once so the code
// that depends on them says which one it means.
#pragma once

#include <cstdint>

// A map tile and a tileset cell are this many pixels square.
constexpr int TILE_SIZE = 16;

// The game's view (the back buffer before output scaling), in pixels and tiles.
constexpr int VIEW_W = 320;
constexpr int VIEW_H = 240;
constexpr int VIEW_TILES_W = VIEW_W / TILE_SIZE;
constexpr int VIEW_TILES_H = VIEW_H / TILE_SIZE;

// Room for one file path built from a quest folder and a name.
constexpr int PATH_BUFFER_SIZE = 480;

// Fixed-size name fields in map files (tileset, music, event targets).
constexpr int NAME_FIELD_SIZE = 80;

// The interval timers' clock, 1,193,181 units a second: timer periods, the
// virtual time and a recording's periods count in it.
constexpr int64_t TIMER_UNITS_PER_SECOND = 1193181;

// Engine.prj: the start tile (two bytes) and the first map's 80-byte name.
constexpr int START_FILE_SIZE = 82;
