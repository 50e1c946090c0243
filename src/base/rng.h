// The one random generator of behaviour and combat: never seeded, so every
// run draws the same sequence.
#pragma once

#include <cstdint>

// state = state * 214013 + 2531011; yields (state >> 16) & 32767.
int rng_draw();
// A draw's remainder by n (n > 0).
int rng_roll(int n);
// Puts the generator back where a saved game left it.
void rng_restore(uint32_t state);
