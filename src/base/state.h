// The state shared across folders, in one place: what the main loop, the
// world, the entities, the renderer and the output stage all read or write.
// State that only one folder uses stays in that folder. Each group names the
// folder that writes it; reset_game_state and reset_map_state below put the
// plain values back for everyone, and tests arrange any field they like.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/records.h"

struct BITMAP;
struct MIDI;
struct RLE_SPRITE;

// What the hero's keys drive; stored as a byte, so the values are those the
// runner's state reports.
// The last two belong to a quest with rules: its game over and its end.
enum MenuState : uint8_t {
    MenuWalking = 0, MenuTarget = 1, MenuInventory = 2, MenuShop = 3, MenuGameOver = 4, MenuEnd = 5
};
// How the 320 x 240 view reaches the screen; stored as Engine.ini's byte.
enum FilterMode : uint8_t { FilterNormal = 0, FilterDoubleSize = 1, Filter2xSai = 2, FilterSuperEagle = 3 };

// --- Settings (Engine.ini, or the runner's choice); written by core --------
extern uint8_t filter_mode;   // FilterMode of the output stage
extern int32_t windowed;      // nonzero: run in a window
extern int screen_depth;      // the colour depth the display opened with

// --- Menus -----------------------------------------------------------------
// MenuState. Read-only here: the keys that open a menu (core), the menus'
// own keys and the fights that close one (entities), a load and the resets
// all go through set_menu.
extern const uint8_t& menu_state;
void set_menu(MenuState m);
// Opens `m` with its cursor on the first entry.
void enter_menu(MenuState m);
// The selected inventory slot or store entry: moved by the menus' keys
// (entities); enter_menu puts it on the first entry when a menu opens or a
// game is loaded.
extern uint8_t menu_cursor;
// The pause over any menu but game over and the end: 0 while the game runs,
// else the page shown (PauseStatus, PauseItems). Set by core's pause keys.
enum PausePage : uint8_t { PauseOff = 0, PauseStatus = 1, PauseItems = 2 };
extern uint8_t pause_page;

// --- Frame buffers and fixed pictures (loaded at start-up by core) ---------
extern BITMAP* back_buffer;            // 352 x 272; the view is its top-left 320 x 240
extern BITMAP* filter_buffer;          // 640 x 480, output of the scalers
extern BITMAP* portrait_bitmap;        // the hero's face in the HUD
extern BITMAP* portrait_frame_bitmap;  // the frame around it
extern BITMAP* shadow_bitmap;          // drawn under characters and monsters
extern BITMAP* big_font_bitmap;        // text pages and big numbers, 16 x 16 cells
extern BITMAP* skeleton_bitmap;        // a dead monster's animation sheet
extern BITMAP* small_font_bitmap;      // the HUD's numbers
extern BITMAP* red_small_font_bitmap;  // damage numbers, one colour a row
extern BITMAP* hand_bitmap;            // the target pointer
extern BITMAP* energy_bar_bitmap;      // the weapon and magic gauges
extern BITMAP* selection_bitmap;       // frame of the inventory and shop entry
extern BITMAP* objects_bitmap;         // item icons

// --- Timer flags: raised by core's timer callbacks, which the seam runs on
// the main thread where the game waits (plain values, no other thread
// touches them); lowered by the main loop once seen, float_tick by the
// renderer once it has aged the floating texts.
extern int32_t game_tick;         // raised 15 times a second
extern int32_t gauge_tick;        // raised twice a second
extern int32_t float_tick;        // raised every 50 ms
extern int32_t behaviour_tick;    // raised every 150 ms
extern uint8_t water_frame;       // animation phase 0..3, every 200 ms
extern long passes_run;           // game passes since start-up, counted by core

// --- The entity table: entities (entity.h's functions), filled by the map
// loader (world) through them; a load puts the hero's record back ----------
extern Entity entities[ENTITY_CAPACITY];
extern uint8_t entity_count;    // live slots are 0 .. entity_count - 1
extern uint8_t player_index;    // the hero's slot
extern uint8_t target_index;    // slot under the target pointer: entities (aim_at when the pointer opens)
extern uint8_t party_count;     // hero slots
extern uint8_t npc_count;       // character slots
extern uint8_t monster_count;   // monster slots
extern uint8_t hit_recovery[ENTITY_CAPACITY];   // a struck monster's passes until it stands, else HIT_RECOVERY_IDLE
extern uint32_t rng_state;      // base's generator (rng.h) for behaviour and combat; rng_restore for a load; starts at 1

// --- The loaded map: world (load_map, the camera); core starts the music ----
extern MapCell map_cells[MAP_CAPACITY][MAP_CAPACITY];   // [x][y]
extern uint8_t map_width;             // in tiles
extern uint8_t map_height;
extern char current_map_name[80];     // name load_map was last given
extern MIDI* current_music;           // the map's music, or null: world (load_map, stop_map_music)
extern uint16_t camera_x;             // world position of the view's top-left pixel
extern uint16_t camera_y;

// --- Sprite sets and the tileset: world -------------------------------------
extern RLE_SPRITE* tile_sprites[TILE_COUNT];
extern RLE_SPRITE* player_frames[PLAYER_ROWS * DIRECTIONS];            // [row * 4 + dir]
extern RLE_SPRITE* npc_frames[NPC_ROWS * DIRECTIONS];                  // [row * 4 + dir]
extern RLE_SPRITE* monster_frames[MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS]; // [kind*40 + row*4 + dir]
extern RLE_SPRITE* dialog_pieces[DIALOG_PIECES];                       // [row * 3 + col]
extern BITMAP* magic_sheet;           // the hero's spell animation

// --- Floating texts, the text page and the store ----------------------------
// Floating texts are added by entities; the renderer ages them, one step a
// frame on float_tick, and drops the oldest once it is done: their age is
// what the frames show, so the frame keeps it. A text page is made by
// entities (talk) and handed over: the renderer draws it at the view's
// top-left once and frees it (or discard_pending_text_box, at start-up and
// shutdown).
extern FloatingText* floating_texts;  // head: the oldest node
extern BITMAP* pending_text_box;      // a text page for the next frame, then freed
extern uint8_t store_count;           // entries of the open store: entities (load_store)
extern int32_t store_items[STORE_CAPACITY];
extern int32_t store_prices[STORE_CAPACITY];

// Puts the plain values of the world back to those of a fresh start: no map,
// camera at the origin, walking, no target, every hit recovery idle. What the
// state owns (entity records, map events, floating texts, music, sprites) is
// released by its own folder first.
void reset_game_state();
// The part a new map starts with: the hero alone in slot 0, no target,
// walking. load_map calls it once the old map's slots are released.
void reset_map_state();

// One entry of the list of shared fields; `report` is the key under which the
// runner's state file shows the field, null for the fields it leaves out.
struct StateField {
    const char* name;
    void* at;
    size_t size;
    const char* report;
    bool text;          // a NUL-ended name rather than an unsigned number
    bool address = false;   // pointers to loaded things: differ from run to run
};
// Every field above, the reported ones first in the order the state file
// shows them. Tests save and restore the state through it.
extern const StateField state_fields[];
extern const size_t state_field_count;
// The value of an unsigned field of 1, 2 or 4 bytes.
uint32_t state_field_number(const StateField& f);
// A CRC-32 over every field that is the same in two runs that played
// alike: the plain fields' bytes, for address fields only which pointers
// are set, the entities with their records, the cells of the loaded map
// with their events, and the floating texts in order. A recording keeps
// one after every pass, so a replay can name the first pass that differs.
uint32_t state_checksum();
