// engine-tool bundle: a quest as one archive for players, data only, the
// same bytes for the same quest.
#include <allegro.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fixed_pictures.h"
#include "base/png_support.h"
#include "base/picture.h"
#include "base/quest_ini.h"
#include "base/recording.h"
#include "base/tar_archive.h"
#include "output/output.h"
#include "output/scalers.h"
#include "platform/i_system.h"
#include "quest/lint.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "tools/engine_tool/pictures.h"

namespace {

// Checks a quest, gathers its files in memory and writes them as one compressed archive.
// cmd_bundle lints the folder, reads Quest.ini, lets collect walk the tree, adds the picture from
// make_icon and calls write_tar_gz last, so a failure in an earlier step leaves the output path
// untouched. The entries travel in one vector that collect fills and the icon joins at the end.
// Reasons for a failure come back through err, and fail turns them into a message and status 1; a
// wrong command line gives 2.
const char* const USAGE =
    "usage: engine-tool bundle QUEST OUT.tar.gz\n"
    "\n"
    "Packs the quest folder QUEST into OUT.tar.gz for players to install with\n"
    "'engine-play --install'. The quest is linted first: an error, or a\n"
    "Quest.ini without a [quest] id and title, stops the bundle. The archive\n"
    "holds the quest's data and Icon.png (48 x 48 or larger: Graphic/Icon.bmp,\n"
    "or the hero's portrait enlarged), and nothing of the maker's: no source/,\n"
    "tests/, README.md, Tiled files (.tmx, .tsx, .tiled-*), recordings, saves,\n"
    "settings or hidden files. The same quest gives the same bytes (sorted\n"
    "names, one fixed time, owner and mode), so a bundle can be checked in.\n";

constexpr int ICON_MIN = 48;

int fail(const std::string& why) {
    std::fprintf(stderr, "engine-tool bundle: %s\n", why.c_str());
    return 1;
}

// The length is tested first because s.size() - n would wrap around for a name shorter than the
// tail.
bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The maker's own files, which players never need.
bool makers_file(const std::string& rel, const std::string& name) {
    if (name[0] == '.') return true;
    // These are compared with the whole path from the quest's root, so tests is dropped but
    // Maps/tests is kept. Icon.png is here because cmd_bundle adds its own entry of that name,
    // which would otherwise be there twice.
    for (const char* top : {"source", "tests", "README.md", "Engine.ini", "Icon.png"})
        if (rel == top) return true;
    // The ninth character compared is the second dot, so Save.dat.1 is dropped and Save.data is
    // kept.
    if (rel == "Save.dat" || rel.compare(0, 9, "Save.dat.") == 0) return true;
    for (const char* ext : {".tmx", ".tsx", ".tiled-project", ".tiled-session", "~"})
        if (ends_with(name, ext)) return true;
    return false;
}

// Calls itself for each folder, with rel as the path below root (empty for the root itself). On
// false, err says why and out may already hold part of the tree.
bool collect(const std::string& root, const std::string& rel, std::vector<TarEntry>& out, std::string& err) {
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        err = dir + ": " + std::strerror(errno);
        return false;
    }
    // The names are read in full before the first is looked at, so the handle is closed before the
    // recursion and the early returns below have nothing to release.
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        const std::string r = rel.empty() ? name : rel + "/" + name;
        if (makers_file(r, name)) continue;
        struct stat st;
        // lstat sees a link as a link, which is then refused; stat would follow it, perhaps out of
        // the quest or round in a circle.
        if (lstat((root + "/" + r).c_str(), &st) != 0) {
            err = r + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            out.push_back(TarEntry{r, true, {}});
            if (!collect(root, r, out, err)) return false;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            err = r + " is a link or a special file; a bundle holds plain files only";
            return false;
        }
        std::string bytes;
        if (!read_command_file(root + "/" + r, bytes, err)) {
            err = r + ": " + err;
            return false;
        }
        // A recording is told by its content, not its name, so the file has to be read before it
        // can be left out.
        if (looks_like_recording(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) continue;
        out.push_back(TarEntry{r, false, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return true;
}

// The icon as PNG bytes: Graphic/Icon.bmp as it is, or the portrait
// enlarged with the engine's own filter until it is large enough.
bool make_icon(const std::string& quest, std::vector<uint8_t>& png, std::string& err) {
    const std::string own = quest + "/Graphic/Icon.bmp";
    struct stat st;
    // An Icon.bmp that exists is always the one used: if it is broken or too small the bundle
    // stops, and the portrait does not step in.
    const bool has_own = stat(own.c_str(), &st) == 0;
    const std::string from = has_own ? own : quest + "/" + fixed_picture_path(PortraitPicture);
    BITMAP* loaded = load_picture(from.c_str(), &err);
    if (!loaded) {
        err = from + ": " + (err.empty() ? "cannot be read" : err);
        return false;
    }
    BITMAP* pic = to_depth(loaded, 32);
    // to_depth can hand back the same bitmap, which must not be freed here. A null result counts
    // as different, so loaded is released before the error return.
    if (pic != loaded) destroy_bitmap(loaded);
    if (!pic) {
        err = from + ": too large";
        return false;
    }
    if (has_own && (pic->w < ICON_MIN || pic->h < ICON_MIN)) {
        err = "Graphic/Icon.bmp is " + std::to_string(pic->w) + " x " + std::to_string(pic->h) + "; an icon is " +
              std::to_string(ICON_MIN) + " x " + std::to_string(ICON_MIN) + " or larger";
        destroy_bitmap(pic);
        return false;
    }
    // Each pass doubles both sides until neither is below the minimum: 20 x 20 becomes 40 x 40,
    // then 80 x 80. An icon of the quest's own has passed the test above and is never enlarged.
    while (pic->w < ICON_MIN || pic->h < ICON_MIN) {
        BITMAP* big = create_bitmap_ex(32, 2 * pic->w, 2 * pic->h);
        clear_bitmap(big);
        super_eagle(pic, big, 0, 0, 0, 0, pic->w, pic->h);
        destroy_bitmap(pic);
        pic = big;
    }
    const bool encoded = encode_picture("Icon.png", pic, png, err);
    destroy_bitmap(pic);
    if (!encoded) err = "the icon: " + err;
    return encoded;
}

}  // namespace

int cmd_bundle(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (a[0] == '-') {
            std::fprintf(stderr, "engine-tool bundle: unknown option '%s'\n%s", a.c_str(), USAGE);
            return 2;
        }
        paths.push_back(a);
    }
    if (paths.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string quest = paths[0];
    while (quest.size() > 1 && quest.back() == '/') quest.pop_back();

    i_init_virtual();
    set_color_depth(32);
    init_colour_masks(32);
    const std::vector<LintFinding> findings = lint_quest(quest);
    int errors = 0;
    // A comparison adds 0 or 1, so this counts errors alone; warnings do not stop the bundle and
    // are not printed.
    for (const LintFinding& f : findings) errors += f.severity == LintError;
    if (errors) {
        std::fputs(lint_text(findings).c_str(), stderr);
        return fail(quest + " has " + std::to_string(errors) + " lint error" + (errors == 1 ? "" : "s") +
                    "; nothing was written");
    }
    QuestSettings q;
    QuestIniNote note;
    const std::string ini = quest + "/" + QUEST_INI_NAME;
    if (read_quest_ini(ini.c_str(), q, note) != QuestIniRead::Read)
        return fail(ini + ": a bundle needs a Quest.ini with a [quest] id and title");
    if (q.id.empty()) return fail(ini + ": [quest] has no id (it names the players' save folder)");
    // A title that was never set still has the default value, so a Quest.ini that spells out that
    // default is refused too.
    if (q.title == QuestSettings{}.title) return fail(ini + ": [quest] has no title (the name players see)");

    std::vector<TarEntry> entries;
    std::string err;
    if (!collect(quest, "", entries, err)) return fail(err);
    TarEntry icon{"Icon.png", false, {}};
    if (!make_icon(quest, icon.data, err)) return fail(err);
    entries.push_back(std::move(icon));
    if (!write_tar_gz(paths[1], entries, err)) return fail(err);
    size_t files = 0;
    for (const TarEntry& e : entries) files += !e.folder;
    std::printf("bundled %s (%s, %zu files) into %s\n", q.title.c_str(), q.id.c_str(), files, paths[1].c_str());
    return 0;
}
