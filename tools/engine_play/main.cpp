// engine-play: plays a quest from anywhere with the player's files kept out
// of it, and installs and removes quest bundles for the user.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/desktop_entry.h"
#include "base/file_write.h"
#include "base/quest_ini.h"
#include "base/tar_archive.h"

namespace {

// main prints this to stdout for --help, where it is the answer asked for, and to stderr with exit
// code 2 when the command line cannot be used.
const char* const USAGE =
    "usage: engine-play QUEST_DIR [--map NAME --at COL,ROW] [--watch]\n"
    "       engine-play --install BUNDLE.tar.gz\n"
    "       engine-play --remove ID\n"
    "\n"
    "Plays the quest in QUEST_DIR. The quest's own files are only read: the\n"
    "player's saved game and screenshots go to $XDG_DATA_HOME/engine/players/ID/\n"
    "and the display settings to $XDG_CONFIG_HOME/engine/ID/ (ID is the quest's\n"
    "[quest] id in Quest.ini, or its folder's name), which an update or a\n"
    "reinstall of the quest never touches. A quest that needs a newer engine\n"
    "is refused.\n"
    "\n"
    "--map NAME --at COL,ROW starts on that map of Maps/ and tile instead of\n"
    "Engine.prj's (a maker's \"play from here\"); such a play saves into a\n"
    "scratch folder of its own, never over a player's save, and without\n"
    "settings opens a window with no filter, asking nothing.\n"
    "--watch loads a map, tileset or sheet the game uses again as soon as it is\n"
    "saved (for the maker; it does not go with ENGINE_RECORD).\n"
    "\n"
    "--install unpacks a bundle made by 'engine-tool bundle' into\n"
    "$XDG_DATA_HOME/engine/quests/ID/ (replacing an older copy, saves kept) and\n"
    "adds it to the desktop's menu. Nothing in a bundle is ever run; an archive\n"
    "with a link, a special file or a path leaving its folder is refused whole.\n"
    "--remove takes an installed quest and its menu entry away; saves are kept.\n"
    "\n"
    "options:\n"
    "  --help      this text\n"
    "  --version   the engine's version\n";

// Returns 1 so that a caller can report and fail in one statement, as in return say(...). Wrong
// usage exits with 2 instead, from main.
int say(const std::string& line) {
    std::fprintf(stderr, "engine-play: %s\n", line.c_str());
    return 1;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // The base-directory rules: an unset, empty or relative value is ignored.
    if (v && v[0] == '/') return v;
    return fallback;
}

// An unset or empty HOME falls back to the root folder, so the paths built on it still start with
// a slash.
std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

std::string data_home() { return env_or("XDG_DATA_HOME", home() + "/.local/share"); }
std::string config_home() { return env_or("XDG_CONFIG_HOME", home() + "/.config"); }

// mkdir -p; false with errno.
bool make_folders(const std::string& path) {
    // Makes each prefix of the path in turn: "/a/b" gives an empty prefix, which is skipped, then
    // "/a", then "/a/b". A folder that already exists is no error.
    std::string so_far;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        so_far = path.substr(0, end);
        start = end + 1;
        if (so_far.empty()) continue;
        if (mkdir(so_far.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    // EEXIST above also comes back when a plain file has the name, so only this check proves that
    // the path is a folder. stat follows links, so a link to a folder will do.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// Deletes depth first and stops at the first failure, which can leave part of the tree behind. A
// path that does not exist counts as success, so install can call this without knowing whether an
// older copy is there.
bool remove_tree(const std::string& path) {
    struct stat st;
    // lstat looks at a link itself, so a link inside the tree is unlinked and what it points to is
    // left alone.
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        DIR* d = opendir(path.c_str());
        if (!d) return false;
        // The names are collected and the folder closed before anything is deleted. Entries do not
        // vanish while readdir is still walking them, and deep trees do not hold one open folder
        // per level.
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
        for (const std::string& n : names)
            if (!remove_tree(path + "/" + n)) return false;
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

// Finds the folder of the running program through /proc, whatever the current folder or argv[0]
// is: "/opt/x/engine-play" gives "/opt/x". play looks for the engine there, and install writes
// that folder into the menu entry.
std::string folder_of_self() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink adds no terminating zero, so the length has to come from its result.
    std::string s(buf, (size_t)n);
    return s.substr(0, s.find_last_of('/'));
}

// A quest without an id is known by its folder's name, made safe.
std::string id_from_folder(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // "." says nothing about the folder's name, so the current folder's full path is used. "./"
    // gets here too, because the loop above has already cut its slash. This must run before play
    // changes folder.
    if (d == "." || d.empty()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) d = cwd;
    }
    std::string name = d.substr(d.find_last_of('/') + 1), id;
    for (char c : name) id += quest_id_char(c) ? c : '-';
    if (id.size() > QUEST_ID_MAX) id.resize(QUEST_ID_MAX);
    // A path of just "/" leaves no name after its last slash and becomes "quest", so the player's
    // folders always get a last part of their own.
    return id.empty() ? "quest" : id;
}

// The demo's launcher used to play from a copy of the quest holding the
// player's files; they move over once.
void move_old_demo_files(const std::string& player, const std::string& config) {
    // Runs on every start of the demo, but a file that has moved is no longer at its old place, so
    // later runs skip it.
    const std::string old = data_home() + "/engine-demo/quest";
    struct Move { const char* name; std::string to; };
    const Move moves[] = {{"Save.dat", player}, {"Engine.ini", config}};
    for (const Move& m : moves) {
        std::string from = old + "/" + m.name, to = m.to + "/" + m.name;
        struct stat st;
        // Only a regular file is moved, and never over one the player already has in the new
        // place. The order matters: the last lstat reuses st, so the file type must be tested
        // before it.
        if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || lstat(to.c_str(), &st) == 0) continue;
        if (std::rename(from.c_str(), to.c_str()) == 0)
            std::fprintf(stderr, "engine-play: moved the demo's %s from %s to %s\n", m.name, from.c_str(), to.c_str());
    }
}

// What a maker's launch adds: where to start and whether to watch. The game
// checks the values itself, before a window opens.
struct PlayOptions {
    // Both are set or both are empty by the time play sees them; main refuses one without the
    // other.
    std::string map, at;
    bool watch = false;
};

// Works out the quest's id and the player's two folders, hands them to the engine through
// environment variables, then replaces this process with the engine. It returns only when
// something failed.
int play(const std::string& dir, const PlayOptions& o) {
    struct stat st;
    const std::string prj = dir + "/Engine.prj";
    if (stat(prj.c_str(), &st) != 0) return say(dir + ": not a quest folder (no Engine.prj)");
    QuestSettings q;
    QuestIniNote note;
    const std::string ini = dir + "/" + QUEST_INI_NAME;
    if (read_quest_ini(ini.c_str(), q, note) == QuestIniRead::Failed) return say(ini + ": " + quest_ini_message(note));
    const std::string id = q.id.empty() ? id_from_folder(dir) : q.id;
    const std::string player = data_home() + "/engine/players/" + id;
    const std::string config = config_home() + "/engine/" + id;
    // A folder that cannot be made or written is only a warning, since the quest can still be
    // played without saving.
    for (const std::string& f : {player, config}) {
        if (!make_folders(f) || access(f.c_str(), W_OK) != 0)
            std::fprintf(stderr, "engine-play: cannot write into %s (%s): the game plays on, but what it saves is lost\n",
                         f.c_str(), std::strerror(errno ? errno : EACCES));
        // Cleared so that an error from the first folder is not reported for the second.
        errno = 0;
    }
    // Comes after the folders are made, because rename does not create the folder it moves into.
    if (id == "village-demo") move_old_demo_files(player, config);
    setenv("ENGINE_PLAYER_DIR", player.c_str(), 1);
    setenv("ENGINE_CONFIG_DIR", config.c_str(), 1);
    if (!o.map.empty()) {
        setenv("ENGINE_START_MAP", o.map.c_str(), 1);
        setenv("ENGINE_START_AT", o.at.c_str(), 1);
    }
    if (o.watch) setenv("ENGINE_WATCH", "1", 1);
    // dir may be relative, so everything that uses it, the id included, has to be done before
    // this. The player's folders are absolute and still hold for the engine afterwards.
    if (chdir(dir.c_str()) != 0) return say(dir + ": " + std::strerror(errno));
    const std::string engine = folder_of_self() + "/engine";
    // On success this never returns, and the engine inherits the environment and the current
    // folder set above.
    execl(engine.c_str(), engine.c_str(), (char*)nullptr);
    return say("cannot start " + engine + ": " + std::strerror(errno));
}

// Through the one writer of files a user names: whole, or nothing left.
bool write_whole(const std::string& path, const void* data, size_t n) {
    std::string err;
    return write_output_file(path, data, n, err);
}

std::string desktop_path(const std::string& id) { return data_home() + "/applications/engine-quest-" + id + ".desktop"; }

// Checks the whole bundle in memory first, unpacks it into a fresh folder beside the target, and
// only then replaces the installed copy. A bundle that is refused or fails to unpack leaves the
// older copy as it was.
int install(const std::string& bundle) {
    std::vector<TarEntry> entries;
    std::string err;
    if (!read_tar_gz(bundle, entries, err)) return say("refused: " + err);
    const TarEntry* ini = nullptr;
    bool has_prj = false, has_icon = false;
    for (const TarEntry& e : entries) {
        // Points into entries, which must not change while ini is in use. Names are compared
        // whole, so a Quest.ini in a subfolder does not count.
        if (e.name == QUEST_INI_NAME && !e.folder) ini = &e;
        if (e.name == "Engine.prj" && !e.folder) has_prj = true;
        if (e.name == "Icon.png" && !e.folder) has_icon = true;
    }
    if (!ini || !has_prj) return say("refused: " + bundle + ": not a quest bundle (no Quest.ini or Engine.prj at its top)");
    QuestSettings q;
    QuestIniNote note;
    if (!parse_quest_ini(std::string(ini->data.begin(), ini->data.end()), q, note))
        return say("refused: " + bundle + ": " + quest_ini_message(note));
    // Unlike play, install has no fallback to a folder name: the id decides the target folder and
    // the menu entry's name, so the bundle must bring one.
    if (q.id.empty() || !q.present) return say("refused: " + bundle + ": its Quest.ini has no [quest] id");

    const std::string quests = data_home() + "/engine/quests";
    // For the id "cave" these are quests/cave and quests/.cave.new. Sharing a parent folder lets
    // the rename below move the tree in one step, without copying.
    const std::string target = quests + "/" + q.id, fresh = quests + "/." + q.id + ".new";
    if (!make_folders(quests)) return say(quests + ": " + std::strerror(errno));
    // Clears what an interrupted install may have left. Its result can be ignored, because the
    // mkdir below fails if the folder is still there.
    remove_tree(fresh);
    if (mkdir(fresh.c_str(), 0755) != 0) return say(fresh + ": " + std::strerror(errno));
    for (const TarEntry& e : entries) {
        const std::string to = fresh + "/" + e.name;
        const std::string parent = to.substr(0, to.find_last_of('/'));
        // A file's parent is made here too, so the archive need not list folders before their
        // files, or at all.
        bool ok = make_folders(e.folder ? to : parent);
        if (ok && !e.folder) {
            struct stat st;
            // The folder started empty, so a path that already exists came from this same bundle.
            // A second entry for one file therefore stops the install instead of overwriting the
            // first.
            ok = lstat(to.c_str(), &st) != 0 && write_whole(to, e.data.data(), e.data.size());
        }
        if (!ok) {
            remove_tree(fresh);
            return say("cannot unpack " + e.name + " into " + fresh + ": " + std::strerror(errno ? errno : EEXIST));
        }
    }
    // The old copy has to go first, since rename cannot replace a folder that still has files in
    // it. The player's saves live under engine/players and are not touched.
    if (!remove_tree(target) || std::rename(fresh.c_str(), target.c_str()) != 0) {
        remove_tree(fresh);
        return say("cannot replace " + target + ": " + std::strerror(errno));
    }

    const std::string apps = data_home() + "/applications";
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + desktop_string(q.title) + "\n";
    if (!q.author.empty()) entry += "Comment=" + desktop_string("A quest by " + q.author) + "\n";
    // Both the program and the quest are written as full paths, because the desktop may start the
    // entry from any folder. Moving engine-play later means installing again to refresh this line.
    entry += "Exec=" + desktop_exec_argument(folder_of_self() + "/engine-play") + " " + desktop_exec_argument(target) + "\n";
    if (has_icon) entry += "Icon=" + desktop_string(target + "/Icon.png") + "\n";
    entry += "Terminal=false\nCategories=Game;RolePlaying;\n";
    // The quest is already in place here, so a failure returns 1 for the missing menu entry but
    // does not undo the install.
    if (!make_folders(apps) || !write_whole(desktop_path(q.id), entry.data(), entry.size()))
        return say("installed " + target + ", but cannot write its menu entry " + desktop_path(q.id) + ": " +
                   std::strerror(errno));
    std::printf("installed %s (%s) into %s\n", q.title.c_str(), q.id.c_str(), target.c_str());
    return 0;
}

int remove_quest(const std::string& id) {
    // The id becomes part of a path that is deleted with everything below it, so it is checked
    // before any path is built from it.
    if (!quest_id_valid(id)) return say("'" + id + "' is not a quest id");
    const std::string target = data_home() + "/engine/quests/" + id;
    struct stat st;
    // remove_tree treats a missing path as success, so an id that is not installed has to be
    // caught here.
    if (lstat(target.c_str(), &st) != 0) return say("no quest '" + id + "' is installed (" + target + ")");
    if (!remove_tree(target)) return say("cannot remove " + target + ": " + std::strerror(errno));
    // The result is ignored: a quest whose menu entry is already gone still counts as removed.
    std::remove(desktop_path(id).c_str());
    std::printf("removed %s; the player's saves stay in %s\n", target.c_str(),
                (data_home() + "/engine/players/" + id).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("engine-play %s\n", engine_version());
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "--install")) return install(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "--remove")) return remove_quest(argv[2]);
    // A first argument without a leading dash is the quest folder, so a folder whose name starts
    // with a dash has to be given as ./-name.
    if (argc >= 2 && argv[1][0] != '-') {
        PlayOptions o;
        bool ok = true;
        // --map and --at each take the next argument, whatever it looks like. As the last word
        // they have no value and fall through to the unknown case, which ends the loop.
        for (int i = 2; i < argc && ok; ++i) {
            const std::string a = argv[i];
            if (a == "--watch") o.watch = true;
            else if (a == "--map" && i + 1 < argc) o.map = argv[++i];
            else if (a == "--at" && i + 1 < argc) o.at = argv[++i];
            else ok = false;
        }
        // The two emptiness tests are equal when both options were given or neither was. When they
        // differ, ok is still true, and that picks the message below.
        if (ok && o.map.empty() == o.at.empty()) return play(argv[1], o);
        std::fprintf(stderr, "engine-play: %s\n", ok ? "--map and --at go together" : "unknown or incomplete option");
        std::fputs(USAGE, stderr);
        return 2;
    }
    // --install and --remove get here only with the wrong number of arguments. They are known
    // options, so the usage text alone is printed for them.
    if (argc >= 2 && argv[1][0] == '-' && std::strcmp(argv[1], "--install") && std::strcmp(argv[1], "--remove"))
        std::fprintf(stderr, "engine-play: unknown option '%s'\n", argv[1]);
    std::fputs(USAGE, stderr);
    return 2;
}
