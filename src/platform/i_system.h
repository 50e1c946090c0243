// The platform seam: everything that touches the outside world besides
// bitmaps goes through here. It has two sides, chosen once at start-up:
// the real one (i_real.cpp) talks to Allegro's keyboard, a tick thread,
// alert() and dialogs; the virtual one (i_virtual.cpp, for tests and the
// headless runner) runs on a simulated clock with a timeline of keys, so a
// whole game runs deterministically without a display and without sleeping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sizes.h"
#include "platform/gamepad.h"

struct BITMAP;
struct MIDI;
struct RecordingHeader;

constexpr int64_t bps_to_timer(int64_t bps) { return TIMER_UNITS_PER_SECOND / bps; }
// An interval timer's period as the library's install_int makes it: 1193
// units a millisecond.
constexpr int64_t msec_to_timer(int64_t ms) { return ms * (TIMER_UNITS_PER_SECOND / 1000); }
// A pause's length: exact, rounded up, so the virtual pause lasts as long as
// the real one (at 1193 a millisecond a 200 ms pause would end 35 units
// short of the third game tick after its start).
constexpr int64_t pause_to_timer(int64_t ms) { return (ms * TIMER_UNITS_PER_SECOND + 999) / 1000; }

// One step of the virtual side's timeline: hold `keys` (Allegro scancodes)
// and the pad as `pad` says for `count` game-tick periods of virtual time,
// after tapping each key of `taps` (one press each, in the order given) at
// the step's start: a tap goes down and up before any look at the keys, so
// it is a press nobody sees held.
struct ScriptStep {
    int count;
    std::vector<int> keys;
    PadState pad;
    std::vector<int> taps{};
};

// --- set-up -------------------------------------------------------------
// The real side: allegro_init, timer service and keyboard. A service that
// cannot start ends the program through i_start_failed.
void i_init_real();
// Ends the program because a library service (`what`: "the keyboard", "a
// video mode") cannot start: one line on stderr with allegro_error, status 1.
[[noreturn]] void i_start_failed(const char* what);
// The virtual side: Allegro without a system driver, the X11 pixel layout
// for every depth, and a virtual clock at 0. Safe to call more than once.
void i_init_virtual();
// True on the real side, where a person can answer a dialog.
bool i_can_ask();
// The window's title. Real side only: the runner has no window.
void i_set_window_title(const char* title);
// How a play starts, beyond the recording's header: whether the testing
// keys (F2, F3) act (real side: only with ENGINE_DEBUG=1 in the
// environment; the runner's always do) and whether the title screen opens
// (`title`: asked for). A recording keeps an answer other than the
// runner's default, and its replay follows it.
enum StartChoice { StartDebugKeys = 1, StartTitle = 2 };
int i_start_choices(bool title);
// Virtual side: back to time 0 with no timers, no timeline and no keys.
void i_reset_virtual();

// Opens the game's display for a picture of w x h. Real: set_color_depth +
// set_gfx_mode at the size display_layout gives for the desktop; frames are
// composed into a memory picture of w x h and i_show_frame puts it on the
// screen. Virtual: a memory bitmap of the size becomes the present target.
// Returns nonzero on success.
int i_open_display(int depth, int windowed, int w, int h);
// The safe 640 x 480 mode used by the setup dialog and the depth failure.
// Returns nonzero on success (always on the virtual side).
int i_open_safe_display();
// The bitmap frames are presented to: the mode's picture, w x h.
BITMAP* i_present_target();
// Real: the present target, enlarged by its whole factor, onto the screen.
// `grain` > 1 says the target is a smaller picture with each pixel made a
// grain x grain square (DOUBLE SIZE): the real side then converts and
// enlarges that smaller picture straight to the screen's size.
void i_show_frame(int grain = 1);
// True when the present target still holds, untouched, the frame shown last
// and the screen shows it, so that a caller with the same frame again may
// skip both writing and showing it. Real: the target is the real side's own,
// so until it is made anew or a box draws over the screen. Virtual: never
// (the target is the runner's to read and anyone's to draw on).
bool i_present_target_kept();
void i_close();                 // remove keyboard and close the library

