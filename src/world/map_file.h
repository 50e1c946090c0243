// A map file as plain data, independent of the live world. There is one
// reader for everybody: load_map installs its record into the world, and
// the linter, the game maker's tools and the fuzzer read maps through it
// too, so they all see the map the game plays. Writing is the tools' part
// (map_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Record sizes in the file; names are NAME_FIELD_SIZE-byte fields.
constexpr int MAP_CELL_BYTES = 7;
constexpr int MAP_EVENT_BYTES = 88;
constexpr int MAP_NPC_BYTES = 86;
constexpr int MAP_MONSTER_BYTES = 19;

struct MapFileCell {
    uint16_t layer[3];
    uint8_t attribute;
};

// The event type byte's values (MapEventType), by the names the tools show.
constexpr int EVENT_TYPE_COUNT = 5;
inline constexpr const char* EVENT_TYPE_NAMES[EVENT_TYPE_COUNT] = {"Warp", "Teleport", "Door", "Sign", "Shop"};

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

// What to make of the bytes the game reads past: bytes after a name's NUL,
// a name that fills its 80 bytes with no NUL (the game keeps the first 79)
// and bytes after the last monster record. A count not backed by bytes and
// an event off the map are errors either way.
enum class MapStrictness {
    Tolerant,   // read on as the game does; each kind is one warning
    Strict,     // refuse them: a file taken is written back byte for byte
};

// A fault found at a byte of the file.
struct MapFileNote {
    size_t offset = 0;
    std::string what;
};

// "offset N: what".
std::string map_note_text(const MapFileNote& note);

// Parses a whole map file. On failure returns false with the first fault in
// `error` and leaves `out` untouched. When it is given, `warnings` gets the
// tolerated bytes of a file taken, in the order of the file.
bool parse_map_bytes(const uint8_t* data, size_t size, MapStrictness strictness, MapFile& out,
                     MapFileNote& error, std::vector<MapFileNote>* warnings = nullptr);

// The strict reading, the fault as map_note_text words it.
bool parse_map_file(const std::vector<uint8_t>& bytes, MapFile& out, std::string& err);
