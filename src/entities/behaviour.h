// Characters and monsters acting on their own.
#pragma once

#include <cstdint>

constexpr int WALK_STEP = 4;
constexpr int RUN_STEP = 8;

bool entity_blocked(uint8_t i, int dx, int dy);
// Where one step of the hero in `dir` ends, by the walking rule: the map
// edge, the other figures and the map's cells (a run of 8 tests the box
// moved half way, so the 4-pixel look-ahead covers the whole step). False,
// (x, y) untouched, when the step is refused.
bool hero_step_target(uint8_t dir, bool running, int& x, int& y);
// Whether figure i (a character or monster) can take its 4-pixel step in
// `dir`: its map test (by move class for a monster), the edge, the others.
bool figure_can_step(uint8_t i, uint8_t dir);
void update_behaviour();
