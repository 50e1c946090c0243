/*
 * Every draw advances the shared rng_state, so an extra roll shifts all later ones.
 */
#include "base/rng.h"

#include "base/state.h"

int rng_draw() {
    rng_state = rng_state * 214013u + 2531011u;
    return (int)((rng_state >> 16) & 32767u);
}

int rng_roll(int n) { return rng_draw() % n; }

void rng_restore(uint32_t state) { rng_state = state; }