// --- keys ---------------------------------------------------------------
// The keyboard and the gamepad (merged into the keys it stands for) are one
// key state. Every time a key goes down is a press, counted where it
// happens (the real side hears the keyboard's events), so a press that
// starts and ends between two looks, inside a pause or a pass, is still
// one. Keys that open, close, confirm or use something take presses one at
// a time through i_key_pressed; a press waits until a handler takes it.
// Walking keys act while held, and on a press too short to be seen held.
// Nonzero while the key (an Allegro scancode) is held.
int i_key_held(int scancode);
// Nonzero when the key has a press not taken yet (held on or already let
// go); takes the oldest, so a second press made before the first was taken
// answers on the next call.
int i_key_pressed(int scancode);
// Nonzero when the key has a press waiting, without taking it.
int i_key_waiting(int scancode);
// Nonzero while the key is held, or when a press of it is waiting: a key
// that acts while held, for which a quick tap acts once. Takes the press.
int i_key_down(int scancode);
// A menu cursor's key: nonzero on a new press (taking it), then, while the
// key stays held, on every call once it has been held for `delay_ms`.
int i_key_repeats(int scancode, int delay_ms);
// The menus' cursors: a press steps once, and a hold steps on after a third
// of a second (a tap of 200 ms steps once), then once a pass.
constexpr int CURSOR_REPEAT_DELAY_MS = 330;
// Names the key's current press: 0 while it is up, a value that differs
// from the previous press's while it is held.
uint32_t i_key_press_id(int scancode);
// Virtual side: the timeline the keys follow. Without one no key is held
// and the timeline is one pass long.
void i_set_script(const std::vector<ScriptStep>& steps);
// True once the virtual timeline is over (the run then ends as if Escape
// were held); in a replay, once the recording is used up to its end.
// Always false on the real side.
bool i_timeline_over();
// Virtual side: the game tick of the timeline the keys read now, from 0
// (a pass that ends at tick n has read the steps of ticks 0 to n).
long i_timeline_tick();
// Virtual side: hold or release a key in addition to the timeline (tests).
void i_force_key(int scancode, bool held);

// --- the window's close button ------------------------------------------
// What a click on the close button does (tests call it to click). During
// an alert or the file selector the click is that box's Escape. Otherwise
// it raises a close request: Escape reads as held and i_wait_key returns 0
// until the request is taken.
void i_request_close();
// True once for each raised request, which it lowers (the setup dialog
// takes the click that closes it).
bool i_take_close_request();

// --- time ---------------------------------------------------------------
// Installs an interval timer firing every `period` timer units. The
// callback runs on the main thread, inside the waiting calls (i_idle,
// i_pause, i_wait_key, the dialog, the alert box and the file selector),
// once for each firing since the last one: the game sees the outside change
// only where it waits, which is what lets a recording name the moment. A
// pause takes no more firings than its length allows
// (rec_pause_firings_limit); the real side keeps the rest, after a pass that
// ran long, for the next wait. Real: a thread of the real side only
// counts a WakesLoop timer's firings and ends the main loop's sleep in
// i_idle; a WakesNobody timer's firings are counted from the clock where
// they are delivered, so no thread wakes for them. The loop itself waits
// only for the game and gauge ticks; flags read only during a pass need
// not wake it.
enum TimerWake { WakesLoop, WakesNobody };
void i_install_timer(void (*callback)(), int64_t period, TimerWake wake = WakesLoop);
void i_remove_timers();
// Blocking pause of `ms` milliseconds (menus, warps, text pages).
void i_pause(int ms);
// Called by the main loop when no game tick is pending. Real: sleeps until
// a timer fires, a key goes down or up, or the window's close button is
// pressed (whichever comes first; each wakes exactly one call). Virtual:
// jumps the clock to the next timer firing.
void i_idle();
// Modal wait until `scancode` is pressed anew (a press taken before does
// not count), taking that press. Returns nonzero when the key came, 0 when
// the wait was cut short (a close request, virtual timeline over). Real:
// sleeps between key events, and polls a gamepad, which sends none.
int i_wait_key(int scancode);
// Virtual time in timer units (0 on the real side).
int64_t i_virtual_time();

// --- messages and exits -------------------------------------------------
// The library's modal alert box; also printed to stderr. Returns the button.
int i_alert(const char* l1, const char* l2, const char* l3, const char* b1);
// The same box without the copy on stderr (the caller printed it).
int i_alert_box(const char* l1, const char* l2, const char* l3, const char* b1);
// Ends the program; a recording in progress keeps what it holds (no end).
[[noreturn]] void i_exit(int status);

// --- music --------------------------------------------------------------
void i_install_sound();
void i_play_music(MIDI* midi, int loop);
void i_stop_music();

