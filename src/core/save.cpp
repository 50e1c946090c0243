#include <allegro.h>

#include "core/save.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "base/file_read.h"
#include "base/player_files.h"
#include "base/file_write.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/rng.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/map_file.h"

namespace {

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

// Takes the error as a number because callers close and unlink before they report, and those calls
// can overwrite errno.
SaveOutcome write_failed(SaveProblem& why, const std::string& what, int err) {
    problem(why, write_reason(err), what + ": " + std::strerror(err));
    return SaveFailed;
}

// The sets load_map would load for `m` must all be usable pictures: a
// missing one ends the game there.
bool sets_usable(const MapFile& m, SaveProblem& why) {
    std::string detail;
    return map_sets_usable(m, detail) || problem(why, "map set missing", detail);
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

bool save_fits_quest(const SaveRecord& r, SaveProblem& why) {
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

SaveRecord capture_save() {
    SaveRecord r{};
    copy_name_field(r.map, current_map_name);
    const Entity& h = hero();
    r.x = h.x;
    r.y = h.y;
    r.dir = h.dir;
    if (const PlayerStats* s = player_stats(h)) r.stats = *s;
    r.rng = rng_state;
    r.play_passes = play_passes;
    r.hurt_grace = hurt_grace;
    return r;
}

SaveOutcome save_game_to(const char* path, SaveProblem& why) {
    const SaveRecord r = capture_save();
    const std::vector<uint8_t> bytes = encode_save(r);
    // Never write a save this game would refuse to load.
    SaveRecord back;
    if (!decode_save(bytes.data(), bytes.size(), back, why) || !save_fits_map(r, map_width, map_height, why))
        return SaveFailed;

    WriteFailure failed;
    if (!write_file_replacing(path, bytes, failed)) return write_failed(why, failed.what, failed.err);
    return SaveDone;
}

SaveOutcome check_save_file(const char* path, SaveRecord& out, SaveProblem& why) {
    std::vector<uint8_t> bytes;
    // One byte past a save is enough to call it too long.
    if (!read_whole_file(path, SAVE_FILE_BYTES + 1, bytes)) {
        int err = errno;
        if (err == ENOENT) {
            problem(why, "no saved game", std::string(path) + " does not exist");
            return SaveMissing;
        }
        if (err == EFBIG) {
            problem(why, "file too long", std::string(path) + " is longer than a save's " + std::to_string(SAVE_FILE_BYTES) + " bytes");
            return SaveFailed;
        }
        // A FIFO or a device is never read: it could hold the game up.
        problem(why, err == EISDIR ? "Save.dat folder" : "unreadable",
                std::string(path) + (err == EINVAL ? " is not a regular file" : ": " + std::string(std::strerror(err))));
        return SaveFailed;
    }
    SaveRecord r;
    if (!decode_save(bytes.data(), bytes.size(), r, why)) return SaveFailed;
    if (!save_fits_quest(r, why)) return SaveFailed;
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
    enter_menu(MenuWalking);
    aim_at(0);
    for (uint8_t& c : hit_recovery) c = HIT_RECOVERY_IDLE;
    rng_restore(r.rng);
    play_passes = r.play_passes;
    // load_map gave the arrival's grace; a save made in a longer one keeps it.
    if (r.hurt_grace > hurt_grace) hurt_grace = r.hurt_grace;
}

SaveOutcome load_game_from(const char* path, SaveProblem& why) {
    SaveRecord r;
    SaveOutcome o = check_save_file(path, r, why);
    if (o == SaveDone) apply_save(r);
    return o;
}

void save_game_key() {
    SaveProblem why;
    const std::string path = save_file_path();
    if (save_game_to(path.c_str(), why) == SaveDone) {
        mark_progress_saved();
        show_banner("Game saved");
        return;
    }
    std::fprintf(stderr, "engine: Cannot save %s: %s\n", path.c_str(), why.detail.c_str());
    show_banner(("Cannot save: " + why.reason).c_str());
}

void load_game_key() {
    SaveProblem why;
    const std::string path = save_file_path();
    switch (load_game_from(path.c_str(), why)) {
    case SaveDone:
        mark_progress_saved();
        show_banner("Game loaded");
        return;
    case SaveMissing:
        std::fprintf(stderr, "engine: No saved game: %s\n", why.detail.c_str());
        show_banner("No saved game");
        return;
    case SaveFailed:
        std::fprintf(stderr, "engine: Cannot load %s: %s\n", path.c_str(), why.detail.c_str());
        show_banner(("Cannot load: " + why.reason).c_str());
        return;
    }
}
