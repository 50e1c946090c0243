// The tile map: a fixed grid of cells and the binary map file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/records.h"
#include "base/sizes.h"
#include "world/map_file.h"

struct MIDI;

static_assert(Shop + 1 == EVENT_TYPE_COUNT, "one name for each event type");

extern char tileset_name[NAME_FIELD_SIZE];
extern char charset_name[NAME_FIELD_SIZE];
extern char monsterset_name[NAME_FIELD_SIZE];
extern char music_name[NAME_FIELD_SIZE];

MapEvent* new_map_event(uint8_t type, uint8_t target_x, uint8_t target_y,
                        uint8_t trigger, const char* name);
void load_map(const char* name);
// The second half of load_map: `map`, already read, becomes the world as
// the map called `name`.
void enter_map(const char* name, const MapFile& map);
// True when every set load_map would load for `m` (one whose name differs
// from the loaded one's) is a picture that can be read; otherwise false with
// `why`. A map whose sets fail would end the game on entering it.
bool map_sets_usable(const MapFile& m, std::string& why);
// The cells, names and events of `m` in the world, without loading its sets,
// characters or monsters: for a tool that draws the map from its file.
void install_map_grid(const MapFile& m);
// The part of load_map that needs no file: the old map's figures go, the
// record's grid, events, characters and monsters come in (the hero in slot
// 0). No pictures, no music.
void install_map_record(const MapFile& map);
uint8_t get_map_width();
uint8_t get_map_height();
// Releases every event inside the loaded map.
void release_map_events();
// Stops the map's music and releases it.
void stop_map_music();
// Clears the whole grid and the names (start-up).
void clear_world();

// Reads the file at `path` into `bytes` as the game does: a regular file, at
// most the bytes a map can use (anything after is ignored). False when it
// cannot be read; `err` (when given) then says why.
bool read_map_bytes(const char* path, std::vector<unsigned char>& bytes, std::string* err = nullptr);
// Reads a map file's bytes as the game does, without touching the world:
// the tolerant reading (map_file.h), and room in the entity table for its
// characters and monsters. Returns false with a message naming the fault.
bool read_game_map(const unsigned char* data, long size, MapFile& out, std::string& err);
// The same check, without the record.
bool validate_map_bytes(const unsigned char* data, long size, std::string& err);
