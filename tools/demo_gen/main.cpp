// demo-gen OUTDIR [SOURCEDIR]: writes the demo quest (everything but the
// compiled maps) into OUTDIR. SOURCEDIR is the demo/ folder of the sources:
// texts/*.txt are laid out into pages (flow_text) and start.txt becomes the start file
// (the build compiles store/*.txt with engine-tool store).
// demo-gen --game OUTDIR SOURCEDIR writes the playable quest instead: the
// same quest with SOURCEDIR/game/ on top (its Quest.ini, its texts over the
// demo's) and the pieces only it uses.
// demo-gen --tilesets-only DIR draws only DIR/Tilesets (the village's sheet and
// the cellar's), so that Tiled finds
// the sheet beside the map sources.
#include <allegro.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "platform/i_system.h"
#include "quest/text_check.h"
#include "quest/text_flow.h"
#include "tools/demo_gen/gen.h"

namespace {

bool make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "demo-gen: cannot create %s\n", path.c_str());
    return false;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "demo-gen: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "demo-gen: cannot write %s\n", path.c_str());
    return ok;
}

// The demo's sources are small: a larger one is a mistake.
constexpr size_t SOURCE_MAX_BYTES = size_t(1) << 20;

bool read_text(const std::string& path, std::string& out) {
    std::string err;
    if (read_whole_file(path.c_str(), SOURCE_MAX_BYTES, out, &err)) return true;
    std::fprintf(stderr, "demo-gen: %s: %s\n", path.c_str(), err.c_str());
    return false;
}

std::vector<std::string> files_in(const std::string& dir, const char* ext) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        size_t el = std::strlen(ext);
        if (n.size() > el && n.compare(n.size() - el, el, ext) == 0) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The texts of `src`texts/; a name already written is written over.
bool make_texts(const std::string& out, const std::string& src) {
    std::vector<std::string> names = files_in(src + "texts", ".txt");
    if (names.empty()) {
        std::fprintf(stderr, "demo-gen: no texts in %stexts\n", src.c_str());
        return false;
    }
    for (const std::string& n : names) {
        std::string text, err;
        if (!read_text(src + "texts/" + n, text)) return false;
        FlowedText flowed;
        if (!flow_text(text, flowed, err)) {
            std::fprintf(stderr, "demo-gen: texts/%s: %s\n", n.c_str(), err.c_str());
            return false;
        }
        // The demo's texts show makers a clean layout: what the layout or
        // the checker would warn about is fixed in the source paragraph.
        for (const std::string& w : flowed.warnings) std::fprintf(stderr, "demo-gen: texts/%s: %s\n", n.c_str(), w.c_str());
        if (!flowed.warnings.empty()) return false;
        const std::string& laid = flowed.text;
        std::vector<TextNote> notes = check_text_layout((const unsigned char*)laid.data(), laid.size());
        for (const TextNote& note : notes)
            std::fprintf(stderr, "demo-gen: texts/%s: page %d line %d: %s\n", n.c_str(), note.page, note.line,
                         note.message.c_str());
        if (!notes.empty()) return false;
        if (!write_bytes(out + "Texts/" + n, laid)) return false;
    }
    return true;
}

// start.txt: "MAP COLUMN ROW" -> Engine.prj
bool make_start(const std::string& out, const std::string& src) {
    std::string text, map;
    int col = -1, row = -1;
    if (!read_text(src + "start.txt", text)) return false;
    std::istringstream in(text);
    if (!(in >> map >> col >> row) || col < 0 || col > 255 || row < 0 || row > 255 ||
        map.size() > 79) {
        std::fprintf(stderr, "demo-gen: start.txt must read MAP COLUMN ROW\n");
        return false;
    }
    std::string prj(START_FILE_SIZE, '\0');
    prj[0] = char(col);
    prj[1] = char(row);
    prj.replace(2, map.size(), map);
    return write_bytes(out + "Engine.prj", prj);
}

// read_text says why it could not read.
bool copy_file(const std::string& from, const std::string& to) {
    std::string bytes;
    return read_text(from, bytes) && write_bytes(to, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    bool tilesets_only = argc == 3 && !std::strcmp(argv[1], "--tilesets-only");
    bool game = argc == 4 && !std::strcmp(argv[1], "--game");
    if (argc < 2 || argc > 4 || (argc == 4 && !game) || (argv[1][0] == '-' && !tilesets_only && !game)) {
        std::fprintf(stderr,
                     "usage: demo-gen OUTDIR [SOURCEDIR]\n"
                     "       demo-gen --game OUTDIR SOURCEDIR\n"
                     "       demo-gen --tilesets-only DIR\n");
        return 2;
    }
    if (game) {
        argv++;
        argc--;
    }
    std::string out = tilesets_only ? argv[2] : argv[1];
    if (out.back() != '/') out += '/';
    std::string src = !tilesets_only && argc == 3 ? argv[2] : "demo";
    if (src.back() != '/') src += '/';

    i_init_virtual();
    set_color_depth(32);

    if (!make_dir(out) || !make_dir(out + "Tilesets")) return 1;
    if (tilesets_only) return make_tileset(out) && make_dungeon_tileset(out) ? 0 : 1;
    for (const char* d : {"Maps", "Playersets", "Charsets", "Monstersets", "Dialogsets",
                          "Magicsets", "Graphic", "Graphic/Fonts", "Texts", "Store", "Musics"})
        if (!make_dir(out + d)) return 1;

    const struct {
        const char* what;
        bool (*make)(const std::string&);
    } steps[] = {
        {"tileset", make_tileset},       {"player set", make_player_set},
        {"character set", make_char_set}, {"monster set", make_monster_set},
        {"interface pictures", make_interface}, {"fonts", make_fonts},
        {"music", make_music},
    };
    for (const auto& s : steps)
        if (!s.make(out)) {
            std::fprintf(stderr, "demo-gen: failed to make the %s in %s\n", s.what, out.c_str());
            return 1;
        }
    if (!make_texts(out, src) || !make_start(out, src)) return 1;
    if (!game) return 0;
    if (!make_dungeon_tileset(out) || !make_dungeon_monster_set(out) || !make_gold_font(out)) {
        std::fprintf(stderr, "demo-gen: failed to make the game's own pictures in %s\n", out.c_str());
        return 1;
    }
    if (!make_texts(out, src + "game/") || !copy_file(src + "game/Quest.ini", out + "Quest.ini")) return 1;
    return 0;
}
