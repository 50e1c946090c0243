/*
 * Holds the variables the game's folders share and lists them in one table, state_fields, with
 * each entry's address, size and treatment. state_checksum walks that table into a running CRC,
 * handing entities, map cells and floating texts to helpers that hash what the pointers lead to
 * instead of the addresses. The two resets only assign plain values and free nothing, so owned
 * objects must be released before them. A variable without a table entry goes unnoticed by the
 * checksum.
 */
#include "base/state.h"

#include <cstring>

#include "base/crc32.h"

uint8_t filter_mode = FilterNormal;
int32_t windowed = 0;
int screen_depth = 0;

namespace {
// The writable byte is local to this file and menu_state is a const view of it, so other code
// changes the menu through set_menu or enter_menu.
uint8_t menu = MenuWalking;
}
const uint8_t& menu_state = menu;
void set_menu(MenuState m) { menu = m; }
void enter_menu(MenuState m) {
    menu = m;
    menu_cursor = 0;
}
uint8_t menu_cursor = 0;
uint8_t pause_page = PauseOff;

BITMAP* back_buffer = nullptr;
BITMAP* filter_buffer = nullptr;
BITMAP* portrait_bitmap = nullptr;
BITMAP* portrait_frame_bitmap = nullptr;
BITMAP* shadow_bitmap = nullptr;
BITMAP* big_font_bitmap = nullptr;
BITMAP* skeleton_bitmap = nullptr;
BITMAP* small_font_bitmap = nullptr;
BITMAP* red_small_font_bitmap = nullptr;
BITMAP* hand_bitmap = nullptr;
BITMAP* energy_bar_bitmap = nullptr;
BITMAP* selection_bitmap = nullptr;
BITMAP* objects_bitmap = nullptr;

int32_t game_tick = 0;
int32_t gauge_tick = 0;
int32_t float_tick = 0;
int32_t behaviour_tick = 0;
uint8_t water_frame = 0;
long passes_run = 0;

Entity entities[ENTITY_CAPACITY];
uint8_t entity_count = 0;
uint8_t player_index = 0;
uint8_t target_index = 0;
uint8_t party_count = 0;
uint8_t npc_count = 0;
uint8_t monster_count = 0;
uint8_t hit_recovery[ENTITY_CAPACITY];
// From 1 the first rng_draw computes 214013 + 2531011 = 2745024 and yields 2745024 >> 16 = 41.
uint32_t rng_state = 1;

MapCell map_cells[MAP_CAPACITY][MAP_CAPACITY];
uint8_t map_width = 0;
uint8_t map_height = 0;
char current_map_name[80];
MIDI* current_music = nullptr;
uint16_t camera_x = 0;
uint16_t camera_y = 0;

RLE_SPRITE* tile_sprites[TILE_COUNT];
RLE_SPRITE* player_frames[PLAYER_ROWS * DIRECTIONS];
RLE_SPRITE* npc_frames[NPC_ROWS * DIRECTIONS];
RLE_SPRITE* monster_frames[MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS];
RLE_SPRITE* dialog_pieces[DIALOG_PIECES];
BITMAP* magic_sheet = nullptr;

FloatingText* floating_texts = nullptr;
BITMAP* pending_text_box = nullptr;
uint8_t store_count = 0;
int32_t store_items[STORE_CAPACITY];
int32_t store_prices[STORE_CAPACITY];

// Only the counts and indices change: slot 0 keeps whatever record it has, and slots from 1 up
// keep their data pointers but no longer count as live. menu_cursor is left alone.
void reset_map_state() {
    entity_count = 1;
    monster_count = 0;
    npc_count = 0;
    player_index = 0;
    target_index = 0;
    set_menu(MenuWalking);
}

// A size of 0 x 0 empties the map for add_cells, although map_cells keeps its contents. rng_state,
// the tick counters and passes_run carry on, so a reset does not restart the random sequence.
void reset_game_state() {
    reset_map_state();
    map_width = 0;
    map_height = 0;
    camera_x = 0;
    camera_y = 0;
    menu_cursor = 0;
    pause_page = PauseOff;
    // Static storage starts these at 0, which is not the idle value 255.
    for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
}

