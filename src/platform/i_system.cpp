// The public face of the platform seam: each call does what both sides have
// in common (key ranges, the close request, taking presses, messages on
// stderr) and forwards the rest to the side picked at start-up.
#include <allegro.h>

#include "platform/i_system.h"
#include "platform/i_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Chosen once, by i_init_real or i_init_virtual.
const PlatformDriver* side = &real_driver;

// The window's close button: a request the game handles where it waits
// (the setup dialog closes, the game ends). Raised on the library's thread.
volatile int close_requested = 0;

// The id of the press each key's handler took last.
uint32_t taken_press[KEY_MAX];

}  // namespace

void use_platform_driver(const PlatformDriver* driver) { side = driver; }

void raise_close_request() { close_requested = 1; }

bool close_request_raised() { return close_requested != 0; }

void forget_taken_presses() { std::memset(taken_press, 0, sizeof taken_press); }

bool i_can_ask() { return side->can_ask; }

int i_open_display(int depth, int windowed, int w, int h) {
    return side->open_display(depth, windowed, w, h);
}

int i_open_safe_display() { return side->open_safe_display(); }

BITMAP* i_present_target() { return side->present_target(); }

void i_show_frame() { side->show_frame(); }

bool i_present_target_kept() { return side->present_target_kept(); }

void i_close() { side->close(); }

void i_request_close() { side->close_button(); }

bool i_take_close_request() {
    if (!close_requested) return false;
    close_requested = 0;
    return true;
}

int i_key_held(int scancode) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    // A close request ends the game the way Escape does.
    if (scancode == KEY_ESC && close_requested) return -1;
    return side->key_down(scancode) ? -1 : 0;
}

uint32_t i_key_press_id(int scancode) {
    if (!i_key_held(scancode)) return 0;
    return side->press_id(scancode);
}

int i_key_pressed(int scancode) {
    uint32_t id = i_key_press_id(scancode);
    if (!id || id == taken_press[scancode]) return 0;
    taken_press[scancode] = id;
    return -1;
}

bool i_timeline_over() { return side->timeline_over(); }

void i_install_timer(void (*callback)(), int64_t period, TimerWake wake) {
    side->install_timer(callback, period, wake);
}

void i_remove_timers() { side->remove_timers(); }

void i_pause(int ms) { side->pause(ms); }

void i_idle() { side->idle(); }

int i_wait_key(int scancode) { return side->wait_key(scancode); }

int64_t i_virtual_time() { return side->virtual_time(); }

int i_alert(const char* l1, const char* l2, const char* l3, const char* b1) {
    std::fprintf(stderr, "engine: %s %s %s\n", l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : "");
    return i_alert_box(l1, l2, l3, b1);
}

int i_alert_box(const char* l1, const char* l2, const char* l3, const char* b1) {
    return side->alert_box(l1, l2, l3, b1);
}

void i_exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void i_install_sound() { side->install_sound(); }

void i_play_music(MIDI* midi, int loop) { side->play_music(midi, loop); }

void i_stop_music() { side->stop_music(); }

int i_run_dialog(DialogItem* items, int count, int focus) {
    return side->run_dialog(items, count, focus);
}

int i_file_select(const char* title, char* path, const char* ext, int size) {
    return side->file_select(title, path, ext, size);
}
