/*
 * Turns a pad's state into a mask of PadKey bits and matches those bits to scancodes. It keeps no
 * state between calls, so the caller must time how long Start is down.
 */
#include <allegro.h>

#include "platform/gamepad.h"

namespace {

// Indexed by PadKey, so the order must follow that enum.
constexpr int pad_scancodes[PAD_KEY_COUNT] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_Z, KEY_X, KEY_A, KEY_S, KEY_ESC,
};

}  // namespace

int pad_key_scancode(int pad_key) {
    if (pad_key < 0 || pad_key >= PAD_KEY_COUNT) return 0;
    return pad_scancodes[pad_key];
}

unsigned map_pad(const PadState& pad, int64_t start_held_for) {
    if (!pad.present) return 0;
    unsigned held = 0;
    auto hold = [&held](int k) { held |= 1u << k; };
    if (pad.up || pad.stick_y <= -PAD_DEAD_ZONE) hold(PadUp);
    if (pad.down || pad.stick_y >= PAD_DEAD_ZONE) hold(PadDown);
    if (pad.left || pad.stick_x <= -PAD_DEAD_ZONE) hold(PadLeft);
    if (pad.right || pad.stick_x >= PAD_DEAD_ZONE) hold(PadRight);
    // Relies on PadZ to PadS being consecutive in the enum, in button order.
    for (int b = 0; b < PAD_BUTTONS; ++b)
        if (pad.button[b]) hold(PadZ + b);
    if (pad.start && start_held_for >= PAD_START_HOLD) hold(PadEsc);
    return held;
}

bool pad_keys_hold(unsigned pad_keys, int scancode) {
    for (int k = 0; k < PAD_KEY_COUNT; ++k)
        if ((pad_keys >> k & 1) && pad_key_scancode(k) == scancode) return true;
    return false;
}
