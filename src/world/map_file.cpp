// The map file's exact byte layout, little-endian, no header. Structural
// faults (a count not backed by bytes, an event off the map) are always
// errors; what the game reads past is an error only when strict.
#include "world/map_file.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/paths.h"

namespace {

constexpr size_t NAME_BYTES = NAME_FIELD_SIZE;

// Names with one kind of byte the game reads past: how many, and the first.
struct Tally {
    size_t count = 0;
    size_t offset = 0;
    std::string label;
};

// How each kind is worded, for one name and for several.
struct NameFault {
    const char* one;     // "has ... its ..."
    const char* many;    // "have ... their ..."
    const char* ignored;
};
const NameFault UNTERMINATED = {"has no NUL inside its 80 bytes", "have no NUL inside their 80 bytes",
                                "the game reads the first 79"};
const NameFault STRAY = {"has stray bytes after its NUL", "have stray bytes after their NUL",
                         "the game ignores them"};

// A cursor over the file's bytes that the read functions share and move forward. u8, u16, u32 and
// name do no bounds check of their own, so a need() covering their bytes must have succeeded
// first. That keeps pos at or below size, which the unsigned subtractions in need() and
// parse_map_bytes rely on.
struct Reader {
    const uint8_t* data;
    size_t size;
    MapStrictness strictness;
    MapFileNote& error;
    size_t pos = 0;
    Tally stray, unterminated;

    bool fail(size_t at, std::string what) {
        error = {at, std::move(what)};
        return false;
    }
    // Fails at the offset where a `what` of `n` bytes should start.
    bool need(size_t n, const char* what) {
        // Comparing what is left, rather than pos + n with size, cannot overflow. With size 100
        // and pos 90, a need of 10 passes and a need of 11 fails with "10 of 11 bytes present".
        if (size - pos >= n) return true;
        return fail(pos, "file ends inside " + std::string(what) + " (" + std::to_string(size - pos) +
                             " of " + std::to_string(n) + " bytes present)");
    }
    // A name the game reads past a part of: refused when strict, else counted.
    bool tolerate(Tally& t, const NameFault& fault, size_t at, const char* label) {
        if (strictness == MapStrictness::Strict) return fail(at, std::string(label) + " " + fault.one);
        if (t.count++ == 0) {
            t.offset = at;
            t.label = label;
        }
        return true;
    }
    uint8_t u8() { return data[pos++]; }
    uint16_t u16() {
        uint16_t v = le16(data + pos);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = le32(data + pos);
        pos += 4;
        return v;
    }
    // An 80-byte field, already known to be there. The game reads up to the
    // NUL, or 79 bytes when there is none.
    bool name(std::string& out, const char* what) {
        const uint8_t* f = data + pos;
        const void* nul = std::memchr(f, 0, NAME_BYTES);
        size_t len = nul ? size_t(static_cast<const uint8_t*>(nul) - f) : NAME_BYTES - 1;
        if (!nul && !tolerate(unterminated, UNTERMINATED, pos, what)) return false;
        // Looks only behind a NUL, so a name lands in one tally at most: unterminated with the
        // field's offset, or stray with the offset of its first non-zero byte. A NUL at index 5
        // and a non-zero byte at index 9 give pos + 9.
        for (size_t i = len + 1; nul && i < NAME_BYTES; i++)
            if (f[i]) {
                if (!tolerate(stray, STRAY, pos + i, what)) return false;
                break;
            }
        out.assign(reinterpret_cast<const char*>(f), len);
        // Advances by the whole field whatever the name's length, or the fields after it would be
        // read from the wrong place.
        pos += NAME_BYTES;
        return true;
    }
};

// One warning for each kind, naming the first name that shows it.
void report(const Tally& t, const NameFault& fault, std::vector<MapFileNote>& warnings) {
    if (t.count == 0) return;
    const std::string names =
        t.count == 1 ? t.label + " " + fault.one
                     : t.label + " and " + std::to_string(t.count - 1) + " other names " + fault.many;
    warnings.push_back({t.offset, names + "; " + fault.ignored});
}

bool read_cells(Reader& r, MapFile& m) {
    if (!r.need(2, "the map size")) return false;
    m.width = r.u8();
    m.height = r.u8();
    // At most 255 * 255 = 65025 cells, or 455175 bytes. A width or height of 0 is no error here:
    // it gives no cells, and reading goes on with the names.
    const size_t ncells = size_t(m.width) * m.height;
    // Checked for the whole block before the resize, so a size the file cannot back allocates no
    // cells and the loop below can read without further checks.
    if (!r.need(ncells * MAP_CELL_BYTES, "the cell records")) return false;
    m.cells.resize(ncells);
    for (MapFileCell& c : m.cells) {
        for (uint16_t& t : c.layer) t = r.u16();
        c.attribute = r.u8();
    }
    return true;
}

bool read_names(Reader& r, MapFile& m) {
    std::string* names[4] = {&m.tileset, &m.charset, &m.monsterset, &m.music};
    const char* labels[4] = {"the tileset name", "the character set name", "the monster set name",
                             "the music name"};
    // need() has to come first, as name() may scan all 80 bytes of the field. Checking one field
    // at a time lets the error name the one the file breaks off in.
    for (int i = 0; i < 4; i++)
        if (!r.need(NAME_BYTES, labels[i]) || !r.name(*names[i], labels[i])) return false;
    return true;
}

bool read_events(Reader& r, MapFile& m) {
    if (!r.need(2, "the event count")) return false;
    const uint16_t n = r.u16();
    if (!r.need(size_t(n) * MAP_EVENT_BYTES, "the event records")) return false;
    m.events.resize(n);
    for (MapFileEvent& e : m.events) {
        const size_t at = r.pos;
        e.x = r.u8();
        e.y = r.u8();
        // The coordinates index map_cells directly in install_grid, and release_map_events visits
        // only cells inside the map, so it would not free an event beyond the edge. On a 20 x 15
        // map, x = 19 passes and x = 20 fails.
        if (e.x >= m.width || e.y >= m.height)
            return r.fail(at, "event cell (" + std::to_string(e.x) + ", " + std::to_string(e.y) +
                                  ") lies outside the " + std::to_string(m.width) + " x " +
                                  std::to_string(m.height) + " map");
        e.type = r.u8();
        e.target_x = r.u8();
        e.target_y = r.u8();
        e.trigger = r.u8();
        if (!r.name(e.name, "the event name")) return false;
        e.value = r.u16();
    }
    return true;
}

bool read_npcs(Reader& r, MapFile& m) {
    if (!r.need(1, "the character count")) return false;
    const uint8_t n = r.u8();
    if (!r.need(size_t(n) * MAP_NPC_BYTES, "the character records")) return false;
    m.npcs.resize(n);
    // The reads take 2 + 2 + 1 + 80 + 1 = 86 bytes and must keep matching MAP_NPC_BYTES. Whether
    // the characters fit the entity table is tested by read_game_map.
    for (MapFileNpc& c : m.npcs) {
        c.x2 = r.u16();
        c.y2 = r.u16();
        c.sprite = r.u8();
        if (!r.name(c.text_file, "the character's text file name")) return false;
        c.flags = r.u8();
    }
    return true;
}

bool read_monsters(Reader& r, MapFile& m) {
    if (!r.need(1, "the monster count")) return false;
    const uint8_t n = r.u8();
    if (!r.need(size_t(n) * MAP_MONSTER_BYTES, "the monster records")) return false;
    m.monsters.resize(n);
    // The reads add up to 19 bytes, MAP_MONSTER_BYTES. The spare fields have to be read as well,
    // to keep the next record in step.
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
    return true;
}

}  // namespace

