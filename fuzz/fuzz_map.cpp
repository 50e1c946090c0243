// libFuzzer target: map files. Both readings on arbitrary bytes: the game's
// (tolerant) and the game maker's (strict) must agree but for the bytes the
// game reads past, which the tolerant one names and the strict one refuses;
// a file the strict reading takes must be written back byte for byte, and
// the map the game plays must write back clean. A file the game takes goes
// through the real load_map in a small quest folder (twice, as a map
// replacing itself), must give the world of the record read, and is then
// stepped and drawn.
#include <allegro.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <tuple>
#include <vector>

#include "platform/i_system.h"
#include "core/main_loop.h"
#include "base/paths.h"
#include "fuzz/scratch.h"
#include "base/rng.h"
#include "core/startup.h"
#include "entities/behaviour.h"
#include "entities/entity.h"
#include "render/render.h"
#include "world/camera.h"
#include "world/map.h"
#include "world/map_file.h"
#include "quest/map_writer.h"
#include "world/sprites.h"
#include "world/tileset.h"

namespace {

constexpr const char* MAP_NAME = "Fuzz.map";
std::string quest_dir;   // the working folder while fuzzing

// Anything unexpected is a finding: stop with the reason on stderr.
[[noreturn]] void finding(const std::string& why) {
    std::fprintf(stderr, "fuzz_map: %s\n", why.c_str());
    std::abort();
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) finding("cannot write " + path);
}

// A 24-bit BMP: a magenta ground with a solid square in every 16-pixel
// cell, its colour telling the cells apart.
std::vector<uint8_t> sheet_bmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    const uint32_t data = 54, size = data + uint32_t(row) * h;
    std::vector<uint8_t> o;
    auto u16 = [&](uint32_t v) { o.push_back(uint8_t(v)); o.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    o.push_back('B');
    o.push_back('M');
    u32(size); u32(0); u32(data);
    u32(40); u32(uint32_t(w)); u32(uint32_t(h)); u16(1); u16(24); u32(0); u32(size - data);
    u32(2835); u32(2835); u32(0); u32(0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const int cell = (y / 16) * 64 + x / 16;
            const bool solid = x % 16 >= 3 && x % 16 < 13 && y % 16 >= 3 && y % 16 < 13;
            o.push_back(solid ? uint8_t(cell * 7) : 255);      // blue
            o.push_back(solid ? uint8_t(40 + cell * 13) : 0);  // green
            o.push_back(solid ? uint8_t(cell * 29) : 255);     // red
        }
        for (int p = w * 3; p < row; ++p) o.push_back(0);
    }
    return o;
}

// One note and the end of the track.
std::vector<uint8_t> tune_midi() {
    const uint8_t track[] = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x01, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> o = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                              'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(sizeof track)};
    o.insert(o.end(), track, track + sizeof track);
    return o;
}

