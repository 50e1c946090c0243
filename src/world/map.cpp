#include <allegro.h>

#include "world/map.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fatal.h"
#include "platform/i_system.h"
#include "base/file_read.h"
#include "base/state.h"
#include "base/paths.h"
#include "base/picture.h"
#include "entities/entity.h"
#include "entities/floating.h"
#include "entities/quest_rules.h"
#include "world/sprites.h"
#include "world/tileset.h"

char tileset_name[NAME_FIELD_SIZE];
char charset_name[NAME_FIELD_SIZE];
char monsterset_name[NAME_FIELD_SIZE];
char music_name[NAME_FIELD_SIZE];

namespace {

constexpr long HEADER_BYTES = 2;
constexpr long NAMES_BYTES = 4 * NAME_FIELD_SIZE;
// The largest file whose every byte can matter; anything after is ignored.
constexpr long MAX_MAP_BYTES = HEADER_BYTES + (long)MAP_CELL_BYTES * 255 * 255 + NAMES_BYTES + 2 +
                               (long)MAP_EVENT_BYTES * 65535 + 1 + (long)MAP_NPC_BYTES * 255 + 1 +
                               (long)MAP_MONSTER_BYTES * 255;

}  // namespace

bool read_map_bytes(const char* path, std::vector<unsigned char>& bytes, std::string* err) {
    return read_whole_file(path, MAX_MAP_BYTES, bytes, err, OverLimit::KeepStart);
}

namespace {

// The map is gone and the game cannot go on: the same box as the other
// missing data files, so the window does not just vanish.
[[noreturn]] void missing_map(const char* shown, const char* why) {
    fatal_alert("Cannot find file:", shown, why, "Ok");
}

// The old map's characters, monsters, floating texts and music go; the hero
// moves into slot 0 with frame 0.
void leave_old_map() {
    for (int i = 0; i < entity_count; ++i)
        if (entities[i].kind == Character || entities[i].kind == Monster)
            release_entity_record(entities[i]);

    Entity hero_entry = entities[player_index];
    hero_entry.frame = 0;
    if (player_index != 0) {
        // The old slot must not keep a second pointer to the hero's record.
        entities[player_index].data = nullptr;
        entities[player_index].kind = Free;
    }
    entities[0] = hero_entry;
    reset_map_state();

    clear_floating_texts();

    // Music restarts on every load, also when the next map names the same file.
    stop_map_music();
}

// The reader's names are at most 79 bytes: they fit with their NUL.
void set_name(char* field, const std::string& name) {
    const size_t n = name.size() < (size_t)NAME_FIELD_SIZE ? name.size() : (size_t)NAME_FIELD_SIZE - 1;
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
}

// Cells inside the map, the four names and the events. Cells outside keep
// whatever earlier maps left there.
void install_grid(const MapFile& m) {
    map_width = m.width;
    map_height = m.height;
    for (int y = 0; y < map_height; ++y)
        for (int x = 0; x < map_width; ++x) {
            const MapFileCell& from = m.cells[(size_t)y * map_width + x];
            MapCell& c = map_cells[x][y];
            std::memcpy(c.layer, from.layer, sizeof c.layer);
            c.attribute = from.attribute;
        }
    set_name(tileset_name, m.tileset);
    set_name(charset_name, m.charset);
    set_name(monsterset_name, m.monsterset);
    set_name(music_name, m.music);

    for (const MapFileEvent& from : m.events) {
        MapEvent* e = new_map_event(0, 0, 0, 0, "");
        e->type = from.type;
        e->target_x = from.target_x;
        e->target_y = from.target_y;
        e->trigger = from.trigger;
        set_name(e->name, from.name);
        e->value = from.value;
        delete map_cells[from.x][from.y].event;   // a later record for the cell wins
        map_cells[from.x][from.y].event = e;
    }
}

// Characters take slots 1..N behind the hero, at half their stored position.
void install_characters(const MapFile& m) {
    npc_count = (uint8_t)m.npcs.size();
    for (int i = 0; i < npc_count; ++i) {
        const MapFileNpc& from = m.npcs[i];
        Entity& e = entities[1 + i];
        e = Entity{};
        e.x = (uint16_t)(from.x2 / 2);
        e.y = (uint16_t)(from.y2 / 2);
        NpcInfo* info = new_npc_info(0, "");
        info->sprite = from.sprite;
        set_name(info->text_file, from.text_file);
        info->flags = from.flags;
        e.data = info;
        e.w = FIGURE_BOX_W;
        e.h = FIGURE_BOX_H;
        e.draw_dx = 7;
        e.draw_dy = 30;
        e.kind = Character;
        e.state = Stand;
        e.dir = Down;
        e.frame = 0;
    }
    recount_entities();
}

// Monsters follow the characters.
void install_monsters(const MapFile& m) {
    monster_count = (uint8_t)m.monsters.size();
    for (int i = 0; i < monster_count; ++i) {
        const MapFileMonster& from = m.monsters[i];
        Entity& e = entities[entity_count + i];
        e = Entity{};
        e.x = from.x;
        e.y = from.y;
        MonsterStats* s = new_monster_stats(0);
        s->sprite = from.sprite;
        s->hp = from.hp;
        s->mp = from.mp;
        s->exp = from.exp;
        s->spare_byte = from.spare_byte;
        s->spare_word = from.spare_word;
        s->defence = from.defence;
        s->move_class = from.move_class;
        s->max_hp = s->hp;
        s->max_mp = s->mp;
        e.data = s;
        e.w = FIGURE_BOX_W;
        e.h = FIGURE_BOX_H;
        e.draw_dx = 20;
        e.draw_dy = 35;
        e.kind = Monster;
        e.state = Stand;
        e.dir = Down;
        e.frame = 0;
    }
    recount_entities();
}

}  // namespace

