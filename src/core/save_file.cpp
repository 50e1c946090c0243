/*
 * Turns a SaveRecord into the bytes of a save and back. encode_save puts the fields through Writer
 * one by one and closes with a checksum; decode_save takes them back through Reader in the same
 * order, so a change to one needs the same change in the other. It settles size and checksum
 * before it parses a field, and checks value ranges after. save_fits_map is a separate step
 * because it needs the map's size. Refusals go through fail, which fills the SaveProblem.
 */
#include "core/save_file.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/crc32.h"
#include "base/paths.h"
#include "base/records.h"
#include "base/sizes.h"
#include "entities/quest_rules.h"

namespace {

constexpr char MAGIC[4] = {'E', 'S', 'A', 'V'};
constexpr size_t HEADER_BYTES = 6;                    // magic and version
constexpr uint8_t GAUGE_MAX = 4;
constexpr uint8_t DIR_MAX = 3;
constexpr uint16_t FIRST_NEXT_LEVEL_EXP = 10;

// Appends low byte first by shifting, so the host's byte order and struct padding never reach the
// file: 0x1234 goes out as 34 12.
struct Writer {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
    void bytes(const void* p, size_t n) {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
    }
};

// Reads inside a buffer already known to be SAVE_FILE_BYTES long.
struct Reader {
    const uint8_t* p;
    size_t at = 0;
    uint8_t u8() { return p[at++]; }
    uint16_t u16() { uint16_t v = le16(p + at); at += 2; return v; }
    uint32_t u32() { uint32_t v = le32(p + at); at += 4; return v; }
    void bytes(void* d, size_t n) { std::memcpy(d, p + at, n); at += n; }
};

// Returns false in every case, so a check can refuse and leave in one statement.
bool fail(SaveProblem& why, const char* reason, std::string detail) {
    why.reason = reason;
    why.detail = std::move(detail);
    return false;
}

std::string num(long long v) { return std::to_string(v); }

// out can be filled even when this returns false; decode_save passes its local record, so its
// caller does not see that.
bool check_map_name(const uint8_t* field, char* out, SaveProblem& why) {
    const void* nul = std::memchr(field, 0, NAME_FIELD_SIZE);
    if (!nul) return fail(why, "bad map name", "the map name has no end inside its 80 bytes");
    size_t n = size_t(static_cast<const uint8_t*>(nul) - field);
    // Starts at the NUL itself, which passes as zero. The 6 in the message turns a field index
    // into a file offset: index 10 is byte 16.
    for (size_t i = n; i < (size_t)NAME_FIELD_SIZE; ++i)
        if (field[i]) return fail(why, "bad map name", "byte " + num(6 + i) + " after the map name is not zero");
    // The copy takes the NUL found above with it, so out is a terminated string before
    // name_is_safe reads it.
    std::memcpy(out, field, NAME_FIELD_SIZE);
    if (n == 0) return fail(why, "no map name", "the save names no map");
    if (!name_is_safe(out))
        return fail(why, "bad map name", std::string("the map name '") + out + "' leaves the Maps folder");
    return true;
}

bool check_values(const SaveRecord& r, SaveProblem& why) {
    const PlayerStats& s = r.stats;
    const char* bad = "bad values";
    if (r.dir > DIR_MAX) return fail(why, bad, "direction " + num(r.dir) + " is not 0 to 3");
    if (s.hp > s.max_hp) return fail(why, bad, "hp " + num(s.hp) + " is above max_hp " + num(s.max_hp));
    if (s.mp > s.max_mp) return fail(why, bad, "mp " + num(s.mp) + " is above max_mp " + num(s.max_mp));
    if (s.weapon_gauge > GAUGE_MAX) return fail(why, bad, "weapon_gauge " + num(s.weapon_gauge) + " is above 4");
    if (s.magic_gauge > GAUGE_MAX) return fail(why, bad, "magic_gauge " + num(s.magic_gauge) + " is above 4");
    if (r.hurt_grace > GRACE_PASSES)
        return fail(why, bad, "hurt_grace " + num(r.hurt_grace) + " is above " + num(GRACE_PASSES));
    if (s.level < 1) return fail(why, bad, "level 0: levels start at 1");
    if (s.next_level_exp < FIRST_NEXT_LEVEL_EXP)
        return fail(why, bad, "next_level_exp " + num(s.next_level_exp) + " is below its start value 10");
    // The game keeps the filled slots together and clears an emptied one.
    bool empty_seen = false;
    // Counts 3, 0, 2 are refused at slot 2, because slot 1 set empty_seen; 3, 2 and then zeros
    // pass if the ids of the zero slots are 0 too.
    for (int i = 0; i < INVENTORY_SLOTS; ++i) {
        if (s.item_counts[i] == 0) {
            empty_seen = true;
            if (s.item_ids[i] != 0)
                return fail(why, bad, "empty inventory slot " + num(i) + " holds item id " + num(s.item_ids[i]));
        } else if (empty_seen) {
            return fail(why, bad, "inventory slot " + num(i) + " is filled after an empty slot");
        }
    }
    return true;
}

}  // namespace

