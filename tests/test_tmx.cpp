// Tiled maps: lossless round trips, every layer encoding, errors with lines.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "world/map_file.h"
#include "quest/map_writer.h"
#include "quest/tmx.h"
#include "support/tool.h"

namespace {

// A small deterministic generator so the maps differ but never change.
struct Lcg {
    // Holds the whole state. Callers set it by brace initialisation with the seed, and unsigned
    // arithmetic wraps it modulo 2^32 by definition, so a seed gives the same sequence on every
    // platform.
    uint32_t s;
    // Returns a value in 0..n-1, so n must not be zero. The low bits of such a generator repeat
    // quickly (the lowest merely alternates), which is why eight are shifted out before the
    // remainder is taken. The 24 bits left still cover the largest n used here, 65536.
    uint32_t next(uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

// Experience is stored in 32 bits but a kill counts 16: the converter
// refuses more, naming the range, instead of letting the game cut it.
TEST(Tmx, MonsterExperienceAboveWhatAKillCountsIsRefused) {
    MapFile m;
    m.width = m.height = 1;
    m.cells.push_back({{1, 0, 0}, 0});
    m.tileset = "Village.bmp";
    // The last accepted value and the first refused one: 65535 is the most that 16 bits hold.
    for (uint32_t exp : {65535u, 65536u}) {
        m.monsters = {{0, 0, 0, 1, 0, exp, 0, 0, 0, 1}};
        std::string tmx, err;
        // The export must succeed for both values, since the range is enforced only on the way
        // back. That is what lets the test build a document holding 65536.
        ASSERT_TRUE(map_to_tmx(m, tmx_tsx_name(m.tileset), tmx, err)) << err;
        MapFile back;
        const bool ok = tmx_to_map(tmx, back, err);
        EXPECT_EQ(ok, exp == 65535u) << exp;
        if (!ok) {
            EXPECT_NE(err.find("property 'exp' = 65536 is outside 0..65535"), std::string::npos) << err;
        }
    }
}

// Builds the same map whenever seed and size are the same. The draws sit in braced lists, which
// C++ evaluates left to right, so their order is fixed; adding or moving one draw changes
// everything generated after it.
MapFile random_map(uint32_t seed, uint8_t w, uint8_t h) {
    Lcg r{seed};
    MapFile m;
    m.width = w;
    m.height = h;
    // Ground takes any tile 0..599. The middle layer is 0 in about two cells of three, the top in
    // about three of four and otherwise 560..599, and the attribute byte in about half, so empty
    // and filled cells both occur often.
    for (int i = 0; i < w * h; i++)
        m.cells.push_back({{uint16_t(r.next(600)), uint16_t(r.next(3) ? 0 : r.next(600)),
                            uint16_t(r.next(4) ? 0 : 560 + r.next(40))},
                           uint8_t(r.next(2) ? 0 : r.next(256))});
    m.tileset = "Village.bmp";
    m.charset = seed % 2 ? "Villagers.bmp" : "";
    // The escape ends at the dot because a dot is no hex digit. A lone 0xE9 is not valid UTF-8, so
    // the name survives the trip through XML only if it is converted both ways.
    m.monsterset = "Caf\xe9.bmp";  // Latin-1 byte
    m.music = "Theme.mid";
    int ne = int(r.next(12));
    for (int i = 0; i < ne; i++) {
        // The position is drawn below w and h because the importer refuses an event off the map.
        // Every third name, starting with i = 0, holds an ampersand, angle brackets and quotes,
        // which must be escaped in XML and restored.
        MapFileEvent e{uint8_t(r.next(w)), uint8_t(r.next(h)), uint8_t(r.next(7)),
                       uint8_t(r.next(256)), uint8_t(r.next(256)), uint8_t(r.next(5)),
                       "ev" + std::to_string(i) + (i % 3 ? ".map" : " & <odd> \"name\""),
                       uint16_t(r.next(65536))};
        m.events.push_back(e);
        // The event pushed above is a copy, so renaming e leaves it alone. The pair differs only
        // in name, and swapping the two would change the written bytes. With at most 11 events, i
        // = 0, 4 and 8 add up to three more.
        if (i % 4 == 0) {  // a second event on the same cell
            e.name = "second" + std::to_string(i);
            m.events.push_back(e);
        }
    }
    int nn = int(r.next(6));
    // Positions count half pixels. The second one is always odd (1..1999), so every generated
    // character sits on a half pixel in y. At most 5 characters and 7 monsters are made, well
    // under the 32 that fit together.
    for (int i = 0; i < nn; i++)
        m.npcs.push_back({uint16_t(r.next(65536)), uint16_t(2 * r.next(1000) + 1),
                          uint8_t(r.next(3)), "talk" + std::to_string(i) + ".txt",
                          uint8_t(r.next(256))});
    int nm = int(r.next(8));
    // Experience is drawn from 65520..65535, the very top of what the importer accepts. A wider
    // draw would make the round trips fail.
    for (int i = 0; i < nm; i++)
        m.monsters.push_back({uint16_t(r.next(65536)), uint16_t(r.next(65536)),
                              uint8_t(r.next(2)), uint16_t(r.next(65536)),
                              uint16_t(r.next(65536)), 0xFFF0u + r.next(16),
                              uint8_t(r.next(256)), uint16_t(r.next(65536)),
                              uint16_t(r.next(65536)), uint8_t(r.next(8))});
    return m;
}

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
// After a failed export the caller goes on with whatever text was produced.
std::string export_tmx(const MapFile& m) {
    std::string tmx, err;
    EXPECT_TRUE(map_to_tmx(m, tmx_tsx_name(m.tileset), tmx, err)) << err;
    return tmx;
}

TEST(Tmx, BinaryToTmxToBinaryIsByteIdentical) {
    const struct {
        uint32_t seed;
        // 255 is the largest side these bytes can hold. It is used once as width and once as
        // height, so mixing up rows and columns would show; 1 x 1 is the other extreme.
        uint8_t w, h;
    } maps[] = {{1, 3, 2}, {2, 30, 25}, {3, 1, 1}, {4, 255, 2}, {5, 2, 255}, {6, 40, 30}};
    for (const auto& c : maps) {
        MapFile m = random_map(c.seed, c.w, c.h);
        // These bytes are the reference. The map is then read back from them and the export starts
        // from that parsed copy, so the binary reader is part of the tested chain too.
        std::vector<uint8_t> bytes = write_map_file(m);
        MapFile parsed;
        std::string err;
        ASSERT_TRUE(parse_map_file(bytes, parsed, err)) << err;
        std::string tmx = export_tmx(parsed);
        MapFile back;
        ASSERT_TRUE(tmx_to_map(tmx, back, err)) << "seed " << c.seed << ": " << err;
        // Comparing the written bytes instead of the fields catches any stored value that was
        // lost, altered or reordered, without a list of fields to keep up to date.
        EXPECT_EQ(write_map_file(back), bytes) << "seed " << c.seed;
        // And the Tiled side is stable: exporting the import gives the same text.
        EXPECT_EQ(export_tmx(back), tmx) << "seed " << c.seed;
    }
}

TEST(Tmx, OddCharacterCoordinatesBecomeHalfPixels) {
    MapFile m = random_map(7, 4, 4);
    // Replaces the random characters so that the expected text is known: 101 / 2 = 50.5 and 51 / 2
    // = 25.5, while 100 and 50 halve to whole numbers that are written without a decimal point.
    m.npcs = {{101, 51, 1, "a.txt", 1}, {100, 50, 0, "b.txt", 0}};
    std::string tmx = export_tmx(m);
    EXPECT_NE(tmx.find("x=\"50.5\" y=\"25.5\""), std::string::npos);
    EXPECT_NE(tmx.find("x=\"50\" y=\"25\""), std::string::npos);
    MapFile back;
    std::string err;
    ASSERT_TRUE(tmx_to_map(tmx, back, err)) << err;
    EXPECT_EQ(back.npcs[0].x2, 101);
    EXPECT_EQ(back.npcs[0].y2, 51);
    EXPECT_EQ(back.npcs[1].x2, 100);
}

// A 3 x 2 map around the given layer bodies.
std::string tmx_doc(const std::string& ground, const std::string& extra = "",
                    const std::string& props = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<map version=\"1.8\" orientation=\"orthogonal\" width=\"3\" height=\"2\" "
           "tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n"
           " <properties>\n"
           "  <property name=\"tileset\" value=\"Village.bmp\"/>\n" +
           props +
           " </properties>\n"
           " <tileset firstgid=\"1\" source=\"Village.tsx\"/>\n"
           " <tileset firstgid=\"601\" source=\"attributes.tsx\"/>\n"
           " <layer id=\"1\" name=\"ground\" width=\"3\" height=\"2\">\n" +
           ground + " </layer>\n" + extra + "</map>\n";
}

std::string base64(const std::vector<uint8_t>& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each turn packs three bytes into 24 bits and writes them as four 6-bit characters. Bytes
    // past the end count as zero: a single byte 0x01 gives v = 0x010000, hence the indices 0 and
    // 16, and the output AQ==.
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                     (i + 2 < in.size() ? in[i + 2] : 0);
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        // A character that would carry no input bits becomes padding. The 24 raw bytes of the
        // layer test divide by three and need none, but compressed data can have any length.
        out += i + 1 < in.size() ? abc[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? abc[v & 63] : '=';
    }
    return out;
}

// Compresses in one go. In zlib's convention window_bits 15 writes a zlib header and trailer, and
// adding 16, so 31, writes gzip ones instead.
std::vector<uint8_t> deflate_with(const std::vector<uint8_t>& in, int window_bits) {
    // Zeroing the struct leaves the allocator fields null, which tells zlib to use its own default
    // allocation.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // Z_FINISH completes in a single call only if the output has room for the whole stream. Tiny
    // inputs can grow because of header and trailer, hence the spare 256 bytes.
    std::vector<uint8_t> out(in.size() + 256);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // avail_out now counts the unused bytes, so the difference is the length of the stream.
    // Without the cut, trailing zeros would be encoded along with it.
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

TEST(Tmx, EveryLayerEncodingReadsTheSameTiles) {
    // A ground tile is its gid minus one, so 600 gives 599, the last tile of the sheet, and 161
    // gives 160. Gids 0 and 1 both read as tile 0.
    const uint32_t gids[6] = {1, 2, 600, 0, 11, 161};  // gid 0 on ground is tile 0
    const uint16_t tiles[6] = {0, 1, 599, 0, 10, 160};
    std::vector<uint8_t> raw;
    // The base64 forms carry each gid as four bytes, lowest first: 600 is 0x258 and becomes 58 02
    // 00 00.
    for (uint32_t g : gids)
        for (int k = 0; k < 4; k++) raw.push_back(uint8_t(g >> (8 * k)));
    std::string xml_tiles;
    for (uint32_t g : gids) xml_tiles += "   <tile gid=\"" + std::to_string(g) + "\"/>\n";

    // The same six gids in every form. The bodies also vary in white space: the CSV breaks its
    // rows over lines and the plain base64 has line breaks and indentation around it, which the
    // reader has to skip.
    const std::pair<const char*, std::string> bodies[] = {
        {"csv", "  <data encoding=\"csv\">\n1,2,600,\n0,11,161\n</data>\n"},
        {"base64", "  <data encoding=\"base64\">\n   " + base64(raw) + "\n  </data>\n"},
        {"zlib", "  <data encoding=\"base64\" compression=\"zlib\">" +
                     base64(deflate_with(raw, 15)) + "</data>\n"},
        {"gzip", "  <data encoding=\"base64\" compression=\"gzip\">" +
                     base64(deflate_with(raw, 31)) + "</data>\n"},
        {"xml", "  <data>\n" + xml_tiles + "  </data>\n"},
    };
    for (const auto& b : bodies) {
        MapFile m;
        std::string err;
        ASSERT_TRUE(tmx_to_map(tmx_doc(b.second), m, err)) << b.first << ": " << err;
        // Asserted rather than expected, because the loop below indexes six cells.
        ASSERT_EQ(m.cells.size(), 6u) << b.first;
        for (int i = 0; i < 6; i++) EXPECT_EQ(m.cells[i].layer[0], tiles[i]) << b.first << " " << i;
        EXPECT_EQ(m.tileset, "Village.bmp");
    }
}

TEST(Tmx, EventsInOneCellKeepTheirOrderAndFields) {
    const std::string csv = "  <data encoding=\"csv\">1,1,1,1,1,1</data>\n";
    // The first two objects share cell (2, 1): their centres are (40, 24) and (38, 24), and
    // dividing by 16 gives 2 and 1 for both. One states its kind as type and the other as class,
    // and both must be read. The third has no size and no name property.
    const std::string events =
        " <objectgroup id=\"5\" name=\"events\">\n"
        "  <object id=\"1\" type=\"Door\" x=\"32\" y=\"16\" width=\"16\" height=\"16\">\n"
        "   <properties><property name=\"name\" value=\"House.map\"/>\n"
        "    <property name=\"value\" type=\"int\" value=\"223\"/>\n"
        "    <property name=\"trigger\" type=\"int\" value=\"2\"/></properties>\n"
        "  </object>\n"
        "  <object id=\"2\" class=\"Sign\" x=\"33\" y=\"20\" width=\"10\" height=\"8\">\n"
        "   <properties><property name=\"name\" value=\"sign.txt\"/></properties>\n"
        "  </object>\n"
        "  <object id=\"3\" name=\"Inn.map\" type=\"Warp\" x=\"0\" y=\"0\">\n"
        "   <properties><property name=\"target_x\" type=\"int\" value=\"4\"/>\n"
        "    <property name=\"target_y\" type=\"int\" value=\"5\"/></properties>\n"
        "  </object>\n"
        " </objectgroup>\n";
    MapFile m;
    std::string err;
    ASSERT_TRUE(tmx_to_map(tmx_doc(csv, events), m, err)) << err;
    ASSERT_EQ(m.events.size(), 3u);
    // Door is stored as 2 and Sign as 3, so these numbers show that the objects were not
    // reordered.
    EXPECT_EQ(m.events[0].type, 2);
    EXPECT_EQ(m.events[0].x, 2);
    EXPECT_EQ(m.events[0].y, 1);
    EXPECT_EQ(m.events[0].value, 223);
    EXPECT_EQ(m.events[0].trigger, 2);
    EXPECT_EQ(m.events[1].type, 3);  // same cell, after the door
    EXPECT_EQ(m.events[1].x, 2);
    EXPECT_EQ(m.events[1].y, 1);
    EXPECT_EQ(m.events[1].name, "sign.txt");
    EXPECT_EQ(m.events[2].name, "Inn.map");  // the object's own name serves
    EXPECT_EQ(m.events[2].target_x, 4);
}

TEST(Tmx, MiddleAndTopTreatTileZeroAsEmpty) {
    MapFile m = random_map(9, 2, 1);
    m.cells[0] = {{0, 0, 0}, 0};
    // Tile numbers move up by the first gid of their sheet: 5, 7 and 565 become 6, 8 and 566,
    // while attribute 1 becomes 601 + 1 = 602. The lines checked below pair each of these with the
    // zero cell before it.
    m.cells[1] = {{5, 7, 565}, 1};
    std::string tmx = export_tmx(m);
    // ground 0 -> gid 1; middle/top/attribute 0 -> empty.
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n1,6\n</data>"), std::string::npos) << tmx;
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n0,8\n</data>"), std::string::npos);
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n0,566\n</data>"), std::string::npos);
    EXPECT_NE(tmx.find("<data encoding=\"csv\">\n0,602\n</data>"), std::string::npos);
}

TEST(Tmx, MalformedMapsNameTheLine) {
    const std::string good = "  <data encoding=\"csv\">\n1,1,1,\n1,1,1\n</data>\n";
    const std::string monster_layer =
        " <objectgroup id=\"7\" name=\"monsters\">\n"
        "  <object id=\"1\" x=\"10\" y=\"10\">\n"
        "   <properties><property name=\"hp\" type=\"int\" value=\"70000\"/></properties>\n"
        "  </object>\n"
        " </objectgroup>\n";
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"not XML", "<map><layer></map>", "line 1: XML error: Start-end tags mismatch"},
        {"not a map", "<?xml version=\"1.0\"?>\n<tileset/>",
         "line 2: the document is not a Tiled map (root <tileset>)"},
        {"bad token", tmx_doc("  <data encoding=\"csv\">\n1,1,1,\n1,x,1\n</data>\n"),
         "line 11: layer 'ground': 'x' is not a tile gid"},
        {"short layer", tmx_doc("  <data encoding=\"csv\">\n1,1,1,\n1,1\n</data>\n"),
         "line 9: layer 'ground' holds 5 tiles, expected 3 x 2 = 6"},
        {"long layer", tmx_doc("  <data encoding=\"csv\">\n1,1,1,\n1,1,1,1\n</data>\n"),
         "line 11: layer 'ground' holds more than 6 tiles"},
        {"tile past the sheet", tmx_doc("  <data encoding=\"csv\">\n1,1,1,\n1,1,601\n</data>\n"),
         "line 9: layer 'ground' cell (2, 1): gid 601 is not a tile of the map's tileset"},
        {"flipped tile",
         tmx_doc("  <data encoding=\"csv\">\n1,1,1,\n1,1,2147483649\n</data>\n"),
         "line 9: layer 'ground' cell (2, 1): flipped or rotated tiles are not supported"},
        {"zstd", tmx_doc("  <data encoding=\"base64\" compression=\"zstd\">AAAA</data>\n"),
         "line 9: layer 'ground': compression 'zstd' is not supported (use zlib, gzip or none)"},
        {"broken zlib",
         tmx_doc("  <data encoding=\"base64\" compression=\"zlib\">AAAAAAAA</data>\n"),
         "line 9: layer 'ground': compressed data is corrupt"},
        {"unknown layer",
         tmx_doc(good, " <layer id=\"2\" name=\"decor\" width=\"3\" height=\"2\"/>\n"),
         "line 14: unknown tile layer 'decor' (expected ground, middle, top or attributes)"},
        {"unknown map property",
         tmx_doc(good, "", "  <property name=\"tilset\" value=\"x\"/>\n"),
         "line 5: unknown property 'tilset' on the map"},
        {"name too long",
         tmx_doc(good, "", "  <property name=\"music\" value=\"" + std::string(80, 'm') + "\"/>\n"),
         "line 5: property 'music' is 80 bytes long; at most 79 fit"},
        {"value out of range", tmx_doc(good, monster_layer),
         "line 16: property 'hp' = 70000 is outside 0..65535"},
        {"event off the map",
         tmx_doc(good, " <objectgroup name=\"events\">\n  <object type=\"Warp\" x=\"48\" y=\"0\"/>\n"
                       " </objectgroup>\n"),
         "line 15: event lies outside the map"},
        {"event without type",
         tmx_doc(good, " <objectgroup name=\"events\">\n  <object x=\"0\" y=\"0\"/>\n"
                       " </objectgroup>\n"),
         "line 15: event without a type (Warp, Teleport, Door, Sign or Shop)"},
        {"typo in an event property",
         tmx_doc(good, " <objectgroup name=\"events\">\n  <object type=\"Teleport\" x=\"0\" y=\"0\">\n"
                       "   <properties><property name=\"targetx\" value=\"1\"/></properties>\n"
                       "  </object>\n </objectgroup>\n"),
         "line 16: unknown property 'targetx' on a Teleport event"},
    };
    for (const auto& c : cases) {
        MapFile m;
        // A marker that no document here contains. It must still be there after the failure, which
        // shows that a refused map leaves the caller's MapFile as it was.
        m.width = 99;
        std::string err;
        EXPECT_FALSE(tmx_to_map(c.text, m, err)) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
        EXPECT_EQ(m.width, 99) << c.what;
    }
}

// Tiled without snapping writes positions such as 50.3125. A character goes
// to the nearest half pixel, a monster to the nearest pixel, and an event to
// the cell under its centre.
TEST(Tmx, PositionsBetweenHalfPixelsRoundToTheNearest) {
    const std::string csv = "  <data encoding=\"csv\">1,1,1,1,1,1</data>\n";
    const struct {
        const char* layer;
        const char* x;
        // Ties go up: 20.25 doubles to 40.5 and is stored as 41, 20.75 doubles to 41.5 and gives
        // 42, and a monster at 20.5 lands on 21. An event is not rounded: 31.9 / 16 is still cell
        // 1, and 32 is cell 2.
        int want;   // the stored x: doubled for a character, the cell for an event
    } cases[] = {
        {"characters", "20.2", 40},  {"characters", "20.25", 41}, {"characters", "20.3", 41},
        {"characters", "20.7", 41},  {"characters", "20.75", 42}, {"characters", "20.8", 42},
        {"monsters", "20.4", 20},    {"monsters", "20.5", 21},    {"monsters", "20.6", 21},
        {"events", "31.9", 1},       {"events", "32", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " at x " + c.x);
        const bool event = std::string(c.layer) == "events";
        // An event's y stays in row 0 of the two-row map.
        const std::string objs = std::string(" <objectgroup name=\"") + c.layer + "\">\n  <object" +
                                 (event ? " type=\"Sign\"" : "") + " x=\"" + c.x + "\" y=\"" +
                                 (event ? "15.9" : c.x) + "\"/>\n </objectgroup>\n";
        MapFile m;
        std::string err;
        ASSERT_TRUE(tmx_to_map(tmx_doc(csv, objs), m, err)) << err;
        if (std::string(c.layer) == "characters") {
            ASSERT_EQ(m.npcs.size(), 1u);
            EXPECT_EQ(m.npcs[0].x2, c.want);
            // The document uses the same text for y as for x, so both axes must round alike.
            EXPECT_EQ(m.npcs[0].y2, c.want);
        } else if (std::string(c.layer) == "monsters") {
            ASSERT_EQ(m.monsters.size(), 1u);
            EXPECT_EQ(m.monsters[0].x, c.want);
            EXPECT_EQ(m.monsters[0].y, c.want);
        } else {
            ASSERT_EQ(m.events.size(), 1u);
            EXPECT_EQ(m.events[0].x, c.want);
            EXPECT_EQ(m.events[0].y, 0);
        }
    }
}

TEST(Tmx, TooManyEntitiesForTheTable) {
    std::string objs = " <objectgroup name=\"characters\">\n";
    // One more than the 32 that fit. They all stand on the same spot, which is allowed, so only
    // their number can be the reason for refusal.
    for (int i = 0; i < 33; i++) objs += "  <object x=\"1\" y=\"1\"/>\n";
    objs += " </objectgroup>\n";
    MapFile m;
    std::string err;
    EXPECT_FALSE(tmx_to_map(tmx_doc("  <data encoding=\"csv\">1,1,1,1,1,1</data>\n", objs), m, err));
    EXPECT_EQ(err, "line 2: 33 characters and 0 monsters: at most 32 together fit beside the hero");
}

TEST(Tmx, AttributeSwatchPictureIsA4BitBmp) {
    std::vector<uint8_t> bmp = tmx_attributes_picture();
    // 118 bytes are the 14-byte file header, the 40-byte info header and 16 palette entries of 4
    // bytes. The assertion also guards the indexing below.
    ASSERT_GE(bmp.size(), 118u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[28], 4);                      // bits per pixel
    // A row of 256 pixels takes 128 bytes, already a multiple of four, so BMP adds no row padding.
    EXPECT_EQ(bmp.size(), 118u + 128u * 256u);  // 256 x 256 at 4 bits
    // One swatch for each value an attribute byte can have.
    EXPECT_NE(tmx_attributes_tsx().find("tilecount=\"256\""), std::string::npos);
    std::string tsx = tmx_tileset_tsx("Village.bmp", "../Tilesets/Village.bmp");
    EXPECT_NE(tsx.find("source=\"../Tilesets/Village.bmp\" trans=\"ff00ff\""), std::string::npos);
    EXPECT_EQ(tmx_tsx_name("Village.bmp"), "Village.tsx");
}

// The demo quest's maps compile, survive a round trip, and between them use
// every event type and every trigger rule.
TEST(Tmx, DemoMapsCompileAndRoundTrip) {
    // Filled across all three maps and compared after the loop, so a single map need not use every
    // type.
    std::set<int> types, triggers;
    for (const char* name : {"Village", "House", "Field"}) {
        const std::string text = slurp(std::string(ENGINE_SOURCE_DIR) + "/demo/maps/" + name + ".tmx");
        // Stops an empty text here with the map's name, before it turns into a less telling XML
        // error.
        ASSERT_FALSE(text.empty()) << name;
        MapFile m;
        std::string err;
        ASSERT_TRUE(tmx_to_map(text, m, err)) << name << ": " << err;
        EXPECT_EQ(m.tileset, "Village.bmp") << name;
        EXPECT_EQ(m.monsterset, "Field.bmp") << name;  // the monster set must always load
        // Here the Tiled text is the source, so the reference bytes come from its first import.
        // Exporting and importing once more must reproduce them.
        std::vector<uint8_t> bytes = write_map_file(m);
        MapFile back;
        ASSERT_TRUE(tmx_to_map(export_tmx(m), back, err)) << name << ": " << err;
        EXPECT_EQ(write_map_file(back), bytes) << name;
        for (const MapFileEvent& e : m.events) {
            types.insert(e.type);
            triggers.insert(e.trigger);
        }
    }
    // The sets must match exactly: a value that no map uses fails the test, and so does one
    // outside the list. A new event type therefore needs both a place in a demo map and an entry
    // here.
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(triggers, (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
