// Sprite sets: the hero, characters, monsters, text-box pieces and magic.
#pragma once

struct RLE_SPRITE;
struct BITMAP;

constexpr int PLAYER_ROWS = 17;
constexpr int NPC_ROWS = 40;
constexpr int MONSTER_KINDS = 4;
constexpr int MONSTER_ROWS = 10;
constexpr int DIRECTIONS = 4;

extern RLE_SPRITE* player_frames[PLAYER_ROWS * DIRECTIONS];            // [row * 4 + dir]
extern RLE_SPRITE* npc_frames[NPC_ROWS * DIRECTIONS];                  // [row * 4 + dir]
extern RLE_SPRITE* monster_frames[MONSTER_KINDS * MONSTER_ROWS * DIRECTIONS]; // [kind*40 + row*4 + dir]
extern RLE_SPRITE* dialog_pieces[5 * 3];                              // [row * 3 + col]
extern BITMAP* magic_sheet;

void load_player_set(const char* name);
void load_char_set(const char* name);
void load_monster_set(const char* name);
void load_dialog_set(const char* name);
void load_magic_set(const char* name);
void unload_player_set();
void unload_char_set();
void unload_monster_set();
void unload_dialog_set();
void unload_magic_set();

// Bounds-checked lookups: null for an index past the table.
RLE_SPRITE* player_sprite(int row, int dir);
RLE_SPRITE* npc_sprite(int kind, int frame, int dir);
RLE_SPRITE* monster_sprite(int kind, int row, int dir);
