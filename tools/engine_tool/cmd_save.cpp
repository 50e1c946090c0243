// engine-tool save dump: a saved game as JSON, with the field names of the
// runner's hero state, so a game maker can look into one.
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/save.h"
#include "base/file_read.h"
#include "base/json_text.h"
#include "core/save_file.h"
#include "platform/i_system.h"
#include "tools/engine_tool/commands.h"

namespace {

// Prints a saved game as one line of JSON, once it has passed the checks the game makes before
// loading one. cmd_save reads the arguments and hands over to dump, which decodes the bytes into a
// SaveRecord, enters the quest folder, holds the record against the quest's map and then prints it
// through save_json. The JSON goes to stdout and complaints to stderr; the exit status is 2 for
// bad arguments and 1 for a file or folder that fails.
const char* usage_text =
    "usage: engine-tool save dump [--quest DIR] FILE\n"
    "\n"
    "Prints the saved game FILE (a quest's Save.dat) as one JSON object: the\n"
    "map, then the hero's fields under the names of 'run --state': x, y, dir,\n"
    "hp, mp, max_hp, max_mp, attack, defence, weapon_gauge, magic_gauge, level,\n"
    "exp, next_level_exp, gold, items ([id, count] of each filled slot), and\n"
    "the random generator's state as rng, then the passes played and of grace\n"
    "left as play_passes and hurt_grace (0 in a version 1 save). A save the\n"
    "game would refuse to load\n"
    "(a damaged or foreign file, a saved map that is missing or damaged, a hero\n"
    "outside it, a set of that map that cannot be loaded) is refused with the\n"
    "game's reason and exit status 1. The map and its sets are looked up in the\n"
    "quest DIR, by default the folder that holds FILE.\n";

std::string save_json(const SaveRecord& r) {
    const PlayerStats& s = r.stats;
    std::string o = "{\"map\":" + json_string(r.map);
    // Puts a comma before the key, so it can only follow a member already written; map is that
    // first one. The long long parameter takes fields of any narrower integer type without loss.
    auto num = [&](const char* k, long long v) { o += std::string(",\"") + k + "\":" + std::to_string(v); };
    num("x", r.x); num("y", r.y); num("dir", r.dir);
    num("hp", s.hp); num("mp", s.mp); num("max_hp", s.max_hp); num("max_mp", s.max_mp);
    num("attack", s.attack); num("defence", s.defence);
    num("weapon_gauge", s.weapon_gauge); num("magic_gauge", s.magic_gauge);
    num("level", s.level); num("exp", s.exp); num("next_level_exp", s.next_level_exp);
    num("gold", s.gold);
    o += ",\"items\":[";
    // The list ends at the first slot with a count of 0, so counts of 3, 0, 2 print one pair.
    // Slots have to be filled from the front for the rest to show.
    for (int i = 0; i < INVENTORY_SLOTS && s.item_counts[i]; ++i) {
        if (i) o += ",";
        o += "[" + std::to_string(s.item_ids[i]) + "," + std::to_string(s.item_counts[i]) + "]";
    }
    o += "]";
    num("rng", r.rng);
    num("play_passes", r.play_passes);
    num("hurt_grace", r.hurt_grace);
    return o + "}";
}

std::string folder_of(const std::string& path) {
    // "q/Save.dat" gives "q", a bare "Save.dat" gives ".", and "/Save.dat" gives "/", where
    // cutting at the slash would leave an empty name.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int refused(const char* path, const SaveProblem& why) {
    std::fprintf(stderr, "engine-tool save: %s: the game refuses this save: %s\n", path, why.detail.c_str());
    return 1;
}

int dump(const char* path, std::string quest) {
    // A byte past a save's size is enough to call the file too long.
    std::vector<uint8_t> bytes;
    std::string err;
    // The file is read before the chdir below, so a relative path counts from the caller's folder.
    if (!read_whole_file(path, SAVE_FILE_BYTES + 1, bytes, &err, OverLimit::KeepStart)) {
        std::fprintf(stderr, "engine-tool save: cannot read %s: %s\n", path, err.c_str());
        return 1;
    }
    SaveRecord r;
    SaveProblem why;
    if (!decode_save(bytes.data(), bytes.size(), r, why)) return refused(path, why);
    // The rest of the game's checks read the map and its sets from the quest.
    if (quest.empty()) quest = folder_of(path);
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool save: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    i_init_virtual();
    set_color_depth(16);
    if (!save_fits_quest(r, why)) return refused(path, why);
    std::printf("%s\n", save_json(r).c_str());
    return 0;
}

}  // namespace

int cmd_save(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    std::string quest;
    const char* file = nullptr;
    bool ok = argc >= 2 && !std::strcmp(argv[1], "dump");
    for (int i = 2; ok && i < argc; ++i) {
        // A --quest with no value after it falls through to the last branch, since it starts with
        // a dash, and is refused.
        if (!std::strcmp(argv[i], "--quest") && i + 1 < argc) quest = argv[++i];
        else if (argv[i][0] != '-' && !file) file = argv[i];
        else ok = false;
    }
    if (!ok || !file) {
        std::fprintf(stderr, "engine-tool save: expected 'dump [--quest DIR] FILE'\n%s", usage_text);
        return 2;
    }
    return dump(file, quest);
}
