// The strict writer of map files; the layout is described in map_file.h.
#include "quest/map_writer.h"

#include <cstring>
#include <string>

#include "base/paths.h"

namespace {

// The full width of a name field, closing zero included, so a name itself gets at most one byte
// less.
constexpr size_t NAME_BYTES = NAME_FIELD_SIZE;

void put_u8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
// Low byte first on every host: 0x1234 goes out as 34 12.
void put_u16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; i++) o.push_back(uint8_t(v >> (8 * i)));
}
void put_name(std::vector<uint8_t>& o, const std::string& s) {
    size_t n = s.size() < NAME_BYTES - 1 ? s.size() : NAME_BYTES - 1;
    // A name is cut at an embedded NUL as the game would read it.
    const void* nul = std::memchr(s.data(), 0, n);
    if (nul) n = size_t(static_cast<const char*>(nul) - s.data());
    o.insert(o.end(), s.begin(), s.begin() + long(n));
    // Zeros fill the field to its fixed width, which keeps the records after it in place. As n is
    // at most NAME_BYTES - 1, at least one zero ends the name.
    o.insert(o.end(), NAME_BYTES - n, 0);
}

}  // namespace

std::vector<uint8_t> write_map_file(const MapFile& map) {
    std::vector<uint8_t> o;
    // The cell count comes from the size in the header, not from the cell list, since a reader can
    // only work it out from width and height.
    size_t ncells = size_t(map.width) * map.height;
    // 326 is what remains in an empty map: 2 size bytes, four 80-byte names, a 2-byte event count
    // and two 1-byte counts. It only reserves room, so a wrong sum would change no output.
    o.reserve(326 + ncells * MAP_CELL_BYTES + map.events.size() * MAP_EVENT_BYTES +
              map.npcs.size() * MAP_NPC_BYTES + map.monsters.size() * MAP_MONSTER_BYTES);
    put_u8(o, map.width);
    put_u8(o, map.height);
    for (size_t i = 0; i < ncells; i++) {
        // A short cell list is filled up with zero cells, and cells beyond width times height are
        // not written.
        MapFileCell c = i < map.cells.size() ? map.cells[i] : MapFileCell{{0, 0, 0}, 0};
        for (uint16_t t : c.layer) put_u16(o, t);
        put_u8(o, c.attribute);
    }
    put_name(o, map.tileset);
    put_name(o, map.charset);
    put_name(o, map.monsterset);
    put_name(o, map.music);

    // The counts are as wide as the file allows; extra records are dropped.
    size_t ne = map.events.size() < 65535 ? map.events.size() : 65535;
    // The clipped count is written, not the list's size: it must match the records that follow, or
    // everything after them would be read from the wrong place.
    put_u16(o, uint16_t(ne));
    for (size_t i = 0; i < ne; i++) {
        const MapFileEvent& e = map.events[i];
        put_u8(o, e.x);
        put_u8(o, e.y);
        put_u8(o, e.type);
        put_u8(o, e.target_x);
        put_u8(o, e.target_y);
        put_u8(o, e.trigger);
        put_name(o, e.name);
        put_u16(o, e.value);
    }
    size_t nn = map.npcs.size() < 255 ? map.npcs.size() : 255;
    // One byte holds this count, hence the limit of 255.
    put_u8(o, uint8_t(nn));
    for (size_t i = 0; i < nn; i++) {
        const MapFileNpc& c = map.npcs[i];
        put_u16(o, c.x2);
        put_u16(o, c.y2);
        put_u8(o, c.sprite);
        put_name(o, c.text_file);
        put_u8(o, c.flags);
    }
    size_t nm = map.monsters.size() < 255 ? map.monsters.size() : 255;
    put_u8(o, uint8_t(nm));
    for (size_t i = 0; i < nm; i++) {
        const MapFileMonster& m = map.monsters[i];
        put_u16(o, m.x);
        put_u16(o, m.y);
        put_u8(o, m.sprite);
        put_u16(o, m.hp);
        put_u16(o, m.mp);
        put_u32(o, m.exp);
        // The spare fields go out as they were read, or a map would not come back byte for byte.
        put_u8(o, m.spare_byte);
        put_u16(o, m.spare_word);
        put_u16(o, m.defence);
        put_u8(o, m.move_class);
    }
    return o;
}
