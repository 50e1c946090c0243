// The public face of the platform seam: each call does what both sides have
// in common (key ranges, the close request, taking presses, messages on
// stderr) and forwards the rest to the side picked at start-up.
#include <allegro.h>

#include "platform/i_system.h"
#include "platform/i_driver.h"
#include "platform/i_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/player_files.h"
#include "base/png_support.h"
#include "base/sizes.h"
#include "base/state.h"

namespace {

// Chosen once, by i_init_real or i_init_virtual.
const PlatformDriver* side = &real_driver;

// The window's close button: a request the game handles where it waits
// (the setup dialog closes, the game ends). Raised on the library's thread.
volatile int close_requested = 0;

// How many presses of each key the handlers have taken: the ones after
// that, up to the side's press count, are waiting.
uint32_t taken_press[KEY_MAX];

bool press_waiting(int scancode) { return side->press_count(scancode) != taken_press[scancode]; }

// The game's timer callbacks, by install order.
void (*timer_callbacks[REC_TIMERS])() = {};
// Also the next free slot. Setting it back to 0 is enough to retire the old callbacks:
// deliver_timer ignores an index at or above it, so their pointers may stay in the table.
int timer_count = 0;

// Public calls in progress. Only the outermost one's answer is recorded or
// replayed: a side's modal wait asks keys through the public calls too.
int calls_open = 0;
// Must be a named local that lives until the public call returns. When i_key_pressed asks
// i_key_press_id, which asks i_key_held, calls_open climbs from 0 to 3, and only the first sees 0
// and writes an event. Replay branches return before making one, as a replayed answer comes whole
// from the recording.
struct Call {
    bool outermost;
    Call() : outermost(calls_open++ == 0) {}
    ~Call() { --calls_open; }
    // A copy would lower calls_open once more than it was raised, and later calls would no longer
    // find 0.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    bool recorded() const { return outermost && rec_on; }
};

RecEvent question(uint8_t tag, int32_t a = 0) {
    RecEvent e;
    e.tag = tag;
    e.a = a;
    return e;
}

// The answer of a replayed call, or false once the replay has stopped.
bool replayed(const RecEvent& asked, RecEvent& answer) { return replay_take(asked, answer); }

void record(uint8_t tag, int32_t a, int32_t b) {
    RecEvent e = question(tag, a);
    e.b = b;
    rec_write(e);
}

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive every later call.
void use_platform_driver(const PlatformDriver* driver) { side = driver; }

void raise_close_request() { close_requested = 1; }

bool close_request_raised() { return close_requested != 0; }

// 0 marks no press taken, as a held key's id is not 0. A new script needs this: the virtual side
// numbers presses by script step, so a key held from step 0 has id 2 in each script and would look
// already taken.
void forget_taken_presses() { std::memset(taken_press, 0, sizeof taken_press); }

void drop_waiting_presses() {
    for (int k = 1; k < KEY_MAX; ++k) taken_press[k] = side->press_count(k);
}

// Callbacks run here, inside the waiting call. That call writes its event only after the side
// returns, so firings counted here are in time to go with it.
void deliver_timer(int index, uint32_t count) {
    if (index < 0 || index >= timer_count || !timer_callbacks[index]) return;
    for (uint32_t i = 0; i < count; ++i) timer_callbacks[index]();
    if (rec_on) rec_count_firings(index, count);
}

bool i_can_ask() { return replay_on ? replay_can_ask() : side->can_ask; }

int i_start_choices(bool title) {
    if (replay_on) {
        // A recording without the answer (the runner's, an older game's)
        // started as the runner does.
        RecEvent answer;
        if (replay_next_tag() != RecStart) return StartDebugKeys;
        return replayed(question(RecStart), answer) ? answer.b : StartDebugKeys;
    }
    const char* v = std::getenv("ENGINE_DEBUG");
    bool debug = !side->can_ask || (v && std::strcmp(v, "1") == 0);
    int choices = (debug ? StartDebugKeys : 0) | (title ? StartTitle : 0);
    if (rec_on && choices != StartDebugKeys) record(RecStart, 0, choices);
    return choices;
}

void i_set_window_title(const char* title) {
    if (side->can_ask) set_window_title(title);
}

int i_open_display(int depth, int windowed, int w, int h) {
    RecEvent asked = question(RecOpen, depth);
    // Width in the low 16 bits, height in the high 16: 640 x 480 gives 480 * 65536 + 640 =
    // 31457920.
    asked.n = uint32_t(w & 0xFFFF) | uint32_t(h & 0xFFFF) << 16;
    asked.m = windowed ? 1 : 0;
    if (replay_on) {
        RecEvent answer;
        // A recorded failure is repeated without touching the side. A recorded success, or a
        // stopped replay, still opens a display, because the game goes on to draw on the present
        // target.
        if (replayed(asked, answer) && !answer.b) return 0;
        return side->open_display(depth, windowed, w, h);
    }
    int opened = side->open_display(depth, windowed, w, h);
    asked.b = opened ? 1 : 0;
    if (rec_on) rec_write(asked);
    return opened;
}

int i_open_safe_display() {
    if (replay_on) {
        RecEvent answer;
        if (replayed(question(RecSafe), answer) && !answer.b) return 0;
        return side->open_safe_display();
    }
    int opened = side->open_safe_display();
    if (rec_on) record(RecSafe, 0, opened ? 1 : 0);
    return opened;
}

BITMAP* i_present_target() { return side->present_target(); }

void i_show_frame(int grain) { side->show_frame(grain); }

bool i_present_target_kept() { return side->present_target_kept(); }

void i_close() { side->close(); }

void i_request_close() { side->close_button(); }

bool i_take_close_request() {
    if (replay_on) {
        RecEvent answer;
        return replayed(question(RecClose), answer) && answer.b;
    }
    Call call;
    bool taken = close_requested != 0;
    // Lowered only when the read above saw it raised: a click landing just after a read of 0 stays
    // up for the next call. Several clicks before one read count as one request.
    if (taken) close_requested = 0;
    if (call.recorded()) record(RecClose, 0, taken);
    return taken;
}

int i_key_held(int scancode) {
    // Rejected before any event is written or taken, so a bad scancode leaves recording and replay
    // in step, and the side may index its key tables unchecked.
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) {
        RecEvent answer;
        if (!replayed(question(RecKey, scancode), answer)) return scancode == KEY_ESC ? -1 : 0;
        return answer.b ? -1 : 0;
    }
    Call call;
    // A close request ends the game the way Escape does.
    bool down = (scancode == KEY_ESC && close_requested) || side->key_down(scancode);
    if (call.recorded()) record(RecKey, scancode, down);
    return down ? -1 : 0;
}

