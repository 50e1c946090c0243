// The main loop and the hero's controls.
#pragma once

#include <cstdint>

#include "entities/behaviour.h"

constexpr int GAUGE_FULL = 4;

// Weapon zone of a facing direction, relative to the hero's sprite cell.
struct WeaponZone { int x0, x1, y0, y1; };
WeaponZone weapon_zone(int dir);

// One spin of the loop: gauge refill, and a pass when a game tick is due.
// Returns false once Escape is held.
bool main_loop_spin();
// Runs the loop until Escape; `after_pass` (may be null) is called after
// every pass with the number of passes run so far.
void run_main_loop(void (*after_pass)(long pass) = nullptr);
void game_pass();
void hero_control();
// F1: a screenshot; one that cannot be written says so with a banner and
// the reason on stderr.
void screenshot_key();
