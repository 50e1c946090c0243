#include <allegro.h>

#include "core/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/rng.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/map_file.h"

namespace {

constexpr uint8_t BANNER_FRAMES = 20;

bool problem(SaveProblem& why, const char* reason, std::string detail) {
    why.reason = reason;
    why.detail = std::move(detail);
    return false;
}

const char* write_reason(int err) {
    switch (err) {
    case EACCES: case EPERM: return "no permission";
    case EROFS: return "read-only disk";
    case ENOSPC: case EDQUOT: case EFBIG: return "disk full";
    case EISDIR: case ENOTEMPTY: case EEXIST: return "Save.dat folder";
    default: return "write error";
    }
}

SaveOutcome write_failed(SaveProblem& why, const std::string& what, int err) {
    problem(why, write_reason(err), what + ": " + std::strerror(err));
    return SaveFailed;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The whole file, or false with errno set (EFBIG when it is larger than
// `limit`).
bool read_whole(const char* path, long limit, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        if (fstat(fileno(f), &st) == 0) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        std::fclose(f);
        errno = err;
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
        if ((long)out.size() > limit) {
            std::fclose(f);
            errno = EFBIG;
            return false;
        }
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) errno = EIO;
    return ok;
}

// The sets load_map would load for `m` must all be usable pictures: a
// missing one ends the game there.
bool sets_usable(const MapFile& m, SaveProblem& why) {
    struct Set { const char* dir; const std::string& name; const char* current; const char* what; };
    const Set sets[] = {
        {"./Tilesets/", m.tileset, tileset_name, "tileset"},
        {"./Charsets/", m.charset, charset_name, "character set"},
        {"./Monstersets/", m.monsterset, monsterset_name, "monster set"},
    };
    for (const Set& s : sets) {
        if (s.name == s.current) continue;   // kept, not loaded again
        char path[PATH_BUFFER_SIZE];
        std::string shown = std::string(s.dir) + s.name;
        if (!join_data_path(path, s.dir, s.name.c_str()))
            return problem(why, "map set missing", "the map's " + std::string(s.what) + " '" + s.name + "' cannot be used");
        std::string err;
        BITMAP* b = load_picture(path, &err);
        if (!b) return problem(why, "map set missing", "the map's " + std::string(s.what) + " " + shown + ": " + (err.empty() ? "cannot be read" : err));
        destroy_bitmap(b);
    }
    return true;
}

bool map_usable(const SaveRecord& r, SaveProblem& why) {
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, "./Maps/", r.map))
        return problem(why, "bad map name", std::string("the map name '") + r.map + "' cannot be used");
    std::vector<uint8_t> bytes;
    std::string read_err;
    if (!read_map_bytes(path, bytes, &read_err))
        return problem(why, "map missing", std::string("the saved map ") + path + ": " + read_err);
    MapFile m;
    std::string err;
    if (!read_game_map(bytes.data(), (long)bytes.size(), m, err))
        return problem(why, "map damaged", std::string("the saved map ") + path + ": " + err);
    if (!save_fits_map(r, m.width, m.height, why)) return false;
    return sets_usable(m, why);
}

// A framed one-line banner over the view for a second, as the level banner.
void show_banner(const std::string& text) {
    BITMAP* b = make_level_banner(text.c_str());
    if (!b) return;
    FloatingText* node = add_floating_text(b, camera_x + 10, camera_y + 50, BANNER_FRAMES, "", 0);
    node->owns_sheet = true;
}

// Cells past the loaded map's edge keep whatever earlier maps left there,
// and collision probes can reach them: a game continued from a save must
// not depend on the maps visited before.
void clear_cells_outside_map() {
    for (int x = 0; x < MAP_CAPACITY; ++x)
        for (int y = 0; y < MAP_CAPACITY; ++y) {
            if (x < map_width && y < map_height) continue;
            MapCell& c = map_cells[x][y];
            c.layer[0] = c.layer[1] = c.layer[2] = 0;
            c.attribute = 0;
        }
}

}  // namespace

