#include "core/timers.h"

#include "base/state.h"

void on_game_tick() { game_tick.store(FLAG_RAISED, std::memory_order_relaxed); }
void on_gauge_tick() { gauge_tick.store(FLAG_RAISED, std::memory_order_relaxed); }
void on_float_tick() { float_tick.store(FLAG_RAISED, std::memory_order_relaxed); }
void on_behaviour_tick() { behaviour_tick.store(FLAG_RAISED, std::memory_order_relaxed); }

// One store of the next phase, so a reader never sees a value past 3.
void on_water_tick() {
    uint8_t next = (uint8_t)((water_frame.load(std::memory_order_relaxed) + 1) & 3);
    water_frame.store(next, std::memory_order_relaxed);
}
