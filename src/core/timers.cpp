/*
 * Timer callbacks: four only raise a flag, while the water one steps its own frame counter.
 */
#include "core/timers.h"

#include "base/state.h"

void on_game_tick() { game_tick = FLAG_RAISED; }
void on_gauge_tick() { gauge_tick = FLAG_RAISED; }
void on_float_tick() { float_tick = FLAG_RAISED; }
void on_behaviour_tick() { behaviour_tick = FLAG_RAISED; }

void on_water_tick() {
    if (pause_page != PauseOff) return;   // the pause holds the water too
    // Wraps from 3 back to 0.
    water_frame = (uint8_t)((water_frame + 1) & 3);
}
