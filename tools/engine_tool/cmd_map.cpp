// engine-tool map: Tiled import and export, a JSON dump of a map file and a
// plain picture of its three layers.
#include <allegro.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/i_system.h"
#include "quest/lint_traps.h"
#include "base/file_write.h"
#include "base/picture.h"
#include "base/png_support.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "render/render.h"
#include "world/map.h"
#include "world/map_file.h"
#include "world/tileset.h"
#include "quest/map_writer.h"
#include "quest/tmx.h"

// Converts maps between Tiled's text, the game's map file, JSON and a picture, with MapFile as the
// form in the middle. Import goes through compile_tmx, which takes the calling command's name for
// its messages and fills bytes only when the map compiles; a character that may be hard to talk to
// is just a warning. Export, dump and render all read their map through load_map_file. cmd_map
// picks the job by its name and exact argument count, and each job returns the exit status.
bool compile_tmx(const char* tool, const std::string& in, std::vector<uint8_t>& bytes) {
    std::string text, err;
    if (!read_command_file(in, text, err)) {
        std::fprintf(stderr, "engine-tool %s: cannot read %s: %s\n", tool, in.c_str(), err.c_str());
        return false;
    }
    MapFile map;
    if (!tmx_to_map(text, map, err)) {
        std::fprintf(stderr, "engine-tool %s: %s: %s\n", tool, in.c_str(), err.c_str());
        return false;
    }
    for (size_t i = 0; i < map.npcs.size(); ++i) {
        std::string problem = talk_reach_problem(map.npcs[i].x2, map.npcs[i].y2);
        if (!problem.empty())
            std::fprintf(stderr, "engine-tool %s: warning: %s: character %zu: %s\n", tool, in.c_str(), i,
                         problem.c_str());
    }
    bytes = write_map_file(map);
    return true;
}