std::vector<uint8_t> encode_save(const SaveRecord& r) {
    Writer w;
    w.bytes(MAGIC, sizeof MAGIC);
    w.u16(SAVE_VERSION);
    char name[NAME_FIELD_SIZE] = {};   // zero after the NUL
    copy_name_field(name, r.map);
    // All 80 bytes go out, so the zeroed tail matters: check_map_name refuses a nonzero byte after
    // the NUL.
    w.bytes(name, sizeof name);
    w.u16(r.x);
    w.u16(r.y);
    w.u8(r.dir);
    const PlayerStats& s = r.stats;
    for (uint16_t v : {s.hp, s.mp, s.max_hp, s.max_mp, s.attack, s.defence}) w.u16(v);
    w.u8(s.weapon_gauge);
    w.u8(s.magic_gauge);
    w.bytes(s.item_counts, INVENTORY_SLOTS);
    w.bytes(s.item_ids, INVENTORY_SLOTS);
    for (uint16_t v : {s.level, s.exp, s.next_level_exp, s.gold}) w.u16(v);
    w.u32(r.rng);
    w.u32(r.play_passes);
    w.u8(r.hurt_grace);
    // Must stay last: the sum covers what is in the buffer so far, 162 bytes, before its own four
    // are added.
    w.u32(crc32_of(w.b.data(), w.b.size()));
    return w.b;
}

bool decode_save(const uint8_t* data, size_t size, SaveRecord& out, SaveProblem& why) {
    // The magic and version reads below need these 6 bytes; the exact size can be checked only
    // once the version is known.
    if (size < HEADER_BYTES)
        return fail(why, "file too short", "the file is " + num((long long)size) + " bytes; a save starts with 6 bytes of magic and version");
    if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0)
        return fail(why, "not a save", "the file does not start with the magic \"ESAV\"");
    const uint16_t version = le16(data + 4);
    if (version != 1 && version != SAVE_VERSION)
        return fail(why, "unknown version", "version " + num(version) + "; this game reads versions 1 and " + num(SAVE_VERSION));
    const size_t want = version == 1 ? SAVE_V1_FILE_BYTES : SAVE_FILE_BYTES;
    const std::string is = "; a version " + num(version) + " save is " + num((long long)want);
    if (size < want) return fail(why, "file too short", "the file is " + num((long long)size) + " bytes" + is);
    if (size > want) return fail(why, "file too long", "the file is " + num((long long)size) + " bytes" + is);
    const size_t CHECKED_BYTES = want - 4;   // all but the checksum
    Reader rd{data};
    rd.at = CHECKED_BYTES;
    const uint32_t stored = rd.u32();
    // Compared before any field is parsed, so a damaged byte is reported as a bad checksum and not
    // as an odd value.
    const uint32_t computed = crc32_of(data, CHECKED_BYTES);
    if (stored != computed) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "the checksum is 0x%08x; the bytes give 0x%08x", stored, computed);
        return fail(why, "bad checksum", detail);
    }

    // Zeroed, so a version 1 save, which skips the last two reads, leaves play_passes and
    // hurt_grace at 0.
    SaveRecord r{};
    if (!check_map_name(data + HEADER_BYTES, r.map, why)) return false;
    // The checksum read left the cursor at the end, and the name was taken straight from data; the
    // other fields start at byte 86.
    rd.at = HEADER_BYTES + NAME_FIELD_SIZE;
    r.x = rd.u16();
    r.y = rd.u16();
    r.dir = rd.u8();
    PlayerStats& s = r.stats;
    s.hp = rd.u16(); s.mp = rd.u16(); s.max_hp = rd.u16(); s.max_mp = rd.u16();
    s.attack = rd.u16(); s.defence = rd.u16();
    s.weapon_gauge = rd.u8();
    s.magic_gauge = rd.u8();
    rd.bytes(s.item_counts, INVENTORY_SLOTS);
    rd.bytes(s.item_ids, INVENTORY_SLOTS);
    s.level = rd.u16(); s.exp = rd.u16(); s.next_level_exp = rd.u16(); s.gold = rd.u16();
    r.rng = rd.u32();
    if (version >= 2) {
        r.play_passes = rd.u32();
        r.hurt_grace = rd.u8();
    }
    if (!check_values(r, why)) return false;
    // out changes only here, after the last check, so a refused save leaves the caller's record as
    // it was.
    out = r;
    return true;
}

// The uint16_t positions widen before the sums, so one near 65535 does not wrap. x and y are
// unsigned and need no check below 0; a box ending exactly on the map's edge fits.
bool save_fits_map(const SaveRecord& r, int map_width, int map_height, SaveProblem& why) {
    // A save does not store the hero's box: it is always the hero's own.
    if (r.x + HERO_BOX_W > map_width * TILE_SIZE || r.y + HERO_BOX_H > map_height * TILE_SIZE)
        return fail(why, "outside the map", "the hero at (" + num(r.x) + ", " + num(r.y) + ") lies outside the " +
                    num(map_width) + " x " + num(map_height) + " map " + r.map);
    return true;
}