uint32_t i_key_press_id(int scancode) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) {
        RecEvent answer;
        if (!replayed(question(RecPressId, scancode), answer)) return scancode == KEY_ESC ? 1 : 0;
        return answer.n;
    }
    Call call;
    uint32_t id = 0;
    if (i_key_held(scancode)) {
        // Never 0 while held, even when the count has wrapped to it.
        id = side->press_count(scancode);
        if (!id) id = 1;
    }
    if (call.recorded()) {
        RecEvent e = question(RecPressId, scancode);
        e.n = id;
        rec_write(e);
    }
    return id;
}

namespace {

// The recorded form of the key calls that answer yes or no: the answer and
// the press id looked at (0: the key is up, so a press it answered to was a
// tap).
void record_key_answer(uint8_t tag, int scancode, bool answer, uint32_t id) {
    RecEvent e = question(tag, scancode);
    e.b = answer;
    e.n = id;
    rec_write(e);
}

bool replayed_key_answer(uint8_t tag, int scancode) {
    RecEvent answer;
    return replayed(question(tag, scancode), answer) && answer.b;
}

bool take_press(int scancode) {
    if (!press_waiting(scancode)) return false;
    ++taken_press[scancode];
    return true;
}

}  // namespace

int i_key_pressed(int scancode) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) return replayed_key_answer(RecPressed, scancode) ? -1 : 0;
    Call call;
    bool taken = take_press(scancode);
    uint32_t id = i_key_press_id(scancode);
    if (call.recorded()) record_key_answer(RecPressed, scancode, taken, id);
    return taken ? -1 : 0;
}

int i_key_waiting(int scancode) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) return replayed_key_answer(RecWaiting, scancode) ? -1 : 0;
    Call call;
    bool waiting = press_waiting(scancode);
    if (call.recorded()) record_key_answer(RecWaiting, scancode, waiting, 0);
    return waiting ? -1 : 0;
}