std::string map_note_text(const MapFileNote& note) {
    return "offset " + std::to_string(note.offset) + ": " + note.what;
}

bool parse_map_bytes(const uint8_t* data, size_t size, MapStrictness strictness, MapFile& out,
                     MapFileNote& error, std::vector<MapFileNote>* warnings) {
    MapFile m;
    Reader r{data, size, strictness, error, 0, {}, {}};
    // The file holds no section offsets: each reader starts where the one before it stopped, so
    // this order is the format. read_events also needs the width and height that read_cells
    // stored.
    if (!read_cells(r, m) || !read_names(r, m) || !read_events(r, m) || !read_npcs(r, m) ||
        !read_monsters(r, m))
        return false;
    const size_t tail = size - r.pos;
    if (tail && strictness == MapStrictness::Strict)
        return r.fail(r.pos, std::to_string(tail) + " bytes follow the last record");
    if (warnings) {
        std::vector<MapFileNote> found;
        report(r.unterminated, UNTERMINATED, found);
        report(r.stray, STRAY, found);
        if (tail) found.push_back({r.pos, std::to_string(tail) + " bytes follow the last record; the game ignores them"});
        // The notes were gathered by kind, so they need sorting to follow the file. Entries the
        // caller's vector already held are not sorted and stay in front.
        std::sort(found.begin(), found.end(),
                  [](const MapFileNote& a, const MapFileNote& b) { return a.offset < b.offset; });
        warnings->insert(warnings->end(), found.begin(), found.end());
    }
    out = std::move(m);
    return true;
}

bool parse_map_file(const std::vector<uint8_t>& bytes, MapFile& out, std::string& err) {
    MapFileNote note;
    if (parse_map_bytes(bytes.data(), bytes.size(), MapStrictness::Strict, out, note)) return true;
    err = map_note_text(note);
    return false;
}
