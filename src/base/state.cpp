#include "base/state.h"

#include <cstring>

uint8_t filter_mode = FilterNormal;
int32_t windowed = 0;
int screen_depth = 0;

uint8_t menu_state = MenuWalking;
uint8_t menu_cursor = 0;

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

std::atomic<int32_t> game_tick{0};
std::atomic<int32_t> gauge_tick{0};
std::atomic<int32_t> float_tick{0};
std::atomic<int32_t> behaviour_tick{0};
std::atomic<uint8_t> water_frame{0};
long passes_run = 0;

Entity entities[ENTITY_CAPACITY];
uint8_t entity_count = 0;
uint8_t player_index = 0;
uint8_t target_index = 0;
uint8_t party_count = 0;
uint8_t npc_count = 0;
uint8_t monster_count = 0;
uint8_t hit_recovery[ENTITY_CAPACITY];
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
int32_t text_box_x = 0;
int32_t text_box_y = 0;
uint8_t store_count = 0;
int32_t store_items[STORE_CAPACITY];
int32_t store_prices[STORE_CAPACITY];

void reset_map_state() {
    entity_count = 1;
    monster_count = 0;
    npc_count = 0;
    player_index = 0;
    target_index = 0;
    menu_state = MenuWalking;
}

void reset_game_state() {
    reset_map_state();
    map_width = 0;
    map_height = 0;
    camera_x = 0;
    camera_y = 0;
    menu_cursor = 0;
    for (uint8_t& r : hit_recovery) r = HIT_RECOVERY_IDLE;
}

#define FIELD(v) StateField{#v, (void*)&(v), sizeof(v), nullptr, false}
#define REPORTED(v, key) StateField{#v, (void*)&(v), sizeof(v), key, false}

// The reported fields lead, in the state file's order. The timer flags are
// atomics of plain integers: saving and restoring their bytes is what a
// test's load and store would do.
const StateField state_fields[] = {
    StateField{"current_map_name", (void*)current_map_name, sizeof current_map_name, "map", true},
    REPORTED(map_width, "map_width"),
    REPORTED(map_height, "map_height"),
    REPORTED(camera_x, "camera_x"),
    REPORTED(camera_y, "camera_y"),
    REPORTED(menu_state, "menu_state"),
    REPORTED(menu_cursor, "menu_cursor"),
    REPORTED(target_index, "target_index"),
    REPORTED(player_index, "player_index"),
    REPORTED(entity_count, "entity_count"),
    REPORTED(rng_state, "rng"),
    FIELD(filter_mode), FIELD(windowed), FIELD(screen_depth),
    FIELD(back_buffer), FIELD(filter_buffer),
    FIELD(portrait_bitmap), FIELD(portrait_frame_bitmap), FIELD(shadow_bitmap),
    FIELD(big_font_bitmap), FIELD(skeleton_bitmap), FIELD(small_font_bitmap),
    FIELD(red_small_font_bitmap), FIELD(hand_bitmap), FIELD(energy_bar_bitmap),
    FIELD(selection_bitmap), FIELD(objects_bitmap),
    FIELD(game_tick), FIELD(gauge_tick), FIELD(float_tick), FIELD(behaviour_tick),
    FIELD(water_frame), FIELD(passes_run),
    FIELD(entities), FIELD(party_count), FIELD(npc_count), FIELD(monster_count),
    FIELD(hit_recovery),
    FIELD(map_cells), FIELD(current_music),
    FIELD(tile_sprites), FIELD(player_frames), FIELD(npc_frames), FIELD(monster_frames),
    FIELD(dialog_pieces), FIELD(magic_sheet),
    FIELD(floating_texts), FIELD(pending_text_box), FIELD(text_box_x), FIELD(text_box_y),
    FIELD(store_count), FIELD(store_items), FIELD(store_prices),
};
const size_t state_field_count = sizeof state_fields / sizeof state_fields[0];

#undef FIELD
#undef REPORTED

uint32_t state_field_number(const StateField& f) {
    switch (f.size) {
    case 1: { uint8_t v; std::memcpy(&v, f.at, 1); return v; }
    case 2: { uint16_t v; std::memcpy(&v, f.at, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, f.at, 4); return v; }
    default: return 0;
    }
}
