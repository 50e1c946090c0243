// The map file as plain data: exact byte layout, little-endian, no header.
// The reader is strict (it is the game maker's view of a file): every count
// must be backed by bytes, every name must end inside its field, events
// must lie on the map and nothing may follow the last monster. A file it
// accepts is written back byte for byte by write_map_file.
#include "world/map_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t NAME_BYTES = 80;
constexpr size_t CELL_BYTES = 7;
constexpr size_t EVENT_BYTES = 88;
constexpr size_t NPC_BYTES = 86;
constexpr size_t MONSTER_BYTES = 19;

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
    std::string& err;

    // Fails with the offset where a `what` of `n` bytes should start.
    bool need(size_t n, const char* what) {
        if (bytes.size() - pos >= n) return true;
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "offset %zu: file ends inside %s (%zu of %zu bytes present)",
                      pos, what, bytes.size() - pos, n);
        err = buf;
        return false;
    }
    uint8_t u8() { return bytes[pos++]; }
    uint16_t u16() {
        uint16_t v = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = uint32_t(bytes[pos]) | uint32_t(bytes[pos + 1]) << 8 |
                     uint32_t(bytes[pos + 2]) << 16 | uint32_t(bytes[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    // An 80-byte field that must hold its NUL; what follows the NUL must be
    // zero too, or the file would not survive a rewrite unchanged.
    bool name(std::string& out, const char* what) {
        const uint8_t* f = bytes.data() + pos;
        const void* nul = std::memchr(f, 0, NAME_BYTES);
        char buf[160];
        if (!nul) {
            std::snprintf(buf, sizeof buf, "offset %zu: %s has no NUL inside its 80 bytes",
                          pos, what);
            err = buf;
            return false;
        }
        size_t len = size_t(static_cast<const uint8_t*>(nul) - f);
        for (size_t i = len + 1; i < NAME_BYTES; i++) {
            if (f[i]) {
                std::snprintf(buf, sizeof buf,
                              "offset %zu: %s has stray bytes after its NUL", pos + i, what);
                err = buf;
                return false;
            }
        }
        out.assign(reinterpret_cast<const char*>(f), len);
        pos += NAME_BYTES;
        return true;
    }
};

void put_u8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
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
    o.insert(o.end(), NAME_BYTES - n, 0);
}

}  // namespace

bool parse_map_file(const std::vector<uint8_t>& bytes, MapFile& out, std::string& err) {
    MapFile m;
    Reader r{bytes, 0, err};
    char buf[160];

    if (!r.need(2, "the map size")) return false;
    m.width = r.u8();
    m.height = r.u8();
    size_t ncells = size_t(m.width) * m.height;
    if (!r.need(ncells * CELL_BYTES, "the cell records")) return false;
    m.cells.resize(ncells);
    for (MapFileCell& c : m.cells) {
        for (uint16_t& t : c.layer) t = r.u16();
        c.attribute = r.u8();
    }

    std::string* names[4] = {&m.tileset, &m.charset, &m.monsterset, &m.music};
    const char* labels[4] = {"the tileset name", "the character set name",
                             "the monster set name", "the music name"};
    for (int i = 0; i < 4; i++)
        if (!r.need(NAME_BYTES, labels[i]) || !r.name(*names[i], labels[i])) return false;

    if (!r.need(2, "the event count")) return false;
    uint16_t ne = r.u16();
    if (!r.need(size_t(ne) * EVENT_BYTES, "the event records")) return false;
    m.events.resize(ne);
    for (MapFileEvent& e : m.events) {
        size_t at = r.pos;
        e.x = r.u8();
        e.y = r.u8();
        if (e.x >= m.width || e.y >= m.height) {
            std::snprintf(buf, sizeof buf,
                          "offset %zu: event cell (%u, %u) lies outside the %u x %u map", at,
                          e.x, e.y, m.width, m.height);
            err = buf;
            return false;
        }
        e.type = r.u8();
        e.target_x = r.u8();
        e.target_y = r.u8();
        e.trigger = r.u8();
        if (!r.name(e.name, "the event name")) return false;
        e.value = r.u16();
    }

    if (!r.need(1, "the character count")) return false;
    uint8_t nn = r.u8();
    if (!r.need(size_t(nn) * NPC_BYTES, "the character records")) return false;
    m.npcs.resize(nn);
    for (MapFileNpc& c : m.npcs) {
        c.x2 = r.u16();
        c.y2 = r.u16();
        c.sprite = r.u8();
        if (!r.name(c.text_file, "the character's text file name")) return false;
        c.flags = r.u8();
    }

    if (!r.need(1, "the monster count")) return false;
    uint8_t nm = r.u8();
    if (!r.need(size_t(nm) * MONSTER_BYTES, "the monster records")) return false;
    m.monsters.resize(nm);
    for (MapFileMonster& mo : m.monsters) {
        mo.x = r.u16();
        mo.y = r.u16();
        mo.sprite = r.u8();
        mo.hp = r.u16();
        mo.mp = r.u16();
        mo.exp = r.u32();
        mo.spare_byte = r.u8();
        mo.spare_word = r.u16();
        mo.defence = r.u16();
        mo.move_class = r.u8();
    }

    if (r.pos != bytes.size()) {
        std::snprintf(buf, sizeof buf, "offset %zu: %zu bytes follow the last record", r.pos,
                      bytes.size() - r.pos);
        err = buf;
        return false;
    }
    out = std::move(m);
    return true;
}

std::vector<uint8_t> write_map_file(const MapFile& map) {
    std::vector<uint8_t> o;
    size_t ncells = size_t(map.width) * map.height;
    o.reserve(326 + ncells * CELL_BYTES + map.events.size() * EVENT_BYTES +
              map.npcs.size() * NPC_BYTES + map.monsters.size() * MONSTER_BYTES);
    put_u8(o, map.width);
    put_u8(o, map.height);
    for (size_t i = 0; i < ncells; i++) {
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
        put_u8(o, m.spare_byte);
        put_u16(o, m.spare_word);
        put_u16(o, m.defence);
        put_u8(o, m.move_class);
    }
    return o;
}
