#include <allegro.h>

#include "world/map.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/i_system.h"
#include "core/main_loop.h"
#include "core/paths.h"
#include "core/picture.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "world/sprites.h"
#include "world/tileset.h"

MapCell map_cells[MAP_CAPACITY][MAP_CAPACITY];
uint8_t map_width = 0;
uint8_t map_height = 0;
char tileset_name[80];
char charset_name[80];
char monsterset_name[80];
char music_name[80];
MIDI* current_music = nullptr;
char current_map_name[80];

namespace {

constexpr long HEADER_BYTES = 2;
constexpr long NAMES_BYTES = 4 * NAME_FIELD_SIZE;
// Entity slots left behind the hero.
constexpr int FREE_SLOTS = ENTITY_CAPACITY - 1;
// The largest file whose every byte can matter; anything after is ignored.
constexpr long MAX_MAP_BYTES = HEADER_BYTES + (long)MAP_CELL_BYTES * 255 * 255 + NAMES_BYTES + 2 +
                               (long)MAP_EVENT_BYTES * 65535 + 1 + (long)MAP_NPC_BYTES * 255 + 1 +
                               (long)MAP_MONSTER_BYTES * 255;

// Little-endian reads from a buffer already checked by validate_map_bytes.
struct Reader {
    const unsigned char* p;
    long at;

    uint8_t u8() { return p[at++]; }
    uint16_t u16() {
        uint16_t v = (uint16_t)(p[at] | p[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 |
                     (uint32_t)p[at + 3] << 24;
        at += 4;
        return v;
    }
    void name(char* dst) {
        copy_name_field(dst, (const char*)p + at);
        at += NAME_FIELD_SIZE;
    }
};

std::string shortfall(const char* part, long need, long size) {
    return "ends inside " + std::string(part) + ": " + std::to_string(need) + " bytes needed, " +
           std::to_string(size) + " present";
}

// Reads the whole file, at most MAX_MAP_BYTES of it. False when it cannot
// be opened or read.
bool read_map_file(const char* path, std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bytes.clear();
    unsigned char chunk[65536];
    bool ok = true;
    while ((long)bytes.size() < MAX_MAP_BYTES) {
        size_t want = sizeof chunk;
        if ((long)(bytes.size() + want) > MAX_MAP_BYTES) want = (size_t)(MAX_MAP_BYTES - (long)bytes.size());
        size_t n = std::fread(chunk, 1, want, f);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < want) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

// No message box: the map is gone, the game cannot go on, and a person
// running it from a terminal learns which file it was.
[[noreturn]] void missing_map(const char* shown, const char* why) {
    std::fprintf(stderr, "engine: Cannot find file: %s as a map%s\n", shown, why);
    i_exit(1);
}

}  // namespace

MapEvent* new_map_event(uint8_t type, uint8_t target_x, uint8_t target_y, uint8_t trigger,
                        const char* name) {
    MapEvent* e = new MapEvent{};
    e->type = type;
    e->target_x = target_x;
    e->target_y = target_y;
    e->trigger = trigger;
    std::strncpy(e->name, name ? name : "", sizeof e->name - 1);
    e->value = 0;
    return e;
}

uint8_t get_map_width() { return map_width; }
uint8_t get_map_height() { return map_height; }

void release_map_events() {
    for (int x = 0; x < map_width; ++x)
        for (int y = 0; y < map_height; ++y) {
            delete map_cells[x][y].event;
            map_cells[x][y].event = nullptr;
        }
}

void clear_world() {
    // Outside the loaded map every event pointer is already none; releasing
    // them all keeps a repeated clear from leaking.
    for (auto& column : map_cells)
        for (MapCell& c : column) {
            delete c.event;
            c = MapCell{};
        }
    map_width = 0;
    map_height = 0;
    tileset_name[0] = charset_name[0] = monsterset_name[0] = music_name[0] = '\0';
    current_map_name[0] = '\0';
}

bool validate_map_bytes(const unsigned char* data, long size, std::string& err) {
    if (size < HEADER_BYTES) {
        err = shortfall("the map size", HEADER_BYTES, size);
        return false;
    }
    const int w = data[0], h = data[1];
    long at = HEADER_BYTES + (long)MAP_CELL_BYTES * w * h;
    if (size < at) {
        err = shortfall("the cell records", at, size);
        return false;
    }
    at += NAMES_BYTES;
    if (size < at + 2) {
        err = shortfall("the file names", at + 2, size);
        return false;
    }
    const long events = data[at] | data[at + 1] << 8;
    at += 2;
    if (size < at + MAP_EVENT_BYTES * events) {
        err = shortfall("the event records", at + MAP_EVENT_BYTES * events, size);
        return false;
    }
    for (long i = 0; i < events; ++i) {
        const unsigned char* r = data + at + MAP_EVENT_BYTES * i;
        if (r[0] >= w || r[1] >= h) {
            err = "event " + std::to_string(i) + " lies at (" + std::to_string(r[0]) + ", " +
                  std::to_string(r[1]) + "), outside the " + std::to_string(w) + " x " +
                  std::to_string(h) + " map";
            return false;
        }
    }
    at += MAP_EVENT_BYTES * events;
    if (size < at + 1) {
        err = shortfall("the character count", at + 1, size);
        return false;
    }
    const int npcs = data[at];
    at += 1 + (long)MAP_NPC_BYTES * npcs;
    if (size < at + 1) {
        err = shortfall("the character records", at + 1, size);
        return false;
    }
    const int monsters = data[at];
    at += 1 + (long)MAP_MONSTER_BYTES * monsters;
    if (size < at) {
        err = shortfall("the monster records", at, size);
        return false;
    }
    if (npcs + monsters > FREE_SLOTS) {
        err = "holds " + std::to_string(npcs) + " characters and " + std::to_string(monsters) +
              " monsters; at most " + std::to_string(FREE_SLOTS) + " fit";
        return false;
    }
    return true;
}

void load_map(const char* name) {
    // The name may live in an event released below: copy it and build the
    // path first.
    char map_name[NAME_FIELD_SIZE];
    copy_name_field(map_name, name ? name : "");
    char path[PATH_BUFFER_SIZE];
    std::string shown = std::string("./Maps/") + map_name;
    if (!join_data_path(path, "./Maps/", map_name))
        missing_map(shown.c_str(), " (the name leaves the folder)");

    // The whole file is checked before anything of the old world goes.
    std::vector<unsigned char> bytes;
    if (!read_map_file(path, bytes)) missing_map(path, "");
    std::string err;
    if (!validate_map_bytes(bytes.data(), (long)bytes.size(), err))
        fatal_data_error(path, err.c_str());

    std::memcpy(current_map_name, map_name, sizeof map_name);

    // The old map's characters and monsters.
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].kind == Character || entities[i].kind == Monster)
            release_entity_record(entities[i]);