// --- modal dialog (settings) and file selector (screenshots) ----------
// A dialog as plain data, laid out on a canvas of DIALOG_CANVAS_W x
// DIALOG_CANVAS_H; the real side builds the library's dialog from it, black
// on white under the mouse, shows it enlarged by the largest whole factor
// that fits in a window on the desktop, and writes the answers back.
constexpr int DIALOG_CANVAS_W = 320, DIALOG_CANVAS_H = 240;
enum DialogKind { DialogShadowBox, DialogButton, DialogList, DialogCheck };
struct DialogItem {
    DialogKind kind;
    int x, y, w, h;
    bool exits;                         // choosing it closes the dialog
    int d1;                             // a list's chosen entry; a check box's label side
    bool selected;                      // a check box ticked
    const char* text;                   // a button's or check box's label
    char* (*list)(int index, int* size);   // a list's entries; index < 0 asks the size
};
// Runs the dialog until it closes, by its own keys and buttons or by a
// click on the close button, which acts as Escape and is taken. The virtual
// side shows nothing and changes no answer: the dialog closes on a close
// request or when the timeline is over. Returns the item that closed it,
// or -1.
int i_run_dialog(DialogItem* items, int count, int focus);
// The screenshot command: the file selector asks for a name (at most
// PATH_BUFFER_SIZE - 1 bytes, filtered by `ext`), then `picture` is written
// there (save_picture: the name's extension picks the format). `path` gets
// the name; on ShotFailed `why` says what went wrong. A recording keeps the
// name and whether it was written, and a replay answers with that outcome,
// writing the picture only into its screenshot folder.
enum ShotOutcome { ShotCancelled, ShotWritten, ShotFailed };
ShotOutcome i_save_screenshot(const char* title, const char* ext, BITMAP* picture, std::string& path,
                              std::string& why);
// Virtual side: the name its file selector answers with ("" cancels, as by
// default).
void i_set_file_select_answer(const std::string& name);

// --- a maker's game: the quest's files as they are saved ---------------
// Starts watching `folders` (relative to the quest folder) for files
// written anew or moved in. Real: inotify, read without blocking. Virtual:
// only what i_poke_changed_file reports. False with `err` when it cannot.
bool i_watch_folders(const std::vector<std::string>& folders, std::string& err);
// The files changed since the last call, as "Folder/name", each once, in
// the order they first changed. Never waits.
std::vector<std::string> i_changed_files();
// Virtual side: `path` ("Maps/Town.map") counts as changed (tests).
void i_poke_changed_file(const std::string& path);

// --- recording and replaying a play ---------------------------------------
// A recording holds the answer of every call above that depends on the
// outside (keys, the close request, timer firings, dialogs, alerts, the file
// selector, the display), in the order the game asked, and a checksum of
// the state after every pass. A replay answers the same calls from it.
// Writes go through a 64 KB buffer; a write that fails stops the recording
// with one line on stderr, never the game.
bool i_start_recording(const char* path, const RecordingHeader& header, std::string& err);
bool i_recording();
// The normal end of a play: `passes` and the final state, then the end mark.
// False when the recording stopped on a failed write, now or before.
bool i_finish_recording(long passes, const std::string& state);
// Called by the main loop after every game pass.
void i_pass_done(long pass);

// Replays `data` (a whole recording, kept alive by the caller) on the
// virtual side: call after i_init_virtual. False with `err` when the header
// cannot be read.
bool i_start_replay(const uint8_t* data, size_t size, std::string& err);
bool i_replaying();
struct ReplayResult {
    bool diverged = false;      // the game asked something else, or a pass differed
    long pass = 0;              // the pass during which it did (0: start-up)
    std::string what;           // what the game asked and what was recorded
    bool reached_end = false;   // every event was used and the End came next
    bool cut = false;           // the recording stops before its end
    std::string cut_error;      // where and how
    long recorded_passes = 0;
    std::string recorded_state; // the End's final state
    std::vector<std::string> screenshots;   // names typed into the file selector
};
ReplayResult i_replay_result();
// Called by i_exit during a replay, before the program ends: the game
// stopped the way a fatal error stops it, and the replay can say how far it
// came.
void i_on_replay_exit(void (*report)(int status));
// Where screenshots asked for during a replay go ("": none is written).
void i_replay_screenshot_folder(const std::string& folder);
void i_stop_replay();
