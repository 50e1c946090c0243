/*
 * Loads the map, tileset or sprite sheet in use again when its file changes, while the play goes
 * on. Paths from i_changed_files go one by one to reload_file, which compares folder and name with
 * what is in use and hands a match to its loader. The outcome returns as an enum, and a failure's
 * reason travels in the why string. start_watching sets the flag that watching() reports;
 * reload_changed_files does not test it itself.
 */
#include "core/reload.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fixed_pictures.h"
#include "base/paths.h"
#include "base/state.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "platform/i_system.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/sprites.h"
#include "world/tileset.h"

const std::vector<std::string> WATCHED_FOLDERS = {"Maps",       "Tilesets",   "Charsets",  "Monstersets",
                                                  "Playersets", "Dialogsets", "Magicsets"};

namespace {

bool watch_on = false;

bool reload_current_map(std::string& why) {
    char path[PATH_BUFFER_SIZE];
    if (!join_data_path(path, "./Maps/", current_map_name)) {
        why = std::string("./Maps/") + current_map_name + ": " + name_problem(current_map_name, "map");
        return false;
    }
    std::vector<unsigned char> bytes;
    std::string err;
    MapFile m;
    // The order matters: m is filled by read_game_map before map_sets_usable looks at it, and all
    // three checks pass before enter_map runs, so a bad file leaves the current map in place.
    if (!read_map_bytes(path, bytes, &err) || !read_game_map(bytes.data(), (long)bytes.size(), m, err) ||
        !map_sets_usable(m, err)) {
        why = std::string(path) + ": " + err;
        return false;
    }
    // As a warp to the spot the hero stands on: the hero's record (the
    // statistics) goes through the load untouched.
    const Entity before = hero();
    // A local copy, so that the name given to enter_map does not alias the global
    // current_map_name.
    char name[NAME_FIELD_SIZE];
    copy_name_field(name, current_map_name);
    enter_map(name, m);
    Entity& h = hero();
    h.x = before.x;
    h.y = before.y;
    h.dir = before.dir;
    h.state = before.state;
    // The camera is placed by tile, not by pixel, and only once the hero's old position is back.
    place_camera(h.x / TILE_SIZE, h.y / TILE_SIZE);
    return true;
}

}  // namespace

bool start_watching(std::string& err) {
    watch_on = i_watch_folders(WATCHED_FOLDERS, err);
    return watch_on;
}

bool watching() { return watch_on; }

ReloadOutcome reload_file(const std::string& path, std::string& why) {
    // Splits at the first slash: "Maps/Town.map" gives "Maps" and "Town.map". A path without a
    // folder matches nothing.
    size_t slash = path.find('/');
    if (slash == std::string::npos) return ReloadNotInUse;
    const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
    bool ok = true;
    if (folder == "Maps") {
        if (name != current_map_name) return ReloadNotInUse;   // read afresh on the way in
        ok = reload_current_map(why);
    } else if (folder == "Tilesets") {
        if (name != tileset_name) return ReloadNotInUse;
        ok = reload_tileset(name.c_str(), why);
    } else {
        struct InUse { const char* folder; const char* name; };
        const InUse sets[] = {
            {"Charsets", charset_name},
            {"Monstersets", monsterset_name},
            {FIXED_PICTURES[PlayerSetPicture].folder, FIXED_PICTURES[PlayerSetPicture].name},
            {FIXED_PICTURES[DialogSetPicture].folder, FIXED_PICTURES[DialogSetPicture].name},
            {FIXED_PICTURES[MagicSetPicture].folder, FIXED_PICTURES[MagicSetPicture].name},
        };
        // Folder and name must both match, as two folders may hold files of the same name. An
        // unknown folder also ends here, as not in use.
        const InUse* used = nullptr;
        for (const InUse& s : sets)
            if (folder == s.folder && name == s.name) used = &s;
        if (!used) return ReloadNotInUse;
        ok = reload_sprite_set(used->folder, used->name, why);
    }
    return ok ? Reloaded : ReloadFailed;
}

void reload_changed_files() {
    for (const std::string& path : i_changed_files()) {
        std::string why;
        // One file's failure does not stop the rest; why starts empty for each.
        switch (reload_file(path, why)) {
        case Reloaded:
            std::fprintf(stderr, "engine: reloaded %s\n", path.c_str());
            break;
        case ReloadFailed:
            // The game goes on with what it had. The banner's one line
            // holds about 30 characters: the file; the fault is on stderr.
            std::fprintf(stderr, "engine: not reloaded: %s\n", why.c_str());
            show_banner(("Not reloaded: " + path).c_str());
            break;
        case ReloadNotInUse:
            break;
        }
    }
}