// sizeof sees the variable itself, so an array is entered at its full size: store_items gives 15 *
// 4 = 60 bytes.
#define FIELD(v) StateField{#v, (void*)&(v), sizeof(v), nullptr, false}
#define REPORTED(v, key) StateField{#v, (void*)&(v), sizeof(v), key, false}
#define ADDRESS(v) StateField{#v, (void*)&(v), sizeof(v), nullptr, false, true}

// The reported fields lead, in the state file's order.
const StateField state_fields[] = {
    StateField{"current_map_name", (void*)current_map_name, sizeof current_map_name, "map", true},
    REPORTED(map_width, "map_width"),
    REPORTED(map_height, "map_height"),
    REPORTED(camera_x, "camera_x"),
    REPORTED(camera_y, "camera_y"),
    StateField{"menu_state", (void*)&menu, sizeof menu, "menu_state", false},
    REPORTED(menu_cursor, "menu_cursor"),
    FIELD(pause_page),
    REPORTED(target_index, "target_index"),
    REPORTED(player_index, "player_index"),
    REPORTED(entity_count, "entity_count"),
    REPORTED(rng_state, "rng"),
    FIELD(filter_mode), FIELD(windowed), FIELD(screen_depth),
    ADDRESS(back_buffer), ADDRESS(filter_buffer),
    ADDRESS(portrait_bitmap), ADDRESS(portrait_frame_bitmap), ADDRESS(shadow_bitmap),
    ADDRESS(big_font_bitmap), ADDRESS(skeleton_bitmap), ADDRESS(small_font_bitmap),
    ADDRESS(red_small_font_bitmap), ADDRESS(hand_bitmap), ADDRESS(energy_bar_bitmap),
    ADDRESS(selection_bitmap), ADDRESS(objects_bitmap),
    FIELD(game_tick), FIELD(gauge_tick), FIELD(float_tick), FIELD(behaviour_tick),
    FIELD(water_frame), FIELD(passes_run),
    FIELD(entities), FIELD(party_count), FIELD(npc_count), FIELD(monster_count),
    FIELD(hit_recovery),
    FIELD(map_cells), ADDRESS(current_music),
    ADDRESS(tile_sprites), ADDRESS(player_frames), ADDRESS(npc_frames), ADDRESS(monster_frames),
    ADDRESS(dialog_pieces), ADDRESS(magic_sheet),
    ADDRESS(floating_texts), ADDRESS(pending_text_box),
    FIELD(store_count), FIELD(store_items), FIELD(store_prices),
};
const size_t state_field_count = sizeof state_fields / sizeof state_fields[0];

#undef FIELD
#undef REPORTED
#undef ADDRESS

// memcpy reads the machine's own byte order without needing alignment. Signed fields come back as
// their unsigned pattern, so an int32_t of -1 gives 4294967295. Other sizes, such as the 80-byte
// map name, give 0.
uint32_t state_field_number(const StateField& f) {
    switch (f.size) {
    case 1: { uint8_t v; std::memcpy(&v, f.at, 1); return v; }
    case 2: { uint16_t v; std::memcpy(&v, f.at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, f.at, 4); return v; }
    default: return 0;
    }
}