    entity_count = 1;
    monster_count = 0;
    npc_count = 0;
    target_index = 0;
    menu_state = 0;

    Entity hero_entry = entities[player_index];
    hero_entry.frame = 0;
    if (player_index != 0) {
        // The old slot must not keep a second pointer to the hero's record.
        entities[player_index].data = nullptr;
        entities[player_index].kind = Free;
    }
    entities[0] = hero_entry;
    player_index = 0;

    clear_floating_texts();

    // Music restarts on every load, also when the next map names the same file.
    i_stop_music();
    if (current_music) destroy_midi(current_music);
    current_music = nullptr;

    char old_tileset[NAME_FIELD_SIZE], old_charset[NAME_FIELD_SIZE], old_monsterset[NAME_FIELD_SIZE];
    std::memcpy(old_tileset, tileset_name, sizeof old_tileset);
    std::memcpy(old_charset, charset_name, sizeof old_charset);
    std::memcpy(old_monsterset, monsterset_name, sizeof old_monsterset);

    release_map_events();

    Reader in{bytes.data(), 0};
    map_width = in.u8();
    map_height = in.u8();
    for (int y = 0; y < map_height; ++y)
        for (int x = 0; x < map_width; ++x) {
            MapCell& c = map_cells[x][y];
            c.layer[0] = in.u16();
            c.layer[1] = in.u16();
            c.layer[2] = in.u16();
            c.attribute = in.u8();
        }
    in.name(tileset_name);
    in.name(charset_name);
    in.name(monsterset_name);
    in.name(music_name);

    const int events = in.u16();
    for (int i = 0; i < events; ++i) {
        const uint8_t x = in.u8(), y = in.u8();
        MapEvent* e = new_map_event(0, 0, 0, 0, "");
        e->type = in.u8();
        e->target_x = in.u8();
        e->target_y = in.u8();
        e->trigger = in.u8();
        in.name(e->name);
        e->value = in.u16();
        delete map_cells[x][y].event;   // a later record for the cell wins
        map_cells[x][y].event = e;
    }

    npc_count = in.u8();
    for (int i = 0; i < npc_count; ++i) {
        Entity& e = entities[1 + i];
        e = Entity{};
        e.x = (uint16_t)(in.u16() / 2);
        e.y = (uint16_t)(in.u16() / 2);
        NpcInfo* info = new_npc_info(0, "");
        info->sprite = in.u8();
        in.name(info->text_file);
        info->flags = in.u8();
        e.data = info;
        e.w = 12;
        e.h = 8;
        e.draw_dx = 7;
        e.draw_dy = 30;
        e.kind = Character;
        e.state = Stand;
        e.dir = Down;
        e.frame = 0;
    }
    recount_entities();

    monster_count = in.u8();
    for (int i = 0; i < monster_count; ++i) {
        Entity& e = entities[entity_count + i];
        e = Entity{};
        e.x = in.u16();
        e.y = in.u16();
        MonsterStats* m = new_monster_stats(0);
        m->sprite = in.u8();
        m->hp = in.u16();
        m->mp = in.u16();
        m->exp = in.u32();
        m->spare_byte = in.u8();
        m->spare_word = in.u16();
        m->defence = in.u16();
        m->move_class = in.u8();
        m->max_hp = m->hp;
        m->max_mp = m->mp;
        e.data = m;
        e.w = 12;
        e.h = 8;
        e.draw_dx = 20;
        e.draw_dy = 35;
        e.kind = Monster;
        e.state = Stand;
        e.dir = Down;
        e.frame = 0;
    }
    recount_entities();

    if (std::strcmp(tileset_name, old_tileset) != 0) load_tileset(tileset_name);
    if (std::strcmp(charset_name, old_charset) != 0) load_char_set(charset_name);
    if (std::strcmp(monsterset_name, old_monsterset) != 0) load_monster_set(monsterset_name);

    // A missing, unsafe or malformed music file leaves the map silent.
    char music_path[PATH_BUFFER_SIZE];
    if (join_data_path(music_path, "./Musics/", music_name)) current_music = load_music(music_path);
    i_play_music(current_music, 1);

    sort_entities();
}
