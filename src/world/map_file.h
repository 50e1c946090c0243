// A map file as plain data, independent of the live world: read and written
// by the game maker's tools (Tiled import and export, dump, lint) and by
// tests. The game itself loads maps through load_map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapFileCell {
    uint16_t layer[3];
    uint8_t attribute;
};

struct MapFileEvent {
    uint8_t x, y;            // cell holding the event
    uint8_t type, target_x, target_y, trigger;
    std::string name;        // at most 79 bytes
    uint16_t value;
};

struct MapFileNpc {
    uint16_t x2, y2;         // stored at twice the pixel position
    uint8_t sprite;
    std::string text_file;
    uint8_t flags;
};

struct MapFileMonster {
    uint16_t x, y;
    uint8_t sprite;
    uint16_t hp, mp;
    uint32_t exp;
    uint8_t spare_byte;
    uint16_t spare_word;
    uint16_t defence;
    uint8_t move_class;
};

struct MapFile {
    uint8_t width = 0, height = 0;
    std::vector<MapFileCell> cells;   // row by row: cells[y * width + x]
    std::string tileset, charset, monsterset, music;
    std::vector<MapFileEvent> events;
    std::vector<MapFileNpc> npcs;
    std::vector<MapFileMonster> monsters;
};

// Parses a whole map file. Returns false with a message (naming the byte
// offset) when the bytes are short or inconsistent.
bool parse_map_file(const std::vector<uint8_t>& bytes, MapFile& out, std::string& err);
// Serialises; names longer than 79 bytes are cut.
std::vector<uint8_t> write_map_file(const MapFile& map);
