// engine-tool new: a quest folder that plays and passes lint at once, from
// the engine's own default art, with its start map's Tiled source beside it.
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "base/fixed_pictures.h"
#include "base/quest_ini.h"
#include "base/sizes.h"
#include "quest/map_writer.h"
#include "quest/store_text.h"
#include "quest/text_check.h"
#include "quest/text_flow.h"
#include "quest/tmx.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "world/map_file.h"

namespace {

// Makes a small complete quest from the default art and a few built-in texts. cmd_new first
// prepares and checks everything that can fail in memory: the id, Quest.ini, the example store,
// the sign's text and the start map in both its forms. Only then does it create the folder and
// hand each file to a Writer, which remembers the first error so that one test at the end is
// enough. The names and start position below are shared by the map, the copied art, Engine.prj and
// the README, which keeps them in agreement.
const char* const USAGE =
    "usage: engine-tool new DIR [--title TITLE]\n"
    "\n"
    "Makes a new quest in DIR (which must not exist, or be empty): one start\n"
    "map with a sign and a shop, its Tiled source in DIR/source/ (Start.tmx\n"
    "with the .tsx files beside it), Engine.prj, Quest.ini (its id made from\n"
    "the title), the engine's default pictures, and a README.md saying what\n"
    "to edit first. TITLE is at most 64 printable characters (default: the\n"
    "folder's name).\n";

// These names go into the start map and also choose the files copied from the art folder, so a
// changed name needs a file of that name there.
constexpr const char* TILESET = "Village.bmp";
constexpr const char* CHARSET = "Villagers.bmp";
constexpr const char* MONSTERSET = "Field.bmp";
constexpr const char* MUSIC = "Village.mid";
constexpr int MAP_W = 20, MAP_H = 15;
// The hero's start tile. It must lie inside the ring of walls that start_map lays, and each number
// has to fit the single byte it gets in Engine.prj.
constexpr int START_X = 9, START_Y = 10;

// Tiles of the default tile sheet (numbers as the map file holds them).
constexpr uint16_t GRASS = 0, FLOWERS = 1, SIGN = 45, COUNTER_L = 110, COUNTER_M = 111, COUNTER_R = 112;
constexpr uint8_t WALL = 2;   // attribute: nothing walks through

int fail(const std::string& why) {
    std::fprintf(stderr, "engine-tool new: %s\n", why.c_str());
    return 1;
}

// The folder holding the default art: installed beside the engine, or the
// demo quest of a build tree.
std::string art_folder() {
    char buf[4096];
    // readlink adds no closing zero, so the string is built from the returned length; a failure
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, (size_t)n) : "";
    std::string bin = self.substr(0, self.find_last_of('/'));
    // A folder is accepted when it holds the default tile sheet, and the installed one is tried
    // first: for a program in /usr/bin that is /usr/bin/../share/engine/art.
    for (const std::string& c : {bin + "/../share/engine/art", bin + "/demo-quest"}) {
        struct stat st;
        if (stat((c + "/Tilesets/" + TILESET).c_str(), &st) == 0) return c;
    }
    return "";
}

// Lowers A to Z, keeps a to z and digits, and turns each run of other characters into one dash:
// "My Quest: Part 2!" gives my-quest-part-2. Bytes outside ASCII count as other characters.
std::string make_id(const std::string& title) {
    std::string id;
    for (char c : title) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a'), ok = true;
        if (ok) id += c;
        else if (!id.empty() && id.back() != '-') id += '-';
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    // The cut can fall just after a dash, which is why dashes at the end are removed once more
    // below.
    if (id.size() > QUEST_ID_MAX) id.resize(QUEST_ID_MAX);
    while (!id.empty() && id.back() == '-') id.pop_back();
    // A title without a single usable character, such as "!!!", still needs an id.
    return id.empty() ? "quest" : id;
}

// A folder that does not exist yet is usable. On false, why holds the message.
bool folder_usable(const std::string& dir, std::string& why) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) {
        why = dir + " exists and is not a folder";
        return false;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    // Hidden files count as contents too; only the two entries every folder has are passed over.
    bool empty = true;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) empty = false;
    closedir(d);
    if (!empty) why = dir + " exists and is not empty; name a new folder";
    return empty;
}

