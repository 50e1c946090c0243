// Patch-set search for the software MIDI player. No Allegro here: the
// result is a path handed to Allegro's [sound] patches setting.
#include "platform/sound_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "base/file_read.h"

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The patch number a freepats file name starts with ("033_Finger_Bass.pat"),
// or -1.
int patch_number(const std::string& name) {
    if (name.size() < 8 || name.compare(name.size() - 4, 4, ".pat") != 0) return -1;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    if (name[3] != '_' && name[3] != '.') return -1;
    return n < 128 ? n : -1;
}

// Patches of one freepats sub-folder by number; the first name in sorted
// order wins when two share a number.
std::map<int, std::string> scan_patches(const fs::path& dir) {
    std::map<int, std::string> found;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        int n = patch_number(name);
        if (n < 0 || !is_file(it->path())) continue;
        std::string full = it->path().string();
        if (full.find_first_of(" \t#") != std::string::npos) continue;
        auto old = found.find(n);
        if (old == found.end() || full < old->second) found[n] = full;
    }
    return found;
}

// The patch for program p: its own, else the nearest of its General MIDI
// family of eight (a music box plays on the celesta rather than not at
// all; the lower one on a tie), else none.
const std::string* stand_in(const std::map<int, std::string>& tones, int p) {
    auto own = tones.find(p);
    if (own != tones.end()) return &own->second;
    const int first = p / 8 * 8;
    for (int d = 1; d < 8; ++d)
        for (int q : {p - d, p + d}) {
            if (q < first || q >= first + 8) continue;
            auto it = tones.find(q);
            if (it != tones.end()) return &it->second;
        }
    return nullptr;
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Whether the file at `p` holds exactly `text`; one byte more is enough to
// say no.
bool holds_text(const fs::path& p, const std::string& text) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(p.c_str(), text.size() + 1, bytes, nullptr, OverLimit::KeepStart)) return false;
    return bytes.size() == text.size() && std::equal(bytes.begin(), bytes.end(), text.begin());
}

// A folder only this user can have made: created if missing, a real folder
// (not a link), owned by us.
bool private_dir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Writes the index into the first usable folder, keeping a file that
// already holds the same text. Returns its path or "".
std::string store_index(const std::vector<std::string>& dirs, const std::string& source,
                        const std::string& text) {
    char name[64];
    std::snprintf(name, sizeof name, "gus-index-%016llx.cfg",
                  (unsigned long long)fnv1a(source));
    for (const std::string& d : dirs) {
        if (d.empty() || !private_dir(d)) continue;
        fs::path target = fs::path(d) / name;
        if (holds_text(target, text)) return target.string();
        // Through a private temporary and a rename, so that a second game
        // starting at the same moment never reads half a file.
        fs::path tmp = target;
        tmp += ".tmp" + std::to_string(getpid());
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) continue;
        }
        std::error_code ec;
        fs::rename(tmp, target, ec);
        if (!ec) return target.string();
        fs::remove(tmp, ec);
    }
    return "";
}

// A folder given by the user or found on the system: its own index or
// datafile first, else an index made from its freepats layout.
std::string patch_set_in(const fs::path& dir, const PatchSearch& search, std::string* why) {
    if (is_file(dir / "default.cfg")) return (dir / "default.cfg").string();
    if (is_file(dir / "patches.dat")) return (dir / "patches.dat").string();
    std::string text = gus_index_for(dir.string());
    if (text.empty()) {
        if (why) *why = dir.string() + " holds no GUS patches";
        return "";
    }
    std::string stored = store_index(search.index_dirs, fs::absolute(dir).string(), text);
    if (stored.empty() && why) *why = "no writable folder for the patch index";
    return stored;
}

}  // namespace

std::string gus_index_for(const std::string& dir) {
    std::error_code ec;
    fs::path base = fs::absolute(dir, ec);
    if (ec) return "";
    std::map<int, std::string> tones = scan_patches(base / "Tone_000");
    std::map<int, std::string> drums = scan_patches(base / "Drum_000");
    if (tones.empty() && drums.empty()) return "";
    std::string text = "# GUS patch index for Allegro's DIGMID player, made from " +
                       base.string() + "\n";
    // Allegro numbers melodic programs from 1 here, drums by their note.
    for (int p = 0; p < 128; ++p) {
        const std::string* path = stand_in(tones, p);
        if (path) text += std::to_string(p + 1) + " " + *path + "\n";
    }
    if (!drums.empty()) {
        text += "129-256 begin_multipatch default blank\n";
        for (const auto& [n, path] : drums) text += "\t" + std::to_string(n) + " " + path + "\n";
        text += "end_multipatch\n";
    }
    return text;
}

std::string find_patch_set(const PatchSearch& search, std::string* why) {
    std::string reason;
    if (search.env == "none") {
        if (why) *why = "ENGINE_PATCHES=none";
        return "";
    }
    if (!search.env.empty()) {
        fs::path p(search.env);
        if (is_file(p)) return p.string();
        if (is_dir(p)) {
            std::string found = patch_set_in(p, search, &reason);
            if (!found.empty()) return found;
        }
        // A wrong setting is said once and the search goes on.
        std::fprintf(stderr, "engine: ENGINE_PATCHES=%s is not a patch set%s%s\n",
                     search.env.c_str(), reason.empty() ? "" : ": ", reason.c_str());
    }
    if (!search.configured.empty()) return search.configured;
    fs::path quest_dat = fs::path(search.quest_dir.empty() ? "." : search.quest_dir) / "patches.dat";
    if (is_file(quest_dat)) return quest_dat.string();
    for (const std::string& d : search.freepats_dirs) {
        if (!is_dir(d)) continue;
        std::string found = patch_set_in(d, search, &reason);
        if (!found.empty()) return found;
    }
    if (why) *why = reason.empty() ? "no patch set found (install freepats)" : reason;
    return "";
}

PatchSearch default_patch_search(const char* configured) {
    PatchSearch s;
    if (const char* e = std::getenv("ENGINE_PATCHES")) s.env = e;
    if (configured) s.configured = configured;
    s.quest_dir = ".";
    s.freepats_dirs = {"/usr/share/midi/freepats", "/usr/local/share/midi/freepats"};
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') s.index_dirs.push_back(std::string(xdg) + "/engine");
    else if (home && *home == '/') s.index_dirs.push_back(std::string(home) + "/.cache/engine");
    const char* tmp = std::getenv("TMPDIR");
    std::string tmp_dir = tmp && *tmp == '/' ? tmp : "/tmp";
    s.index_dirs.push_back(tmp_dir + "/engine-" + std::to_string(getuid()));
    return s;
}