int i_key_down(int scancode) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) {
        RecEvent answer;
        // After the recording, as after a timeline: Escape held.
        if (!replayed(question(RecDown, scancode), answer)) return scancode == KEY_ESC ? -1 : 0;
        return answer.b ? -1 : 0;
    }
    Call call;
    bool taken = take_press(scancode);
    uint32_t id = i_key_press_id(scancode);
    bool down = taken || id != 0;
    if (call.recorded()) record_key_answer(RecDown, scancode, down, id);
    return down ? -1 : 0;
}

int i_key_repeats(int scancode, int delay_ms) {
    if (scancode <= 0 || scancode >= KEY_MAX) return 0;
    if (replay_on) return replayed_key_answer(RecRepeats, scancode) ? -1 : 0;
    Call call;
    bool on = take_press(scancode);
    uint32_t id = i_key_press_id(scancode);
    if (!on && id) on = side->held_for(scancode) >= pause_to_timer(delay_ms < 0 ? 0 : delay_ms);
    if (call.recorded()) record_key_answer(RecRepeats, scancode, on, id);
    return on ? -1 : 0;
}

bool i_timeline_over() { return replay_on ? replay_stopped() || replay_next_tag() == RecEnd : side->timeline_over(); }

void i_install_timer(void (*callback)(), int64_t period, TimerWake wake) {
    if (timer_count == REC_TIMERS) {
        std::fprintf(stderr, "engine: more than %d timers: one is left out\n", REC_TIMERS);
        return;
    }
    const int index = timer_count++;
    // Filled during a replay too, since recorded firings reach the callback by this index. Timers
    // must therefore be installed in the same order as when recording.
    timer_callbacks[index] = callback;
    RecEvent asked = question(RecTimer);
    asked.n = (uint32_t)period;
    asked.m = wake == WakesLoop ? 1 : 0;
    if (replay_on) {
        // Replayed firings come from the recording, not from a clock.
        RecEvent answer;
        replayed(asked, answer);
        return;
    }
    if (rec_on) rec_write(asked);
    side->install_timer(index, period, wake);
}

void i_remove_timers() {
    // The side stops first, so that no old timer is still running under an index that the next
    // install hands out again.
    side->remove_timers();
    timer_count = 0;
}

void i_pause(int ms) {
    RecEvent asked = question(RecPause, ms < 0 ? 0 : ms);
    RecEvent answer;
    if (replay_on) {
        // The answer itself is unused: taking it delivers the recorded firings, and no time is
        // spent waiting.
        replayed(asked, answer);
        return;
    }
    Call call;
    side->pause(ms);
    // Written after the pause, so that the event carries the firings delivered during it.
    if (call.recorded()) rec_write(asked);
}

void i_idle() {
    RecEvent asked = question(RecIdle);
    RecEvent answer;
    if (replay_on) {
        replayed(asked, answer);
        return;
    }
    Call call;
    side->idle();
    if (call.recorded()) rec_write(asked);
}

int i_wait_key(int scancode) {
    RecEvent asked = question(RecWaitKey, scancode);
    if (replay_on) {
        RecEvent answer;
        return replayed(asked, answer) && answer.b ? -1 : 0;
    }
    Call call;
    int came = side->wait_key(scancode);
    asked.b = came ? 1 : 0;
    // The press that came: still held, or a tap (0).
    if (came) asked.n = i_key_press_id(scancode);
    if (call.recorded()) rec_write(asked);
    return came;
}

int64_t i_virtual_time() { return side->virtual_time(); }

// Has no Call of its own: with one, i_alert_box would be a nested call and the button would go
// unrecorded.
int i_alert(const char* l1, const char* l2, const char* l3, const char* b1) {
    std::fprintf(stderr, "engine: %s %s %s\n", l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : "");
    return i_alert_box(l1, l2, l3, b1);
}

int i_alert_box(const char* l1, const char* l2, const char* l3, const char* b1) {
    RecEvent asked = question(RecAlert);
    if (replay_on) {
        RecEvent answer;
        std::fprintf(stderr, "engine: alert box [%s|%s|%s|%s]\n", l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : "",
                     b1 ? b1 : "");
        // A stopped replay answers 1, as the virtual side's box does.
        return replayed(asked, answer) ? answer.b : 1;
    }
    Call call;
    int button = side->alert_box(l1, l2, l3, b1);
    asked.b = button;
    if (call.recorded()) rec_write(asked);
    return button;
}