// An existing folder counts as success, so callers can run through every parent of a path without
// looking first.
bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Writes files below root and keeps the first error. Once error is set, put does nothing more, so
// a caller can ignore the single results and test error at the end.
struct Writer {
    std::string root;
    std::string error;
    bool put(const std::string& rel, const void* data, size_t n) {
        if (!error.empty()) return false;
        std::string path = root + "/" + rel;
        // Starts looking after root's own slash and makes each folder on the way: Maps/Start.map
        // makes root/Maps. The results are not tested here because a missing folder makes the
        // write below fail with its own message.
        for (size_t s = path.find('/', root.size() + 1); s != std::string::npos; s = path.find('/', s + 1))
            make_folder(path.substr(0, s));
        std::string why;
        if (!write_output_file(path, data, n, why)) error = path + ": " + why;
        return error.empty();
    }
    // The size comes from the string and not from a closing zero, so the zero bytes in Engine.prj
    // are written too.
    bool put(const std::string& rel, const std::string& text) { return put(rel, text.data(), text.size()); }
    bool put(const std::string& rel, const std::vector<uint8_t>& b) { return put(rel, b.data(), b.size()); }
    bool copy(const std::string& from_dir, const std::string& rel) {
        std::string bytes, why;
        if (!read_command_file(from_dir + "/" + rel, bytes, why)) {
            // An earlier error is kept, since that is the one cmd_new reports.
            if (error.empty()) error = "the default art has no " + rel + " (" + why + ")";
            return false;
        }
        return put(rel, bytes);
    }
};

// Builds the map in memory. cmd_new writes this one result both as Maps/Start.map and as the Tiled
// source, so the two begin with the same contents.
MapFile start_map() {
    MapFile m;
    m.width = MAP_W;
    m.height = MAP_H;
    m.tileset = TILESET;
    m.charset = CHARSET;
    m.monsterset = MONSTERSET;
    m.music = MUSIC;
    m.cells.assign(MAP_W * MAP_H, MapFileCell{{GRASS, 0, 0}, 0});
    auto cell = [&](int x, int y) -> MapFileCell& { return m.cells[(size_t)(y * MAP_W + x)]; };
    for (int y = 0; y < MAP_H; ++y)
        for (int x = 0; x < MAP_W; ++x) {
            // Scatters flowers by a fixed rule, so every new quest gets the same map: row 0 has
            // them in columns 0 and 11, row 1 in column 9.
            if ((x * 7 + y * 3) % 11 == 0) cell(x, y).layer[0] = FLOWERS;
            // The outer ring is closed by its attribute alone; its picture stays grass or flowers.
            if (x == 0 || y == 0 || x == MAP_W - 1 || y == MAP_H - 1) cell(x, y).attribute = WALL;
        }
    // The sign, read with Z from the cell below it.
    cell(5, 6).layer[1] = SIGN;
    cell(5, 6).attribute = WALL;
    // The event lies on the sign's own cell, which is a wall, so the hero reads it from beside it
    // and never stands on it.
    m.events.push_back(MapFileEvent{5, 6, Sign, 0, 0, 0, "sign.txt", 0});
    // The shop counter, opened with Z from below its middle.
    const uint16_t counter[3] = {COUNTER_L, COUNTER_M, COUNTER_R};
    for (int i = 0; i < 3; ++i) {
        cell(12 + i, 6).layer[1] = counter[i];
        cell(12 + i, 6).attribute = WALL;
    }
    // The counter covers columns 12 to 14, and only the middle one, 13, carries the shop.
    m.events.push_back(MapFileEvent{13, 6, Shop, 0, 0, 0, "shop.sto", 0});
    return m;
}

// The start tile is put in from the constants, so the text follows when they change; the id
// appears in the bundle's file name as well.
std::string readme(const std::string& title, const std::string& id) {
    return "# " + title + "\n\n"
           "A quest for the engine, made by `engine-tool new`. Play it with\n"
           "`engine-play .` and check it with `engine-tool lint .` after each change.\n\n"
           "## What to edit first\n\n"
           "1. `Quest.ini`: the title, your name as author, the version; the rules\n"
           "   (monsters that hurt, gold from kills, an end map) are listed in the\n"
           "   engine's guide. The id (`" + id + "`) names the player's save folder:\n"
           "   keep it once players have the quest.\n"
           "2. `Texts/sign.txt`: what the sign says.\n"
           "3. `source/shop.txt`: what the shop sells (`ITEM PRICE` lines); compile it\n"
           "   with `engine-tool store compile source/shop.txt Store/shop.sto`.\n"
           "4. `source/Start.tmx`: the start map, opened in Tiled (the `.tsx` files\n"
           "   beside it are its tile sheet and the walls); compile it with\n"
           "   `engine-tool map import-tmx source/Start.tmx Maps/Start.map`.\n"
           "5. `Engine.prj`: the first map and the hero's start tile (column " + std::to_string(START_X) +
           ", row " + std::to_string(START_Y) + ").\n"
           "6. The pictures in `Tilesets/`, `Charsets/`, `Monstersets/`, `Playersets/`,\n"
           "   `Graphic/` are the engine's default art: draw over them, keeping\n"
           "   their sizes. `Graphic/Icon.bmp` (48 x 48 or larger), when you add one,\n"
           "   is the quest's icon on the players' desktop.\n\n"
           "## Giving it to players\n\n"
           "`engine-tool bundle . " + id + ".tar.gz` makes one archive of the quest (without\n"
           "`source/`, `tests/` and this file); a player installs it with\n"
           "`engine-play --install " + id + ".tar.gz`.\n";
}

}  // namespace

