// Inside the platform seam: what each side provides, and what both share.
// Each side fills one PlatformDriver; i_init_real and i_init_virtual pick
// theirs, and the public functions of i_system.h forward to the picked one
// after doing the part both sides have in common (i_system.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/i_system.h"

struct PlatformDriver {
    bool can_ask;
    int (*open_display)(int depth, int windowed, int w, int h);
    int (*open_safe_display)();
    BITMAP* (*present_target)();
    void (*show_frame)(int grain);
    bool (*present_target_kept)();
    void (*close)();
    void (*close_button)();
    // The scancode is in range and no close request stands in for it.
    bool (*key_down)(int scancode);
    // How many times the key has gone down so far (wraps around).
    uint32_t (*press_count)(int scancode);
    // How long the key has been held, in timer units; called only while it
    // is held.
    int64_t (*held_for)(int scancode);
    bool (*timeline_over)();
    // Timer `index` (install order) fires every `period`; the side hands each
    // firing to deliver_timer on the main thread, inside a waiting call.
    void (*install_timer)(int index, int64_t period, TimerWake wake);
    void (*remove_timers)();
    void (*pause)(int ms);
    void (*idle)();
    int (*wait_key)(int scancode);
    int64_t (*virtual_time)();
    int (*alert_box)(const char* l1, const char* l2, const char* l3, const char* b1);
    void (*install_sound)();
    void (*play_music)(MIDI* midi, int loop);
    void (*stop_music)();
    int (*run_dialog)(DialogItem* items, int count, int focus);
    int (*file_select)(const char* title, char* path, const char* ext, int size);
    bool (*watch_folders)(const std::vector<std::string>& folders, std::string& err);
    // Appends the names changed since the last call.
    void (*changed_files)(std::vector<std::string>& out);
};

// The real side's file watch (file_watch.cpp).
bool inotify_watch_folders(const std::vector<std::string>& folders, std::string& err);
void inotify_changed_files(std::vector<std::string>& out);

// The side until i_init_virtual picks the other (i_real.cpp).
extern const PlatformDriver real_driver;
// The headless side (i_virtual.cpp); tests may lend one of its calls a
// real side's answer.
extern const PlatformDriver virtual_driver;

// The side every public function forwards to from now on.
void use_platform_driver(const PlatformDriver* driver);

// The close request both sides answer the close button with. Raising it is
// a single store, safe on the library's own threads.
void raise_close_request();
bool close_request_raised();
// Every press counts as not taken yet (a new timeline, a reset).
void forget_taken_presses();
// Every press made so far counts as taken: the keys typed into a box of the
// library (a file name, the setup dialog's Escape) are that box's.
void drop_waiting_presses();
// Raises the game's flag of timer `index` `count` times (on the main thread,
// in a waiting call: i_idle, i_pause, i_wait_key, a dialog, an alert box or
// the file selector), and counts the firings for the recording.
void deliver_timer(int index, uint32_t count);
