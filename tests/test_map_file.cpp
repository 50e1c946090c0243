// The map file's byte layout: sizes, field order, strict rejection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "world/map_file.h"
#include "quest/map_writer.h"

namespace {

// The smallest map used here: six cells, four names and no records. The layers hold i, 100 + i and
// 560 + i, so a layer or cell written in the wrong place shows up as a wrong number.
MapFile small_map() {
    MapFile m;
    m.width = 3;
    m.height = 2;
    for (int i = 0; i < 6; i++)
        m.cells.push_back({{uint16_t(i), uint16_t(100 + i), uint16_t(560 + i)}, uint8_t(i % 3)});
    m.tileset = "Village.bmp";
    m.charset = "Villagers.bmp";
    m.monsterset = "Field.bmp";
    m.music = "Theme.mid";
    return m;
}

// Adds three events, one character and one monster. Two events share cell (2, 1), so a reader that
// sorted or merged them would be noticed, and values such as 0x01020304 have different bytes, so a
// swapped byte order would be too.
MapFile full_map() {
    MapFile m = small_map();
    m.events.push_back({2, 1, 0, 7, 9, 0, "Inn.map", 0});
    m.events.push_back({2, 1, 2, 4, 5, 3, "House.map", 0x1234});
    m.events.push_back({0, 0, 3, 0, 0, 1, "sign.txt", 0});
    m.npcs.push_back({101, 51, 2, "elder.txt", 1});
    m.monsters.push_back({300, 0xBEEF, 1, 40, 7, 0x01020304, 0xAB, 0xCDEF, 3, 2});
    return m;
}

// Reads two bytes with the low one first. The shift binds tighter than the or, so no further
// parentheses are needed; at + 1 must lie inside the vector.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(MapFile, EmptyThreeByTwoIs368Bytes) {
    // The sum is 2 size bytes, 6 cells of 7 bytes, 4 names of 80 bytes, a 2-byte event count and
    // one byte each for the character and monster counts: 2 + 42 + 320 + 4 = 368.
    std::vector<uint8_t> bytes = write_map_file(small_map());
    ASSERT_EQ(bytes.size(), 368u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    // Cell (1, 0) is record 1: layer 0 = 1, layer 1 = 101, layer 2 = 561, attribute 1.
    EXPECT_EQ(u16_at(bytes, 2 + 7), 1);
    EXPECT_EQ(u16_at(bytes, 2 + 7 + 2), 101);
    EXPECT_EQ(u16_at(bytes, 2 + 7 + 4), 561);
    EXPECT_EQ(bytes[2 + 7 + 6], 1);
    // Names start at 2 + 42 = 44. The string comparison stops at the NUL, so it also needs the
    // name to be terminated inside its field.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[44]), "Village.bmp");
    // The music is the fourth name, three fields of 80 bytes further on, at 284. It ends at 364,
    // where the event count follows.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[44 + 240]), "Theme.mid");
    EXPECT_EQ(u16_at(bytes, 364), 0);  // no events
    EXPECT_EQ(bytes[366], 0);          // no characters
    EXPECT_EQ(bytes[367], 0);          // no monsters

    MapFile back;
    std::string err;
    ASSERT_TRUE(parse_map_file(bytes, back, err)) << err;
    // Comparing the rewritten bytes covers every field at once, including those not looked at
    // above.
    EXPECT_EQ(write_map_file(back), bytes);
}

TEST(MapFile, RecordsKeepEveryFieldAndOrder) {
    MapFile m = full_map();
    std::vector<uint8_t> bytes = write_map_file(m);
    // 88 bytes for an event, 86 for a character and 19 for a monster: 368 + 264 + 86 + 19 = 737.
    ASSERT_EQ(bytes.size(), 368u + 3 * 88 + 86 + 19);
    // Event 1 starts after the 2-byte count at 364.
    size_t e1 = 366 + 88;
    EXPECT_EQ(bytes[e1 + 2], 2);          // type Door
    EXPECT_EQ(bytes[e1 + 5], 3);          // trigger
    EXPECT_EQ(u16_at(bytes, e1 + 86), 0x1234);
    // The events end at 366 + 264 = 630, where the one-byte character count stands; the record
    // begins behind it at 631.
    size_t npc = 366 + 3 * 88 + 1;
    EXPECT_EQ(u16_at(bytes, npc), 101);   // stored doubled, odd kept
    EXPECT_EQ(bytes[npc + 85], 1);
    // The character record takes 86 bytes and the monster count one more, so the monster begins at
    // 718 and its 19 bytes end the file at 737.
    size_t mon = npc + 86 + 1;
    EXPECT_EQ(u16_at(bytes, mon + 2), 0xBEEF);
    EXPECT_EQ(bytes[mon + 9], 0x04);      // exp, little-endian
    EXPECT_EQ(bytes[mon + 12], 0x01);
    EXPECT_EQ(bytes[mon + 13], 0xAB);     // spare_byte before spare_word
    EXPECT_EQ(u16_at(bytes, mon + 14), 0xCDEF);
    EXPECT_EQ(u16_at(bytes, mon + 16), 3);
    EXPECT_EQ(bytes[mon + 18], 2);

    MapFile back;
    std::string err;
    ASSERT_TRUE(parse_map_file(bytes, back, err)) << err;
    ASSERT_EQ(back.events.size(), 3u);
    EXPECT_EQ(back.events[0].name, "Inn.map");
    EXPECT_EQ(back.events[1].name, "House.map");  // same cell, order kept
    EXPECT_EQ(back.events[1].value, 0x1234);
    EXPECT_EQ(back.npcs[0].x2, 101);
    EXPECT_EQ(back.npcs[0].text_file, "elder.txt");
    EXPECT_EQ(back.monsters[0].exp, 0x01020304u);
    EXPECT_EQ(back.monsters[0].spare_word, 0xCDEF);
    EXPECT_EQ(write_map_file(back), bytes);
}

TEST(MapFile, LongNamesAreCutAt79Bytes) {
    MapFile m = small_map();
    // A field has 80 bytes and the last must stay free for the NUL. The excess is dropped without
    // moving what follows, so the file is still 368 bytes.
    m.music = std::string(100, 'x');
    std::vector<uint8_t> bytes = write_map_file(m);
    ASSERT_EQ(bytes.size(), 368u);
    MapFile back;
    std::string err;
    ASSERT_TRUE(parse_map_file(bytes, back, err)) << err;
    EXPECT_EQ(back.music, std::string(79, 'x'));
}

// Each case first cuts the full map to keep bytes and then may change one of them. Offset 0 stands
// for no change, so the first byte of a file cannot be poked.
struct BadCase {
    const char* what;
    size_t keep;          // bytes of the full map kept
    size_t poke_at;       // byte changed (0: none)
    uint8_t poke;
    std::string message;  // the whole error
};

TEST(MapFile, BrokenFilesAreRejectedWithTheirOffset) {
    const std::vector<uint8_t> good = write_map_file(full_map());
    // The same sums as above: the character count is at 630 and the monster count at 717. Cutting
    // at one of them leaves 0 of its 1 byte.
    const size_t npc_count = 366 + 3 * 88, mon_count = npc_count + 1 + 86;
    const std::string mon = std::to_string(mon_count);
    // An error gives the start of the field or block that is cut, not the end of the file. Cut at
    // 30, the cells start at 2 and 28 of their 42 bytes are there. An event count of 200 asks for
    // 200 x 88 = 17600 bytes. Column 3 is the first one outside a map 3 wide.
    const BadCase cases[] = {
        {"empty", 0, 0, 0, "offset 0: file ends inside the map size (0 of 2 bytes present)"},
        {"inside the cells", 30, 0, 0,
         "offset 2: file ends inside the cell records (28 of 42 bytes present)"},
        {"inside a name", 100, 0, 0,
         "offset 44: file ends inside the tileset name (56 of 80 bytes present)"},
        {"before the event count", 364, 0, 0,
         "offset 364: file ends inside the event count (0 of 2 bytes present)"},
        {"inside the events", 400, 0, 0,
         "offset 366: file ends inside the event records (34 of 264 bytes present)"},
        {"before the character count", npc_count, 0, 0,
         "offset " + std::to_string(npc_count) +
             ": file ends inside the character count (0 of 1 bytes present)"},
        {"before the monster count", mon_count, 0, 0,
         "offset " + mon + ": file ends inside the monster count (0 of 1 bytes present)"},
        {"inside the monsters", good.size() - 1, 0, 0,
         "offset " + std::to_string(mon_count + 1) +
             ": file ends inside the monster records (18 of 19 bytes present)"},
        {"count promises more events", good.size(), 364, 200,
         "offset 366: file ends inside the event records (" +
             std::to_string(good.size() - 366) + " of 17600 bytes present)"},
        {"event off the map", good.size(), 366, 3,
         "offset 366: event cell (3, 1) lies outside the 3 x 2 map"},
    };
    for (const BadCase& c : cases) {
        std::vector<uint8_t> b(good.begin(), good.begin() + long(c.keep));
        if (c.poke_at) b[c.poke_at] = c.poke;
        MapFile out;
        // A marker that no map here has as its width; if it is still there after a failed parse,
        // the output was left alone.
        out.width = 77;
        std::string err;
        EXPECT_FALSE(parse_map_file(b, out, err)) << c.what;
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_EQ(out.width, 77) << c.what << ": output touched on failure";
        // The game's reading refuses them just the same.
        MapFileNote fault;
        std::vector<MapFileNote> warnings;
        // Tolerance covers ignored bytes only. A file that is cut short or has an event off the
        // map gets the same error in the same words, and no warnings beside it.
        EXPECT_FALSE(parse_map_bytes(b.data(), b.size(), MapStrictness::Tolerant, out, fault, &warnings)) << c.what;
        EXPECT_EQ(map_note_text(fault), c.message) << c.what;
        EXPECT_TRUE(warnings.empty()) << c.what;
        EXPECT_EQ(out.width, 77) << c.what << ": output touched on failure";
    }
}

TEST(MapFile, NamesAndTailMustBeClean) {
    const std::vector<uint8_t> good = write_map_file(full_map());
    std::string err;
    MapFile out;

    std::vector<uint8_t> b = good;
    std::memset(&b[44], 'a', 80);  // tileset name fills its field
    EXPECT_FALSE(parse_map_file(b, out, err));
    EXPECT_EQ(err, "offset 44: the tileset name has no NUL inside its 80 bytes");

    b = good;
    // The name takes 11 bytes and its NUL, so byte 70 of the field lies well behind it: 44 + 70 =
    // 114.
    b[44 + 70] = 'z';  // garbage after the terminator would not survive a rewrite
    EXPECT_FALSE(parse_map_file(b, out, err));
    EXPECT_EQ(err, "offset 114: the tileset name has stray bytes after its NUL");

    b = good;
    // A zero byte counts as extra too, so padding at the end is refused in the strict reading.
    b.push_back(0);
    EXPECT_FALSE(parse_map_file(b, out, err));
    EXPECT_EQ(err, "offset " + std::to_string(good.size()) + ": 1 bytes follow the last record");
}

// What the game reads past, the tolerant reading reads past too: the record
// is the map the game plays, and each kind of ignored byte is one warning,
// in the order of the file.
TEST(MapFile, TolerantReadingTakesWhatTheGameIgnoresAndSaysWhere) {
    const MapFile clean_map = full_map();
    const std::vector<uint8_t> clean = write_map_file(clean_map);
    // An event name comes 6 bytes into its record and a character's text file name 5 bytes into
    // its own, which gives 460 and 636.
    const size_t event1_name = 366 + 88 + 6, npc_name = 366 + 3 * 88 + 1 + 5;
    // Names of 79 characters leave just the NUL in byte 79 of the field. Overwriting that byte
    // removes the terminator, yet the first 79 bytes still give the same name, so the map read is
    // unchanged.
    MapFile long_names = clean_map;
    long_names.events[2].name = std::string(79, 's');
    long_names.npcs[0].text_file = std::string(79, 't');
    const std::vector<uint8_t> long_clean = write_map_file(long_names);
    const struct {
        const char* what;
        const std::vector<uint8_t>* game;   // the map as the game reads it
        std::function<void(std::vector<uint8_t>&)> spoil;
        std::vector<std::string> warnings;
    } cases[] = {
        {"one name", &clean, [](std::vector<uint8_t>& b) { b[44 + 79] = 1; },
         {"offset 123: the tileset name has stray bytes after its NUL; the game ignores them"}},
        {"several names", &clean, [&](std::vector<uint8_t>& b) {
             // Both bytes fall into the same event name and count as one name. With the
             // character's name that makes 2 others, and the warning takes its offset from the
             // music name at 359, the earliest in the file although it is spoiled last.
             b[event1_name + 20] = 'x';
             b[event1_name + 21] = 'y';
             b[npc_name + 60] = 'z';
             b[44 + 240 + 75] = 'w';
         }, {"offset 359: the music name and 2 other names have stray bytes after their NUL; the game ignores them"}},
        {"names filling their fields", &long_clean, [&](std::vector<uint8_t>& b) {
             b[366 + 2 * 88 + 6 + 79] = 's';
             b[npc_name + 79] = 't';
         }, {"offset 548: the event name and 1 other names have no NUL inside their 80 bytes; the game reads the first 79"}},
        {"bytes after the last record", &clean, [](std::vector<uint8_t>& b) { b.insert(b.end(), 3, 0); },
         {"offset " + std::to_string(clean.size()) + ": 3 bytes follow the last record; the game ignores them"}},
        {"all kinds at once", &long_clean, [&](std::vector<uint8_t>& b) {
             // The damage is done out of file order, yet the warnings must come as 74, 636 and the
             // end of the file, one for each kind.
             b[npc_name + 79] = 't';
             b[44 + 30] = 'q';
             b.push_back(9);
         }, {"offset 74: the tileset name has stray bytes after its NUL; the game ignores them",
             "offset " + std::to_string(npc_name) + ": the character's text file name has no NUL inside its 80 bytes; the game reads the first 79",
             "offset " + std::to_string(long_clean.size()) + ": 1 bytes follow the last record; the game ignores them"}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> b = *c.game;
        c.spoil(b);
        MapFile read;
        MapFileNote fault;
        std::vector<MapFileNote> warnings;
        ASSERT_TRUE(parse_map_bytes(b.data(), b.size(), MapStrictness::Tolerant, read, fault, &warnings))
            << c.what << ": " << map_note_text(fault);
        std::vector<std::string> texts;
        for (const MapFileNote& w : warnings) texts.push_back(map_note_text(w));
        EXPECT_EQ(texts, c.warnings) << c.what;
        // Writing the result must give back the bytes before the damage, so nothing of the ignored
        // bytes may have slipped into a field.
        EXPECT_EQ(write_map_file(read), *c.game) << c.what;
        // Strict, the first of them is the error.
        std::string err;
        EXPECT_FALSE(parse_map_file(b, read, err)) << c.what;
        // Only the part before the first colon is compared, as the strict text has its own
        // wording. Each row expects at least one warning, which warnings[0] relies on.
        EXPECT_EQ(err.substr(0, err.find(':')), "offset " + std::to_string(warnings[0].offset)) << c.what << ": " << err;
    }
    // A clean file gives no warning.
    MapFile read;
    MapFileNote fault;
    std::vector<MapFileNote> warnings;
    ASSERT_TRUE(parse_map_bytes(clean.data(), clean.size(), MapStrictness::Tolerant, read, fault, &warnings));
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
