// Sprite sets: the hero, characters, monsters, text-box pieces and magic.
#pragma once

#include <string>

struct RLE_SPRITE;
struct BITMAP;

void load_player_set(const char* name);
void load_char_set(const char* name);
void load_monster_set(const char* name);
void load_dialog_set(const char* name);
void load_magic_set(const char* name);
// The sheet `name` of `folder` ("Playersets", "Charsets", "Monstersets",
// "Dialogsets", "Magicsets") again, for a maker's game: the set changes
// only when the sheet can be read; otherwise false with `err` naming the
// file and the fault, and the old set stays.
bool reload_sprite_set(const char* folder, const char* name, std::string& err);
void unload_player_set();
void unload_char_set();
void unload_monster_set();
void unload_dialog_set();
void unload_magic_set();

// Bounds-checked lookups: null for an index past the table.
RLE_SPRITE* player_sprite(int row, int dir);
RLE_SPRITE* npc_sprite(int kind, int frame, int dir);
RLE_SPRITE* monster_sprite(int kind, int row, int dir);