// The replay's report runs before the streams are flushed, so that anything it prints goes out as
// well.
[[noreturn]] void i_exit(int status) {
    rec_flush();
    replay_exiting(status);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void i_install_sound() { side->install_sound(); }

void i_play_music(MIDI* midi, int loop) { side->play_music(midi, loop); }

void i_stop_music() { side->stop_music(); }

int i_run_dialog(DialogItem* items, int count, int focus) {
    RecEvent asked = question(RecDialog);
    // The number of items is part of the question; a count of zero or less gives an empty list.
    asked.items.resize(count > 0 ? (size_t)count : 0);
    if (replay_on) {
        RecEvent answer;
        if (!replayed(asked, answer)) return -1;
        for (int i = 0; i < count; ++i) {
            // Only these two fields are recorded and restored; the rest of each item stays as the
            // caller set it.
            items[i].d1 = answer.items[(size_t)i].d1;
            items[i].selected = answer.items[(size_t)i].selected;
        }
        return answer.b;
    }
    Call call;
    int closed_by = side->run_dialog(items, count, focus);
    if (call.recorded()) {
        asked.b = closed_by;
        for (int i = 0; i < count && i < REC_DIALOG_ITEMS; ++i) asked.items[(size_t)i] = {items[i].d1, items[i].selected};
        if (count > REC_DIALOG_ITEMS) asked.items.resize(REC_DIALOG_ITEMS);
        rec_write(asked);
    }
    return closed_by;
}

ShotOutcome i_save_screenshot(const char* title, const char* ext, BITMAP* picture, std::string& path,
                              std::string& why) {
    path.clear();
    RecEvent asked = question(RecFile);
    if (replay_on) {
        RecEvent answer;
        if (!replayed(asked, answer) || !answer.b) return ShotCancelled;
        path = answer.text;
        // The name typed is kept, but written only into the folder the
        // replay was given, never where the recording points.
        std::string where = replay_screenshot_path(answer.text);
        std::string unused;
        if (!where.empty() && where.size() < (size_t)PATH_BUFFER_SIZE && !write_picture_file(where.c_str(), picture, unused))
            std::fprintf(stderr, "engine: the replay cannot write the screenshot %s: %s\n", where.c_str(), unused.c_str());
        if (answer.b != REC_SHOT_FAILED) return ShotWritten;
        why = "the play could not write it";
        return ShotFailed;
    }
    Call call;
    // The selector opens in the player's folder when the game has one.
    char name[PATH_BUFFER_SIZE] = "";
    const std::string& start = screenshot_folder();
    if (start.size() < sizeof name) std::memcpy(name, start.c_str(), start.size() + 1);
    ShotOutcome outcome = ShotCancelled;
    if (side->file_select(title, name, ext, PATH_BUFFER_SIZE)) {
        name[PATH_BUFFER_SIZE - 1] = '\0';
        path = name;
        outcome = write_picture_file(name, picture, why) ? ShotWritten : ShotFailed;
    }
    if (call.recorded()) {
        asked.b = outcome == ShotCancelled ? 0 : outcome == ShotWritten ? 1 : REC_SHOT_FAILED;
        asked.text = path;
        if (asked.text.size() >= REC_TEXT_LIMIT) asked.text.resize(REC_TEXT_LIMIT - 1);
        rec_write(asked);
    }
    return outcome;
}

// The checksum is computed only while recording or while a replay still runs, so an ordinary play
// does not pay for it. Recording stores it with the pass number; a replay hands over the same
// pair.
void i_pass_done(long pass) {
    if (rec_on) {
        RecEvent e = question(RecPass);
        e.n = (uint32_t)pass;
        e.m = state_checksum();
        rec_write(e);
    } else if (replay_on && !replay_stopped()) {
        replay_pass(pass, state_checksum());
    }
}

bool i_watch_folders(const std::vector<std::string>& folders, std::string& err) {
    return side->watch_folders(folders, err);
}

std::vector<std::string> i_changed_files() {
    std::vector<std::string> raw, once;
    side->changed_files(raw);
    // An editor's save can write a file twice: one reload is enough.
    for (const std::string& f : raw)
        if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(f);
    return once;
}
