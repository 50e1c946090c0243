// A gamepad turned into the keys the game already reads: the d-pad and the
// left stick walk, four buttons act as Z, X, A and S, and Start quits like
// Escape, but only once it has been held for a second so that a bumped
// button never ends the game; pressed briefly, it pauses. Pure: both sides of the platform seam feed it
// the pad they read (the library's joystick, or a script).
#pragma once

#include <cstdint>

constexpr int PAD_BUTTONS = 4;          // Z, X, A, S in this order
constexpr int PAD_STICK_MAX = 128;      // the library's stick range is -128..128
constexpr int PAD_DEAD_ZONE = 48;       // a stick nearer the centre than this is at rest
// How long Start must be held before it counts as Escape, in timer units.
constexpr int64_t PAD_START_HOLD = 1193181;

struct PadState {
    bool present = false;
    int stick_x = 0, stick_y = 0;       // left stick, -128..128, y grows downwards
    bool up = false, down = false, left = false, right = false;   // d-pad
    bool button[PAD_BUTTONS] = {};
    bool start = false;
};

// The keys a pad can hold, as bits of map_pad's result.
enum PadKey { PadUp, PadDown, PadLeft, PadRight, PadZ, PadX, PadA, PadS, PadEsc, PAD_KEY_COUNT };

// Start let go before it counts as Escape is one press of Enter (the pause),
// a press nobody sees held. `held_for`: how long it was down (timer units).
constexpr bool pad_start_taps_enter(int64_t held_for) { return held_for > 0 && held_for < PAD_START_HOLD; }

// The Allegro scancode a PadKey stands for.
int pad_key_scancode(int pad_key);

// The PadKey bits the pad holds; `start_held_for` is how long Start has
// been down without a break (timer units).
unsigned map_pad(const PadState& pad, int64_t start_held_for);
// True when the PadKey bits `pad_keys` hold the key `scancode` stands for.
bool pad_keys_hold(unsigned pad_keys, int scancode);