namespace {

struct Digest {
    uint32_t crc = 0;
    // An array is taken by reference, so sizeof covers all of it: item_counts adds 20 bytes.
    // Passing a pointer would add its address, which can differ between runs.
    template <typename T>
    void add(const T& v) { crc = crc32_update(crc, &v, sizeof v); }
    void bytes(const void* p, size_t n) { crc = crc32_update(crc, p, n); }
    // Bytes after the NUL are leftovers and stay out. The closing zero keeps neighbours apart, so
    // "ab" then "c" differs from "a" then "bc". A name that fills its field stops at cap.
    void name(const char* s, size_t cap) { bytes(s, strnlen(s, cap)); add('\0'); }
};

// Field by field: records have padding whose bytes are not the game's.
void add_entity(Digest& d, const Entity& e) {
    d.add(e.x); d.add(e.y); d.add(e.w); d.add(e.h); d.add(e.draw_dx); d.add(e.draw_dy);
    d.add(e.dir); d.add(e.state); d.add(e.frame); d.add(e.kind);
    // This byte tells an entity without a record from one with it. The kind then picks the cast,
    // so kind and data must change together.
    d.add(uint8_t(e.data != nullptr));
    if (!e.data) return;
    if (e.kind == Hero) {
        const PlayerStats& p = *static_cast<const PlayerStats*>(e.data);
        d.add(p.hp); d.add(p.mp); d.add(p.max_hp); d.add(p.max_mp); d.add(p.attack); d.add(p.defence);
        d.add(p.weapon_gauge); d.add(p.magic_gauge); d.add(p.item_counts); d.add(p.item_ids);
        d.add(p.level); d.add(p.exp); d.add(p.next_level_exp); d.add(p.gold);
    } else if (e.kind == Character) {
        const NpcInfo& n = *static_cast<const NpcInfo*>(e.data);
        d.add(n.sprite); d.name(n.text_file, sizeof n.text_file); d.add(n.flags);
    } else if (e.kind == Monster) {
        const MonsterStats& m = *static_cast<const MonsterStats*>(e.data);
        d.add(m.sprite); d.add(m.hp); d.add(m.mp); d.add(m.max_hp); d.add(m.max_mp); d.add(m.exp);
        d.add(m.spare_byte); d.add(m.spare_word); d.add(m.defence); d.add(m.move_class);
    }
}

void add_cells(Digest& d) {
    for (int x = 0; x < map_width && x < MAP_CAPACITY; ++x) {
        for (int y = 0; y < map_height && y < MAP_CAPACITY; ++y) {
            const MapCell& c = map_cells[x][y];
            d.add(c.layer); d.add(c.attribute);
            d.add(uint8_t(c.event != nullptr));
            if (!c.event) continue;
            const MapEvent& ev = *c.event;
            d.add(ev.type); d.add(ev.target_x); d.add(ev.target_y); d.add(ev.trigger);
            d.name(ev.name, sizeof ev.name); d.add(ev.value);
        }
    }
}

// Nodes are added in list order, oldest first, so the same texts in another order give another
// sum.
void add_floating(Digest& d) {
    for (const FloatingText* f = floating_texts; f; f = f->next) {
        // Which sheet, by what it is: a banner owns its own.
        uint8_t sheet = !f->sheet ? 0 : f->owns_sheet ? 1 : f->sheet == magic_sheet ? 2 : f->sheet == skeleton_bitmap ? 3 : 4;
        d.add(sheet); d.add(f->x); d.add(f->y); d.add(f->frames); d.add(f->tick);
        d.name(f->text, sizeof f->text); d.add(f->colour);
    }
}

}  // namespace

// The CRC depends on order, so moving, adding or removing a table entry changes the sums, and
// those in existing recordings stop matching.
uint32_t state_checksum() {
    Digest d;
    for (size_t i = 0; i < state_field_count; ++i) {
        const StateField& f = state_fields[i];
        // A run that never pauses sums as it did before the pause existed.
        if (f.at == (void*)&pause_page && pause_page == PauseOff) continue;
        // Entities and cells are caught by address before the general cases, because their raw
        // bytes include pointers and padding. Slots from entity_count up are ignored.
        if (f.at == (void*)entities) {
            for (int e = 0; e < entity_count && e < ENTITY_CAPACITY; ++e) add_entity(d, entities[e]);
        } else if (f.at == (void*)map_cells) {
            add_cells(d);
        } else if (f.address) {
            // Each pointer becomes one byte, 0 or 1: a single bitmap adds 1 byte, tile_sprites
            // adds 600.
            const void* const* p = static_cast<const void* const*>(f.at);
            for (size_t k = 0; k < f.size / sizeof(void*); ++k) d.add(uint8_t(p[k] != nullptr));
            if (f.at == (void*)&floating_texts) add_floating(d);
        } else if (f.text) {
            d.name(static_cast<const char*>(f.at), f.size);
        } else {
            d.bytes(f.at, f.size);
        }
    }
    return d.crc;
}