int cmd_new(int argc, char** argv) {
    std::string dir, title;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--title" && i + 1 < argc) {
            // Without a value after it, --title falls to the next branch and is reported as
            // unexpected.
            title = argv[++i];
        } else if (a[0] == '-' || !dir.empty()) {
            std::fprintf(stderr, "engine-tool new: unexpected '%s'\n%s", a.c_str(), USAGE);
            return 2;
        } else {
            dir = a;
        }
    }
    if (dir.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // taken.
    if (title.empty()) title = dir.substr(dir.find_last_of('/') + 1);
    // Quest.ini keeps no blanks around a value.
    title.erase(0, title.find_first_not_of(' '));
    // A title of blanks only is already empty here, and npos + 1 is again 0, so this erases
    // nothing and is still valid.
    title.erase(title.find_last_not_of(' ') + 1);
    const std::string id = make_id(title);
    const std::string ini = "; The quest's own settings: see the engine's guide for every key.\n"
                            "[quest]\nid = " + id + "\ntitle = " + title + "\n; author = your name\n"
                            "version = 0.1.0\nengine = " + engine_version() + "\n";
    QuestSettings q;
    QuestIniNote note;
    // The text is read back with the engine's own parser and the title compared, so one that
    // Quest.ini would cut or change is refused before any folder is made.
    if (!parse_quest_ini(ini, q, note) || q.title != title)
        return fail("the title '" + title + "' cannot be kept in Quest.ini (at most " +
                    std::to_string(QUEST_TEXT_MAX) + " printable characters, no ' ;')" +
                    (note.message.empty() ? "" : ": " + note.message));
    std::string why;
    if (!folder_usable(dir, why)) return fail(why);
    const std::string art = art_folder();
    if (art.empty()) return fail("cannot find the engine's default art (share/engine/art beside the engine)");

    const std::string store_source = "# What the shop sells: ITEM PRICE (potion, big-potion, ether).\npotion 5\nether 8\n";
    std::vector<StoreEntry> store;
    // shop.sto is made from the same text that is saved as source/shop.txt, so the two agree.
    if (!parse_store_text(store_source, store, why)) return fail("the example store: " + why);
    FlowedText flowed;
    if (!flow_text("Welcome to " + title + "!\n\nThis sign reads Texts/sign.txt: edit it, or write your own texts as paragraphs and lay them out with engine-tool text flow.", flowed, why))
        return fail("the sign's text: " + why);
    const std::string& sign = flowed.text;
    const MapFile map = start_map();
    std::string tmx;
    if (!map_to_tmx(map, tmx_tsx_name(TILESET), tmx, why)) return fail("the start map: " + why);
    // The file is filled with zeros to its full size: byte 0 is the column, byte 1 the row, and
    // the map's name starts at byte 2. Nine characters replace nine, so the length does not
    // change.
    std::string prj(START_FILE_SIZE, '\0');
    prj[0] = char(START_X);
    prj[1] = char(START_Y);
    prj.replace(2, 9, "Start.map");

    // Makes the parents of DIR first: a/b/c makes a, then a/b. The search starts at 1 to pass over
    // the leading slash of an absolute path.
    for (size_t s = dir.find('/', 1); s != std::string::npos; s = dir.find('/', s + 1)) make_folder(dir.substr(0, s));
    if (!make_folder(dir)) return fail(dir + ": " + std::strerror(errno));
    Writer w{dir, ""};
    for (const FixedPicture& p : FIXED_PICTURES) w.copy(art, std::string(p.folder) + "/" + p.name);
    w.copy(art, std::string("Tilesets/") + TILESET);
    w.copy(art, std::string("Charsets/") + CHARSET);
    w.copy(art, std::string("Monstersets/") + MONSTERSET);
    w.copy(art, std::string("Musics/") + MUSIC);
    w.put("Engine.prj", prj);
    w.put(QUEST_INI_NAME, ini);
    w.put("Maps/Start.map", write_map_file(map));
    w.put("Texts/sign.txt", sign);
    w.put("Store/shop.sto", store_bytes(store));
    w.put("source/shop.txt", store_source);
    w.put("source/Start.tmx", tmx);
    // The picture's path is seen from source/, where the .tsx lies, and not from the quest's root.
    // The file name comes from the same tmx_tsx_name call that went into the .tmx.
    w.put("source/" + tmx_tsx_name(TILESET), tmx_tileset_tsx(TILESET, std::string("../Tilesets/") + TILESET));
    w.put(std::string("source/") + TMX_ATTRIBUTES_TSX, tmx_attributes_tsx());
    w.put(std::string("source/") + TMX_ATTRIBUTES_PICTURE, tmx_attributes_picture());
    w.put("README.md", readme(title, id));
    if (!w.error.empty()) return fail(w.error);
    std::printf("made the quest '%s' (id %s) in %s; see %s/README.md\n", title.c_str(), id.c_str(), dir.c_str(),
                dir.c_str());
    return 0;
}