namespace {

const char* const USAGE =
    "usage: engine-tool map import-tmx IN.tmx OUT.map\n"
    "       engine-tool map export-tmx MAP OUT.tmx [--tileset-image PATH]\n"
    "       engine-tool map dump MAP\n"
    "       engine-tool map render MAP TILESET.bmp OUT.bmp\n"
    "\n"
    "import-tmx  compiles a Tiled map into a map file (nothing is written on error)\n"
    "export-tmx  writes OUT.tmx and, beside it, the tilesets it needs when they are\n"
    "            missing: <tileset>.tsx and attributes.tsx with attributes.bmp. The\n"
    "            .tsx names the picture (Tilesets/<tileset> of MAP's quest, or PATH)\n"
    "            relative to the folder it is written in, and a missing picture is\n"
    "            a warning\n"
    "dump        prints every field of a map file as JSON\n"
    "render      draws the ground, middle and top layers (first animation frame,\n"
    "            all opaque, magenta where nothing is drawn), as Tiled shows them\n";

// A failed write leaves no partial file (write_output_file).
bool write_file(const std::string& path, const void* data, size_t size) {
    std::string why;
    if (write_output_file(path, data, size, why)) return true;
    std::fprintf(stderr, "engine-tool map: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// Anything by that name, looked at without opening it.
bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Keeps the slash so that a file name can be added directly: a/b.map gives a/, and b.map gives an
// empty string, meaning the current folder.
std::string dir_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads a map as the game reads it: what the game reads past is a warning,
// and `leaves_out` names the file that will not keep those bytes.
bool load_map_file(const std::string& path, MapFile& map, const std::string& leaves_out = "") {
    std::string bytes, err;
    if (!read_command_file(path, bytes, err)) {
        std::fprintf(stderr, "engine-tool map: cannot read %s: %s\n", path.c_str(), err.c_str());
        return false;
    }
    MapFileNote fault;
    std::vector<MapFileNote> warnings;
    // A map that cannot be used fills fault and fails; oddities that Tolerant reading gets past
    // are collected in warnings, and the map is still returned.
    if (!parse_map_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         MapStrictness::Tolerant, map, fault, &warnings)) {
        std::fprintf(stderr, "engine-tool map: %s: %s\n", path.c_str(), map_note_text(fault).c_str());
        return false;
    }
    // Only export passes leaves_out, since it writes the map anew in another form; dump and render
    // leave the tail empty.
    const std::string tail = leaves_out.empty() ? "" : "; not kept in " + leaves_out;
    for (const MapFileNote& w : warnings)
        std::fprintf(stderr, "engine-tool map: warning: %s: %s%s\n", path.c_str(), map_note_text(w).c_str(),
                     tail.c_str());
    return true;
}

// The whole map is compiled in memory before the output is opened, so a source with an error
// leaves an existing OUT.map as it was.
int import_tmx(const std::string& in, const std::string& out) {
    std::vector<uint8_t> bytes;
    if (!compile_tmx("map", in, bytes)) return 1;
    if (!write_file(out, bytes.data(), bytes.size())) return 1;
    return 0;
}

// All four outputs are built in memory before the first is written, so a map that cannot be
// converted writes nothing. image is taken by value because an empty one is filled in below.
int export_tmx(const std::string& in, const std::string& out, std::string image) {
    MapFile map;
    if (!load_map_file(in, map, out)) return 1;
    std::string tsx = tmx_tsx_name(map.tileset);
    std::string tmx, err;
    if (!map_to_tmx(map, tsx, tmx, err)) {
        std::fprintf(stderr, "engine-tool map: %s: %s\n", in.c_str(), err.c_str());
        return 1;
    }
    // Tiled reads the picture relative to the .tsx: from the map's quest
    // (Maps/../Tilesets) unless told, seen from where the .tsx is written.
    if (image.empty()) image = dir_of(in) + "../Tilesets/" + map.tileset;
    // An empty canonical path is taken as a missing picture. The export goes on, since the picture
    // can be put there later.
    if (canonical_path(image).empty())
        std::fprintf(stderr, "engine-tool map: warning: the tileset picture %s is missing: Tiled will show no "
                     "tiles until it is there (or name another with --tileset-image)\n", image.c_str());
    std::string dir = dir_of(out);
    // Both paths are made absolute first because either may be given from the current folder,
    // while the .tsx needs the way from its own folder to the picture.
    std::string tileset_xml = tmx_tileset_tsx(map.tileset, relative_path(absolute_path(dir), absolute_path(image)));
    std::string attr_xml = tmx_attributes_tsx();
    std::vector<uint8_t> attr_bmp = tmx_attributes_picture();
    // Holds pointers into the strings and the vector above and owns nothing, so those must stay
    // alive and unchanged until the loop has ended.
    struct Out {
        std::string path;
        const void* data;
        size_t size;
        bool always;
    } outs[] = {
        {dir + tsx, tileset_xml.data(), tileset_xml.size(), false},
        {dir + TMX_ATTRIBUTES_TSX, attr_xml.data(), attr_xml.size(), false},
        {dir + TMX_ATTRIBUTES_PICTURE, attr_bmp.data(), attr_bmp.size(), false},
        {out, tmx.data(), tmx.size(), true},
    };
    // The .tmx comes last, so by the time it is written the tileset files it names are in place.
    for (const Out& o : outs) {
        // Only the map itself is written over; a tileset file that is already there is kept, with
        // any changes made to it.
        if (!o.always && file_exists(o.path)) continue;
        if (!write_file(o.path, o.data, o.size)) return 1;
    }
    return 0;
}

int dump(const std::string& in) {
    MapFile map;
    if (!load_map_file(in, map)) return 1;
    using nlohmann::ordered_json;
    // The ordered kind keeps the keys as they are added here; the plain json type would sort them
    // by name.
    ordered_json j;
    j["width"] = map.width;
    j["height"] = map.height;
    // The library's dump throws on text that is not valid UTF-8, so each string from the map file
    // is converted before it goes in.
    j["tileset"] = latin1_to_utf8(map.tileset);
    j["charset"] = latin1_to_utf8(map.charset);
    j["monsterset"] = latin1_to_utf8(map.monsterset);
    j["music"] = latin1_to_utf8(map.music);
    // Cells as rows of [ground, middle, top, attribute].
    ordered_json rows = ordered_json::array();
    for (int y = 0; y < map.height; y++) {
        ordered_json row = ordered_json::array();
        for (int x = 0; x < map.width; x++) {
            // Cells lie row after row: in a map 20 wide, x 3 and y 2 is cell 43. The cast makes
            // the product a size_t before it is used as an index.
            const MapFileCell& c = map.cells[size_t(y) * map.width + x];
            row.push_back({c.layer[0], c.layer[1], c.layer[2], c.attribute});
        }
        rows.push_back(row);
    }
    j["cells"] = rows;
    // The type number is printed as stored, and its name is looked up only when the number is
    // inside the name table; otherwise the name is "none".
    ordered_json events = ordered_json::array();
    for (const MapFileEvent& e : map.events)
        events.push_back({{"x", e.x},
                          {"y", e.y},
                          {"type", e.type},
                          {"type_name", e.type < EVENT_TYPE_COUNT ? EVENT_TYPE_NAMES[e.type] : "none"},
                          {"target_x", e.target_x},
                          {"target_y", e.target_y},
                          {"trigger", e.trigger},
                          {"name", latin1_to_utf8(e.name)},
                          {"value", e.value}});
    j["events"] = events;
    // Characters are placed in half tiles, so x2 and y2 are the exact values and x and y the tile,
    // rounded down: x2 of 7 gives x 3. Bit 0 of flags is also shown as wanders.
    ordered_json npcs = ordered_json::array();
    for (const MapFileNpc& c : map.npcs)
        npcs.push_back({{"x2", c.x2},
                        {"y2", c.y2},
                        {"x", c.x2 / 2},
                        {"y", c.y2 / 2},
                        {"sprite", c.sprite},
                        {"text_file", latin1_to_utf8(c.text_file)},
                        {"flags", c.flags},
                        {"wanders", (c.flags & 1) != 0}});
    j["characters"] = npcs;
    ordered_json mons = ordered_json::array();
    for (const MapFileMonster& m : map.monsters)
        mons.push_back({{"x", m.x},
                        {"y", m.y},
                        {"sprite", m.sprite},
                        {"hp", m.hp},
                        {"mp", m.mp},
                        {"exp", m.exp},
                        {"spare_byte", m.spare_byte},
                        {"spare_word", m.spare_word},
                        {"defence", m.defence},
                        {"move_class", m.move_class}});
    j["monsters"] = mons;
    std::printf("%s\n", j.dump(1).c_str());
    return 0;
}

// Puts the map and its tiles into the world's shared state, where write_map_picture finds them,
// and so has to release both afterwards.
int render(const std::string& in, const std::string& sheet_path, const std::string& out) {
    MapFile map;
    if (!load_map_file(in, map)) return 1;
    i_init_virtual();
    set_color_depth(32);
    std::string err;
    BITMAP* sheet = load_picture(sheet_path.c_str(), &err);
    if (!sheet) {
        std::fprintf(stderr, "engine-tool map: %s: %s\n", sheet_path.c_str(), err.c_str());
        return 1;
    }
    // The sheet is freed straight after the cutting, whether or not that worked; drawing uses the
    // cut tiles.
    const bool cut = cut_tileset(sheet, true);
    destroy_bitmap(sheet);
    if (!cut) {
        std::fprintf(stderr, "engine-tool map: not enough memory\n");
        return 1;
    }
    install_map_grid(map);
    // The status is kept rather than returned at once, so that the events and tiles are released
    // after a failed write as well.
    const int rc = write_map_picture("map", out, false, MapLook::Tiled);
    release_map_events();
    unload_tileset();
    return rc;
}

}  // namespace

int cmd_map(int argc, char** argv) {
    // argc is tested first in each expression, so argv[1] is not read when there is none. Asking
    // for help prints to stdout with status 0; giving no arguments prints to stderr with status 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(USAGE, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string sub = argv[1];
    if (sub == "import-tmx" && argc == 4) return import_tmx(argv[2], argv[3]);
    // The option is accepted only after both paths and together with its value, which makes the
    // count either 4 or 6.
    if (sub == "export-tmx" && (argc == 4 || argc == 6)) {
        std::string image;
        if (argc == 6) {
            if (std::strcmp(argv[4], "--tileset-image")) {
                std::fputs(USAGE, stderr);
                return 2;
            }
            image = argv[5];
        }
        return export_tmx(argv[2], argv[3], image);
    }
    if (sub == "dump" && argc == 3) return dump(argv[2]);
    if (sub == "render" && argc == 5) return render(argv[2], argv[3], argv[4]);
    // Reached by an unknown job name and by a known one with the wrong number of arguments.
    std::fputs(USAGE, stderr);
    return 2;
}
