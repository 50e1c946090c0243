// demo-gen OUTDIR [SOURCEDIR]: writes the demo quest (everything but the
// compiled maps) into OUTDIR. SOURCEDIR is the demo/ folder of the sources:
// texts/*.txt are laid out into pages and start.txt becomes the start file
// (the build compiles store/*.txt with engine-tool store).
// demo-gen --tilesets-only DIR draws only DIR/Tilesets, so that Tiled finds
// the sheet beside the map sources.
#include <allegro.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/i_system.h"
#include "quest/text_check.h"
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

bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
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

bool make_texts(const std::string& out, const std::string& src) {
    std::vector<std::string> names = files_in(src + "texts", ".txt");
    if (names.empty()) {
        std::fprintf(stderr, "demo-gen: no texts in %stexts\n", src.c_str());
        return false;
    }
    for (const std::string& n : names) {
        std::string text, laid, err;
        if (!read_text(src + "texts/" + n, text)) return false;
        if (!layout_text(text, laid, err)) {
            std::fprintf(stderr, "demo-gen: texts/%s: %s\n", n.c_str(), err.c_str());
            return false;
        }
        // The demo's texts show makers a clean layout: what the checker
        // would warn about is fixed in the source paragraph.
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
    if (!read_text(src + "start.txt", text)) {
        std::fprintf(stderr, "demo-gen: cannot read %sstart.txt\n", src.c_str());
        return false;
    }
    std::istringstream in(text);
    if (!(in >> map >> col >> row) || col < 0 || col > 255 || row < 0 || row > 255 ||
        map.size() > 79) {
        std::fprintf(stderr, "demo-gen: start.txt must read MAP COLUMN ROW\n");
        return false;
    }
    std::string prj(82, '\0');
    prj[0] = char(col);
    prj[1] = char(row);
    prj.replace(2, map.size(), map);
    return write_bytes(out + "Engine.prj", prj);
}

}  // namespace

int main(int argc, char** argv) {
    bool tilesets_only = argc == 3 && !std::strcmp(argv[1], "--tilesets-only");
    if (argc < 2 || argc > 3 || (argv[1][0] == '-' && !tilesets_only)) {
        std::fprintf(stderr,
                     "usage: demo-gen OUTDIR [SOURCEDIR]\n"
                     "       demo-gen --tilesets-only DIR\n");
        return 2;
    }
    std::string out = tilesets_only ? argv[2] : argv[1];
    if (out.back() != '/') out += '/';
    std::string src = !tilesets_only && argc == 3 ? argv[2] : "demo";
    if (src.back() != '/') src += '/';

    i_init_virtual();
    set_color_depth(32);

    if (!make_dir(out) || !make_dir(out + "Tilesets")) return 1;
    if (tilesets_only) return make_tileset(out) ? 0 : 1;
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
    return 0;
}
