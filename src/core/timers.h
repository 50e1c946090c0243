// The five interval timers and the flags they raise. The platform delivers
// every firing on the main thread, between passes or inside a wait; the
// callbacks only store a constant or step one byte, and the loop reads and
// clears the flags.
#pragma once

#include <atomic>
#include <cstdint>

void on_game_tick();
void on_water_tick();
void on_gauge_tick();
void on_float_tick();
void on_behaviour_tick();

constexpr int32_t FLAG_RAISED = -1;
