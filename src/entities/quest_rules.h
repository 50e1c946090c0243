// The rules a quest switches on in its Quest.ini: monsters that hurt on
// touch, gold from kills, gains at each level, game over and an end. With
// the defaults (no Quest.ini) every one of them does nothing, and the game
// plays as it does without them.
#pragma once

#include <cstdint>

#include "base/quest_ini.h"
#include "base/state.h"

struct MonsterStats;

constexpr uint8_t GRACE_PASSES = 15;   // one second the hero cannot be hurt
constexpr uint8_t GOLD_COLOUR = 3;     // row of the red small font for "+N"

// The loaded settings: start-up reads them once.
extern QuestSettings quest_rules;
// Passes left in which a touch does not hurt; the hero blinks meanwhile.
extern uint8_t hurt_grace;
// Game passes played since the quest began (kept by saves).
extern uint32_t play_passes;
// Set when the player leaves the end screen: the main loop stops.
extern bool quest_finished;

// The hero's starting record as the quest gives it.
PlayerStats* new_quest_hero();
// What a monster of the loaded set gives: its kind's values, else [monsters].
int touch_damage_of(const MonsterStats* m);
int kill_gold_of(const MonsterStats* m);
// True when some monster can hurt: only then do arrivals bring a grace.
bool touch_can_hurt();

// A fresh quest: no time played, no grace, not finished.
void reset_quest_progress();
// The grace that follows a map arrival, a load and a continue.
void begin_hurt_grace();
// The hero is drawn in this pass (it blinks while it cannot be hurt).
bool hero_shown();

// Once a game pass, after the monsters moved: time played, the grace's
// countdown and a touch of a monster, which may end in game over.
void quest_rules_pass();
// A kill's gold, shown as "+N" beside the monster.
void give_kill_gold(const Entity& monster);
// Added to the maximums and strengths at a level gained.
void apply_level_gains(PlayerStats* p);
// The hero has just arrived on the quest's end map.
bool quest_end_reached();
