// engine-tool map on files the game plays: the tools take every map the game
// takes, say what they leave out, and keep clean maps byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fixture.h"
#include "support/tool.h"
#include "world/map.h"

namespace {

// A 4 x 3 map with one event, one character and one monster, all three sets and music named, and a
// single tile set in the second layer. Each part of the file thus has something to lose on the way
// through the tools. The event name is a parameter because the cases below damage that field.
TestMap tool_map(const std::string& event_name) {
    TestMap m(4, 3);
    m.tileset = "Village.bmp";
    m.charset = "Villagers.bmp";
    m.monsterset = "Field.bmp";
    m.music = "Theme.mid";
    m.cell(1, 2).layer[1] = 165;
    m.events = {{2, 1, Sign, 0, 0, 0, event_name, 0}};
    m.npcs = {{101, 51, 1, "elder.txt", 1}};
    m.monsters = {{30, 40, 0, 9, 1, 2, 3, 4, 5, 1}};
    return m;
}

// Offset of the first event's name in a file from tool_map: 2 size bytes, 84 for twelve cells, 320
// for four names, 2 for the event count and the 6 bytes of the event ahead of its name, 414
// together. It holds for a 4 x 3 map only.
constexpr size_t EVENT_NAME_AT = 2 + 7 * 4 * 3 + 4 * 80 + 2 + 6;

TEST(MapTool, DumpAndExportTakeWhatTheGameIgnoresAndDropIt) {
    const std::string long_name(79, 'n');
    const struct {
        const char* what;
        std::string name;                                // as the game reads it
        // Damages a clean file in place, in a way the game does not notice.
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"bytes after a name's NUL", "sign.txt", [](std::vector<uint8_t>& b) { b[EVENT_NAME_AT + 30] = 0x41; }},
        {"a name filling its field", long_name, [](std::vector<uint8_t>& b) { b[EVENT_NAME_AT + 79] = 'n'; }},
        {"bytes after the last monster", "sign.txt", [](std::vector<uint8_t>& b) { b.insert(b.end(), 7, 0x5A); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<uint8_t> clean = map_bytes(tool_map(c.name));
        std::vector<uint8_t> dirty = clean;
        c.spoil(dirty);
        // Guards the test itself: if the damage changed nothing, the checks below would pass
        // without proving anything.
        ASSERT_NE(dirty, clean) << c.what;
        write_file("dirty.map", dirty);

        ToolResult dump = run_tool("map dump dirty.map");
        ASSERT_EQ(dump.status, 0) << c.what << ": " << dump.err;
        // Status 0 together with a warning: ignored bytes are reported but do not make the command
        // fail.
        EXPECT_NE(dump.err.find("warning"), std::string::npos) << c.what << ": " << dump.err;
        const nlohmann::json j = nlohmann::json::parse(dump.out);
        EXPECT_EQ(j["events"][0]["name"], c.name) << c.what;
        EXPECT_EQ(j["monsters"][0]["move_class"], 1) << c.what;

        ToolResult out = run_tool("map export-tmx dirty.map dirty.tmx");
        ASSERT_EQ(out.status, 0) << c.what << ": " << out.err;
        EXPECT_NE(out.err.find("warning: dirty.map"), std::string::npos) << c.what << ": " << out.err;
        EXPECT_NE(out.err.find("not kept in dirty.tmx"), std::string::npos) << c.what << ": " << out.err;
        // The way back starts from the .tmx alone, so the comparison with clean covers both export
        // and import.
        ASSERT_EQ(run_tool("map import-tmx dirty.tmx back.map").status, 0) << c.what;
        // What comes back is the map the game plays, without the ignored bytes.
        EXPECT_EQ(read_file_bytes("back.map"), clean) << c.what;
    }
}

TEST(MapTool, CleanMapsRoundTripSilently) {
    TempDir dir;
    const std::vector<uint8_t> clean = map_bytes(tool_map("sign.txt"));
    // In a quest folder, so the tileset picture the .tsx names is there.
    write_file("Maps/clean.map", clean);
    write_bmp("Tilesets/Village.bmp", 160, 960, BLACK);
    ToolResult out = run_tool("map export-tmx Maps/clean.map clean.tmx");
    ASSERT_EQ(out.status, 0) << out.err;
    // Nothing on the error stream means no warning, so the warnings in the test above are due to
    // the damage.
    EXPECT_EQ(out.err, "");
    EXPECT_NE(slurp("Village.tsx").find("source=\"Tilesets/Village.bmp\""), std::string::npos);
    ASSERT_EQ(run_tool("map import-tmx clean.tmx back.map").status, 0);
    EXPECT_EQ(read_file_bytes("back.map"), clean);
    EXPECT_EQ(run_tool("map dump Maps/clean.map").err, "");
}

TEST(MapTool, FilesTheGameRefusesStayRefused) {
    TempDir dir;
    std::vector<uint8_t> cut = map_bytes(tool_map("sign.txt"));
    // One byte less cuts the last monster record, the smallest damage that makes the file
    // incomplete.
    cut.resize(cut.size() - 1);
    write_file("cut.map", cut);
    for (const char* cmd : {"map dump cut.map", "map export-tmx cut.map cut.tmx"}) {
        ToolResult r = run_tool(cmd);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.err.find("cut.map: offset "), std::string::npos) << cmd << ": " << r.err;
        EXPECT_NE(r.err.find("file ends inside the monster records"), std::string::npos) << cmd << ": " << r.err;
    }
    // A refused export must leave no content under the output name.
    EXPECT_TRUE(read_file_bytes("cut.tmx").empty());
}

}  // namespace
