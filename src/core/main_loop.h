// The main loop and the hero's controls.
#pragma once

#include <cstdint>

#include "entities/behaviour.h"

constexpr int GAUGE_FULL = 4;

// Weapon zone of a facing direction, relative to the hero's sprite cell.
struct WeaponZone { int x0, x1, y0, y1; };
WeaponZone weapon_zone(int dir);

// Whether F2 and F3 act (i_debug_keys, asked at start-up). The runner's
// default: they do.
extern bool debug_keys;
// A save or a load puts the play's progress on record: Escape then quits at
// once until another pass is played.
void mark_progress_saved();
bool progress_unsaved();
// "Quit? Unsaved progress is lost" over the last frame: Z or Enter (the
// pad's button 1) answers yes, Escape (button 2) no; a second click on the
// close button, or the end of the runner's timeline, is a yes.
bool ask_quit();
// One spin of the loop: gauge refill, and a pass when a game tick is due.
// Returns false once Escape is held and, with progress unsaved, the
// question before quitting is answered yes.
bool main_loop_spin();
// Runs the loop until Escape; `after_pass` (may be null) is called after
// every pass with the number of passes run so far.
void run_main_loop(void (*after_pass)(long pass) = nullptr);
void game_pass();
void hero_control();
// F1: a screenshot; one that cannot be written says so with a banner and
// the reason on stderr.
void screenshot_key();
