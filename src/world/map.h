// The tile map: a fixed grid of cells and the binary map file.
#pragma once

#include <cstdint>
#include <string>

#include "world/map_file.h"

struct MIDI;

constexpr int MAP_CAPACITY = 255;

enum MapEventType : uint8_t { Warp = 0, Teleport = 1, Door = 2, Sign = 3, Shop = 4 };

struct MapEvent {
    uint8_t type;        // MapEventType
    uint8_t target_x;    // arrival tile
    uint8_t target_y;
    uint8_t trigger;     // how the hero's box must lie on the cell
    char name[80];       // map, text or store file
    uint16_t value;      // a Door's opened lower tile
};

struct MapCell {
    uint16_t layer[3];   // ground, middle, top tile numbers
    uint8_t attribute;   // 0 open; see collision
    MapEvent* event;     // owned by the cell
};

extern MapCell map_cells[MAP_CAPACITY][MAP_CAPACITY];   // [x][y]
extern uint8_t map_width;
extern uint8_t map_height;
extern char tileset_name[80];
extern char charset_name[80];
extern char monsterset_name[80];
extern char music_name[80];
extern MIDI* current_music;
extern char current_map_name[80];   // name load_map was last given

MapEvent* new_map_event(uint8_t type, uint8_t target_x, uint8_t target_y,
                        uint8_t trigger, const char* name);
void load_map(const char* name);
uint8_t get_map_width();
uint8_t get_map_height();
// Releases every event inside the loaded map.
void release_map_events();
// Clears the whole grid and the names (start-up).
void clear_world();

// Reads a map file's bytes as the game does, without touching the world:
// the tolerant reading (map_file.h), and room in the entity table for its
// characters and monsters. Returns false with a message naming the fault.
bool read_game_map(const unsigned char* data, long size, MapFile& out, std::string& err);
// The same check, without the record.
bool validate_map_bytes(const unsigned char* data, long size, std::string& err);