// The sheets the seeds name (the demo's names), and smaller ones that leave
// parts of their tables empty.
struct Sheet {
    const char* path;
    int w, h;
};
const Sheet SHEETS[] = {
    {"Tilesets/Village.bmp", 160, 960}, {"Tilesets/Small.bmp", 48, 40},
    {"Charsets/Villagers.bmp", 100, 480}, {"Charsets/Small.bmp", 25, 40},
    {"Monstersets/Field.bmp", 480, 600}, {"Monstersets/Small.bmp", 60, 60},
};

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
void remove_quest() {
    if (quest_dir.empty()) return;
    if (chdir("/") != 0) return;
    nftw(quest_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void make_quest() {
    std::string pattern = scratch_folder() + "/fuzz_map.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) finding("cannot make a quest folder");
    quest_dir = buf.data();
    if (chdir(quest_dir.c_str()) != 0) finding("cannot enter " + quest_dir);
    std::atexit(remove_quest);
    for (const char* d : {"Maps", "Tilesets", "Charsets", "Monstersets", "Musics"}) mkdir(d, 0755);
    for (const Sheet& s : SHEETS) {
        std::vector<uint8_t> b = sheet_bmp(s.w, s.h);
        write_file(s.path, b.data(), b.size());
    }
    std::vector<uint8_t> m = tune_midi();
    write_file("Musics/Village.mid", m.data(), m.size());
    write_file("Musics/Field.mid", m.data(), m.size());
}

// Start of every input: no events, a zeroed grid, the hero alone in a fresh
// table. The loaded set names stay, so equal names are not loaded again.
void reset_world() {
    release_map_events();
    for (auto& column : map_cells)
        for (MapCell& c : column) {
            if (c.event) finding("an event outside the loaded map");
            c = MapCell{};
        }
    map_width = map_height = 0;
    reset_entities();
    player_index = target_index = 0;
    set_menu(MenuWalking);
    camera_x = camera_y = 0;
    rng_state = 1;
}

// load_map ends the program on a set it cannot load, and on an empty name.
// Only a file whose sets are already loaded or present here goes to it:
// those never exit.
bool sheet_is_here(const char* dir, const char* name, const char* loaded) {
    if (name[0] && std::strcmp(name, loaded) == 0) return true;
    char path[PATH_BUFFER_SIZE];
    struct stat st;
    return join_data_path(path, dir, name) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool sets_are_here(const MapFile& m) {
    return sheet_is_here("./Tilesets/", m.tileset.c_str(), tileset_name) &&
           sheet_is_here("./Charsets/", m.charset.c_str(), charset_name) &&
           sheet_is_here("./Monstersets/", m.monsterset.c_str(), monsterset_name);
}

using NpcKey = std::tuple<int, int, int, std::string, int>;
using MonsterKey = std::tuple<int, int, int, int, int, int, int, int, long, int, int, int>;

// The loaded world must be the map the reading gave.
void compare_world(const MapFile& m) {
    if (map_width != m.width || map_height != m.height) finding("size differs from the reader's");
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const MapCell& c = map_cells[x][y];
            const MapFileCell& f = m.cells[size_t(y) * m.width + x];
            if (std::memcmp(c.layer, f.layer, sizeof c.layer) != 0 || c.attribute != f.attribute)
                finding("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") differs");
        }
    if (m.tileset != tileset_name || m.charset != charset_name || m.monsterset != monsterset_name ||
        m.music != music_name)
        finding("a set name differs from the reader's");

    // A later record for a cell replaces the earlier one.
    std::vector<const MapFileEvent*> last(size_t(m.width) * m.height, nullptr);
    for (const MapFileEvent& e : m.events) last[size_t(e.y) * m.width + e.x] = &e;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const MapEvent* got = map_cells[x][y].event;
            const MapFileEvent* want = last[size_t(y) * m.width + x];
            if (!got != !want) finding("event presence differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            if (got && (got->type != want->type || got->target_x != want->target_x ||
                        got->target_y != want->target_y || got->trigger != want->trigger ||
                        want->name != got->name || got->value != want->value))
                finding("event fields differ at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        }

    if (npc_count != m.npcs.size() || monster_count != m.monsters.size() ||
        entity_count != 1 + m.npcs.size() + m.monsters.size())
        finding("entity counts differ from the reader's");
    std::vector<NpcKey> npcs_got, npcs_want;
    std::vector<MonsterKey> mons_got, mons_want;
    for (int i = 0; i < entity_count; ++i) {
        const Entity& e = entities[i];
        if (e.kind == Hero) continue;
        if (e.w != 12 || e.h != 8 || e.state != Stand || e.dir != Down || e.frame != 0)
            finding("slot " + std::to_string(i) + " has the wrong box or pose");
        if (e.kind == Character) {
            const NpcInfo* n = npc_info(e);
            if (e.draw_dx != 7 || e.draw_dy != 30) finding("a character's draw offset");
            if (!std::memchr(n->text_file, 0, sizeof n->text_file)) finding("a text file name without its NUL");
            npcs_got.emplace_back(e.x, e.y, n->sprite, n->text_file, n->flags);
        } else {
            const MonsterStats* s = monster_stats(e);
            if (e.draw_dx != 20 || e.draw_dy != 35) finding("a monster's draw offset");
            mons_got.emplace_back(e.x, e.y, s->sprite, s->hp, s->mp, s->max_hp, s->max_mp, s->defence,
                                  long(s->exp), s->spare_byte, s->spare_word, s->move_class);
        }
    }
    for (const MapFileNpc& n : m.npcs) npcs_want.emplace_back(n.x2 / 2, n.y2 / 2, n.sprite, n.text_file, n.flags);
    for (const MapFileMonster& s : m.monsters)
        mons_want.emplace_back(s.x, s.y, s.sprite, s.hp, s.mp, s.hp, s.mp, s.defence, long(s.exp),
                               s.spare_byte, s.spare_word, s.move_class);
    std::sort(npcs_got.begin(), npcs_got.end());
    std::sort(npcs_want.begin(), npcs_want.end());
    std::sort(mons_got.begin(), mons_got.end());
    std::sort(mons_want.begin(), mons_want.end());
    if (npcs_got != npcs_want) finding("the characters differ from the reader's");
    if (mons_got != mons_want) finding("the monsters differ from the reader's");
}

void check_table(const char* when) {
    std::string why;
    if (!entity_table_consistent(why)) finding(std::string(when) + ": " + why);
}

// The table must be in depth order after a load.
void check_depth_order() {
    for (int i = 0; i + 1 < entity_count; ++i)
        if (entities[i].y + entities[i].h > entities[i + 1].y + entities[i + 1].h)
            finding("the entity table is not in depth order");
}

void load_and_check(const std::vector<uint8_t>& bytes, const MapFile& read) {
    load_map(MAP_NAME);
    check_table("after load_map");
    check_depth_order();
    if (std::strcmp(current_map_name, MAP_NAME) != 0) finding("current_map_name is not the name loaded");
    if (map_width != bytes[0] || map_height != bytes[1]) finding("size is not the file's");
    compare_world(read);
}

// The target works inside its quest folder, but libFuzzer reads and writes
// the paths it was given after this start: make them absolute first, and
// keep findings beside the caller rather than in the folder removed at exit.
void absolute_paths(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> ptrs;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) finding("no working folder");
    auto absolute = [&](const std::string& p) { return p.empty() || p[0] == '/' ? p : std::string(cwd) + "/" + p; };
    const char* const path_flags[] = {"artifact_prefix", "exact_artifact_path", "dict",
                                      "merge_control_file", "features_dir", "stop_file",
                                      "mutation_graph_file", "data_flow_trace"};
    bool have_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && a[0] != '-') {
            a = absolute(a);
        } else if (i > 0) {
            for (const char* f : path_flags) {
                const std::string head = std::string("-") + f + "=";
                if (a.compare(0, head.size(), head) == 0) {
                    a = head + absolute(a.substr(head.size()));
                    if (std::strcmp(f, "artifact_prefix") == 0) have_prefix = true;
                }
            }
        }
        args.push_back(a);
    }
    if (!have_prefix) args.push_back(std::string("-artifact_prefix=") + cwd + "/");
    for (std::string& a : args) ptrs.push_back(&a[0]);
    ptrs.push_back(nullptr);
    *argc = int(args.size());
    *argv = ptrs.data();
}

