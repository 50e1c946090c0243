// The five interval timers and the flags they raise. Callbacks only store a
// constant or step one byte; the main thread reads and clears the flags.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> game_tick;       // raised 15 times a second
extern std::atomic<int32_t> gauge_tick;      // raised twice a second
extern std::atomic<int32_t> float_tick;      // raised every 50 ms
extern std::atomic<int32_t> behaviour_tick;  // raised every 150 ms
extern std::atomic<uint8_t> water_frame;     // animation phase 0..3, every 200 ms

void on_game_tick();
void on_water_tick();
void on_gauge_tick();
void on_float_tick();
void on_behaviour_tick();

constexpr int32_t FLAG_RAISED = -1;