SaveRecord capture_save() {
    SaveRecord r{};
    copy_name_field(r.map, current_map_name);
    const Entity& h = hero();
    r.x = h.x;
    r.y = h.y;
    r.dir = h.dir;
    if (const PlayerStats* s = player_stats(h)) r.stats = *s;
    r.rng = rng_state;
    return r;
}

SaveOutcome save_game_to(const char* path, SaveProblem& why) {
    const SaveRecord r = capture_save();
    const std::vector<uint8_t> bytes = encode_save(r);
    // Never write a save this game would refuse to load.
    SaveRecord back;
    if (!decode_save(bytes.data(), bytes.size(), back, why) || !save_fits_map(r, map_width, map_height, why))
        return SaveFailed;

    const std::string target = path;
    const std::string folder = folder_of(target);
    std::string temp = target + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return write_failed(why, "cannot create a file in " + folder, errno);
    temp = name.data();
    // mkstemp makes the file private; a save is as readable as its quest.
    fchmod(fd, 0644);
    if (!write_all(fd, bytes) || fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return write_failed(why, "cannot write " + temp, err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return write_failed(why, "cannot write " + temp, err);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return write_failed(why, "cannot replace " + target, err);
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return SaveDone;
}

SaveOutcome check_save_file(const char* path, SaveRecord& out, SaveProblem& why) {
    std::vector<uint8_t> bytes;
    // One byte past a save is enough to call it too long.
    if (!read_whole(path, (long)SAVE_FILE_BYTES + 1, bytes)) {
        int err = errno;
        if (err == ENOENT) {
            problem(why, "no saved game", std::string(path) + " does not exist");
            return SaveMissing;
        }
        if (err == EFBIG) {
            problem(why, "file too long", std::string(path) + " is longer than a save's " + std::to_string(SAVE_FILE_BYTES) + " bytes");
            return SaveFailed;
        }
        problem(why, err == EISDIR ? "Save.dat folder" : "unreadable", std::string(path) + ": " + std::strerror(err));
        return SaveFailed;
    }
    SaveRecord r;
    if (!decode_save(bytes.data(), bytes.size(), r, why)) return SaveFailed;
    if (!map_usable(r, why)) return SaveFailed;
    out = r;
    return SaveDone;
}

void apply_save(const SaveRecord& r) {
    // As a warp: the map comes afresh from its file, the hero keeps its slot
    // record, menus close and floating texts go.
    load_map(r.map);
    clear_cells_outside_map();
    Entity& h = hero();
    h.x = r.x;
    h.y = r.y;
    h.dir = r.dir;
    h.state = Stand;
    h.frame = 0;
    *hero_stats() = r.stats;
    place_camera(r.x / 16, r.y / 16);
    set_menu(MenuWalking);
    menu_cursor = 0;
    target_index = 0;
    for (uint8_t& c : hit_recovery) c = HIT_RECOVERY_IDLE;
    rng_state = r.rng;
}

SaveOutcome load_game_from(const char* path, SaveProblem& why) {
    SaveRecord r;
    SaveOutcome o = check_save_file(path, r, why);
    if (o == SaveDone) apply_save(r);
    return o;
}

void save_game_key() {
    SaveProblem why;
    if (save_game_to(SAVE_FILE_NAME, why) == SaveDone) {
        show_banner("Game saved");
        return;
    }
    std::fprintf(stderr, "engine: Cannot save %s: %s\n", SAVE_FILE_NAME, why.detail.c_str());
    show_banner("Cannot save: " + why.reason);
}

void load_game_key() {
    SaveProblem why;
    switch (load_game_from(SAVE_FILE_NAME, why)) {
    case SaveDone:
        show_banner("Game loaded");
        return;
    case SaveMissing:
        std::fprintf(stderr, "engine: No saved game: %s\n", why.detail.c_str());
        show_banner("No saved game");
        return;
    case SaveFailed:
        std::fprintf(stderr, "engine: Cannot load %s: %s\n", SAVE_FILE_NAME, why.detail.c_str());
        show_banner("Cannot load: " + why.reason);
        return;
    }
}
