// engine-tool watch: each Tiled map saved in the sources folder becomes the
// quest's map of the same name, so that a game started with --watch shows
// the edit.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_write.h"
#include "base/folder_watch.h"
#include "tools/engine_tool/commands.h"

namespace {

const char* const USAGE =
    "usage: engine-tool watch QUEST [--sources DIR] [--stop-after N]\n"
    "\n"
    "Watches DIR (QUEST/Maps unless given) and turns every NAME.tmx saved there\n"
    "into QUEST/Maps/NAME.map, as map import-tmx does. A map is written only when\n"
    "the import succeeds: an error names the file and the line, and the last good\n"
    "map stays. Runs until interrupted, or until N saves have been handled;\n"
    "the exit status is 1 when a save could not be imported.\n";

// The handler does no more than set this flag, of the type a signal handler may write; the loop in
// cmd_watch reads it between batches, so a save being imported is finished first.
volatile std::sig_atomic_t stop_now = 0;

void on_signal(int) { stop_now = 1; }

bool is_folder(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True only when something stands before the tail: "a.tmx" passes, a bare ".tmx" does not.
// import_saved relies on this when it cuts four characters off the name.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One save: true when the map was written.
bool import_saved(const std::string& sources, const std::string& maps, const std::string& name) {
    const std::string in = sources + "/" + name;
    const std::string out = maps + "/" + name.substr(0, name.size() - 4) + ".map";
    std::vector<uint8_t> bytes;
    // The map is compiled whole in memory before the output is touched, so a failed import leaves
    // the last good map in place. compile_tmx has already printed the cause; the line here adds
    // which map was kept.
    if (!compile_tmx("watch", in, bytes)) {
        std::fprintf(stderr, "engine-tool watch: %s kept as it was\n", out.c_str());
        return false;
    }
    WriteFailure failed;
    if (!write_file_replacing(out, bytes, failed)) {
        std::fprintf(stderr, "engine-tool watch: %s: %s: %s\n", out.c_str(), failed.what.c_str(),
                     std::strerror(failed.err));
        return false;
    }
    std::printf("engine-tool watch: %s -> %s\n", in.c_str(), out.c_str());
    // Output to a pipe or a file is buffered in blocks, so without the flush a program reading it
    // would see the line late.
    std::fflush(stdout);
    return true;
}

}  // namespace

int cmd_watch(int argc, char** argv) {
    std::string quest, sources;
    long stop_after = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // An option given last, with no value after it, falls through to the usage error below,
        // since its dash keeps it from being taken as the quest.
        if ((a == "--sources" || a == "--stop-after") && i + 1 < argc) {
            const char* v = argv[++i];
            if (a == "--sources") {
                sources = v;
            } else {
                char* end = nullptr;
                stop_after = std::strtol(v, &end, 10);
                // Trailing characters, as in "3x", leave `end` short of the terminator; an empty
                // value parses as 0 and is refused by the lower bound. This keeps 0 free to mean
                // no limit.
                if (*end || stop_after < 1) {
                    std::fprintf(stderr, "engine-tool watch: --stop-after takes a count from 1\n%s", USAGE);
                    return 2;
                }
            }
        } else if (quest.empty() && a[0] != '-') {
            quest = a;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (quest.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string maps = quest + "/Maps";
    if (sources.empty()) sources = maps;
    for (const std::string& f : {maps, sources})
        if (!is_folder(f)) {
            std::fprintf(stderr, "engine-tool watch: %s is not a folder\n", f.c_str());
            return 1;
        }

    FolderWatch watch;
    std::string err;
    // An add that succeeds but leaves no folder registered is also refused, since the loop would
    // have nothing to wait for; `err` may then be empty, hence the spare message.
    if (!folder_watch_add(watch, sources, err) || watch.folder_of.empty()) {
        std::fprintf(stderr, "engine-tool watch: %s\n", err.empty() ? (sources + ": cannot watch").c_str() : err.c_str());
        return 1;
    }
    // Interrupted, the command ends as after its last save.
    struct sigaction sa {};
    // The flags stay zero, without SA_RESTART, so that a signal can break a blocking wait with
    // EINTR instead of having it resumed.
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::printf("engine-tool watch: watching %s for .tmx saves into %s\n", sources.c_str(), maps.c_str());
    std::fflush(stdout);

    long handled = 0, failed = 0;
    std::vector<std::string> saved;
    // The limit is tested between batches: saves taken together are all handled, so with N of 2 a
    // first batch of three maps ends the run at three.
    while (!stop_now && (stop_after == 0 || handled < stop_after)) {
        if (!folder_watch_wait(watch)) {
            // Going back to the condition ends the loop if the signal set stop_now, and resumes
            // waiting after any other signal.
            if (errno == EINTR) continue;
            break;
        }
        saved.clear();
        folder_watch_take(watch, saved);
        for (const std::string& path : saved) {
            // Expects each path to be the folder as given, a slash and the name: with sources
            // "q/Maps", "q/Maps/a.tmx" yields "a.tmx".
            const std::string name = path.substr(sources.size() + 1);
            // Hidden names are an editor's temporaries.
            if (name[0] == '.' || !ends_with(name, ".tmx")) continue;
            if (!import_saved(sources, maps, name)) ++failed;
            // Failed imports count as handled too, while skipped names do not.
            ++handled;
        }
    }
    folder_watch_close(watch);
    // One failed save makes the status 1 even if a later save of the same map succeeds.
    return failed ? 1 : 0;
}