void stop_map_music() {
    i_stop_music();
    if (current_music) destroy_midi(current_music);
    current_music = nullptr;
}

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

void install_map_record(const MapFile& map) {
    leave_old_map();
    release_map_events();
    install_grid(map);
    install_characters(map);
    install_monsters(map);
    sort_entities();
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

bool read_game_map(const unsigned char* data, long size, MapFile& out, std::string& err) {
    MapFile m;
    MapFileNote fault;
    // What the tolerant reading warns of, the game reads past in silence.
    if (!parse_map_bytes(data, size_t(size), MapStrictness::Tolerant, m, fault)) {
        err = map_note_text(fault);
        return false;
    }
    if (m.npcs.size() + m.monsters.size() > MAP_FIGURE_CAPACITY) {
        err = "holds " + std::to_string(m.npcs.size()) + " characters and " + std::to_string(m.monsters.size()) +
              " monsters; at most " + std::to_string(MAP_FIGURE_CAPACITY) + " fit";
        return false;
    }
    out = std::move(m);
    return true;
}

bool validate_map_bytes(const unsigned char* data, long size, std::string& err) {
    MapFile m;
    return read_game_map(data, size, m, err);
}

void install_map_grid(const MapFile& m) {
    release_map_events();
    install_grid(m);
}

bool map_sets_usable(const MapFile& m, std::string& why) {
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
        if (!join_data_path(path, s.dir, s.name.c_str())) {
            why = "the map's " + std::string(s.what) + " '" + s.name + "' cannot be used";
            return false;
        }
        std::string err;
        BITMAP* b = load_picture(path, &err);
        if (!b) {
            why = "the map's " + std::string(s.what) + " " + shown + ": " + (err.empty() ? "cannot be read" : err);
            return false;
        }
        destroy_bitmap(b);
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
        missing_map(shown.c_str(), ("as a map: it " + name_problem(map_name, "map")).c_str());

    // The whole file is read and checked before anything of the old world goes.
    std::vector<unsigned char> bytes;
    if (!read_map_bytes(path, bytes)) missing_map(path, "as a map");
    MapFile map;
    std::string err;
    if (!read_game_map(bytes.data(), (long)bytes.size(), map, err)) fatal_data_error(path, err.c_str());
    enter_map(map_name, map);
}

void enter_map(const char* name, const MapFile& map) {
    char map_name[NAME_FIELD_SIZE];
    copy_name_field(map_name, name);
    std::memcpy(current_map_name, map_name, sizeof map_name);

    char old_tileset[NAME_FIELD_SIZE], old_charset[NAME_FIELD_SIZE], old_monsterset[NAME_FIELD_SIZE];
    std::memcpy(old_tileset, tileset_name, sizeof old_tileset);
    std::memcpy(old_charset, charset_name, sizeof old_charset);
    std::memcpy(old_monsterset, monsterset_name, sizeof old_monsterset);

    install_map_record(map);

    // An empty name goes to its loader, which refuses it: on the first map
    // too, where the names before it are empty as well.
    auto reloads = [](const char* name, const char* old) { return !name[0] || std::strcmp(name, old) != 0; };
    if (reloads(tileset_name, old_tileset)) load_tileset(tileset_name);
    if (reloads(charset_name, old_charset)) load_char_set(charset_name);
    if (reloads(monsterset_name, old_monsterset)) load_monster_set(monsterset_name);

    // A missing, unsafe or malformed music file leaves the map silent.
    char music_path[PATH_BUFFER_SIZE];
    if (join_data_path(music_path, "./Musics/", music_name)) current_music = load_music(music_path);
    i_play_music(current_music, 1);
    begin_hurt_grace();
}