// The strict reading of bytes the game takes: refused exactly at the first
// byte the game reads past, and the map the game plays writes back clean.
void compare_readings(const std::vector<uint8_t>& bytes, const MapFile& game,
                      const std::vector<MapFileNote>& ignored) {
    MapFile strict;
    std::string err;
    const bool exact = parse_map_file(bytes, strict, err);
    if (!exact && err.empty()) finding("parse_map_file refused without a message");
    if (exact) {
        if (write_map_file(strict) != bytes) finding("write_map_file does not give back the bytes read");
        if (!ignored.empty()) finding("a warning on a file the strict reading takes: " + map_note_text(ignored[0]));
        if (write_map_file(game) != bytes) finding("the two readings give different maps");
        return;
    }
    if (ignored.empty()) finding("the strict reading refuses a file the game takes, with no warning: " + err);
    for (size_t i = 1; i < ignored.size(); ++i)
        if (ignored[i].offset < ignored[i - 1].offset) finding("warnings out of the file's order");
    const std::string at = "offset " + std::to_string(ignored[0].offset) + ": ";
    if (err.compare(0, at.size(), at) != 0)
        finding("the strict reading refuses elsewhere than the first byte the game reads past: " + err);
    const std::vector<uint8_t> clean = write_map_file(game);
    MapFile again;
    if (!parse_map_file(clean, again, err)) finding("the map the game plays does not write back clean: " + err);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    absolute_paths(argc, argv);
    i_init_virtual();
    set_color_depth(16);
    make_quest();
    back_buffer = create_bitmap(352, 272);
    if (!back_buffer) finding("no back buffer");
    set_trans_blender(122, 122, 122, 122);   // as start-up leaves it for the top layer
    clear_world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    MapFile game;
    MapFileNote fault;
    std::vector<MapFileNote> ignored;
    const bool readable = parse_map_bytes(data, size, MapStrictness::Tolerant, game, fault, &ignored);
    if (!readable && fault.what.empty()) finding("the tolerant reading refused without a message");

    // The game's check is that reading and the room in the entity table.
    std::string err;
    const bool valid = validate_map_bytes(data, long(size), err);
    if (!valid && err.empty()) finding("validate_map_bytes refused without a message");
    const bool fits = readable && game.npcs.size() + game.monsters.size() <= ENTITY_CAPACITY - 1;
    if (valid != fits) finding("the game's check and its reading disagree: " + err);

    if (readable) {
        compare_readings(bytes, game, ignored);
    } else {
        MapFile strict;
        std::string strict_err;
        if (parse_map_file(bytes, strict, strict_err)) finding("the strict reading takes a file the game refuses");
    }
    if (!valid || !sets_are_here(game)) return 0;

    reset_world();
    write_file(std::string("Maps/") + MAP_NAME, data, size);
    load_and_check(bytes, game);
    // The same map again replaces itself: its events and records go first.
    load_and_check(bytes, game);

    for (int pass = 0; pass < 6; ++pass) update_behaviour();
    check_table("after update_behaviour");
    // The far corner: the view's right and bottom edges meet the map's.
    place_camera(255, 255);
    compose_frame();
    return 0;
}
