// The virtual side of the platform seam, for tests and the headless runner:
// a clock that jumps from one timer firing to the next, keys that follow a
// timeline of steps, a memory bitmap as the screen, and boxes nobody sees.
#include <allegro.h>

#include "platform/i_system.h"
#include "platform/i_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool virtual_ready = false;

struct VirtualTimer {
    int index;        // the seam's, for deliver_timer
    int64_t period;
    int64_t next;     // virtual time of the next firing
};

std::vector<VirtualTimer> vtimers;
int64_t vtime = 0;
std::vector<ScriptStep> script;
std::vector<long> script_ends;          // step i covers [ends[i-1], ends[i])
long script_length = 1;                 // in game-tick periods
// For each key a script presses, the presses made by the end of each step
// (empty for a key it never presses).
std::vector<uint32_t> step_presses[KEY_MAX];
bool forced[KEY_MAX];
uint32_t forced_presses[KEY_MAX];        // a forced key's presses
int64_t forced_since[KEY_MAX];           // when it was forced down
BITMAP* virtual_screen = nullptr;

const int64_t STEP_PERIOD = bps_to_timer(15);

// Index of the script step time for virtual time t.
long step_time(int64_t t) {
    if (t < STEP_PERIOD) return 0;
    return (long)((t - STEP_PERIOD) / STEP_PERIOD);
}

const ScriptStep* step_at(int64_t t) {
    long s = step_time(t);
    auto it = std::upper_bound(script_ends.begin(), script_ends.end(), s);
    if (it == script_ends.end()) return nullptr;
    return &script[(size_t)(it - script_ends.begin())];
}

// Moves the clock to `target`, firing every timer that falls due on the way
// in time order (installation order breaks ties).
void advance_to(int64_t target) {
    for (;;) {
        VirtualTimer* due = nullptr;
        for (VirtualTimer& t : vtimers)
            if (t.next <= target && (!due || t.next < due->next)) due = &t;
        if (!due) break;
        vtime = due->next;
        due->next += due->period;
        deliver_timer(due->index, 1);
    }
    if (target > vtime) vtime = target;
}

// Start of the run of script steps, ending with step i, that all satisfy
// `holds` (steps that cover no time do not break a run).
template <typename Holds>
size_t run_start(size_t i, Holds holds) {
    while (i > 0 && (script[i - 1].count == 0 || holds(script[i - 1]))) --i;
    return i;
}

// Virtual time at which script step i begins.
int64_t step_begin(size_t i) {
    long s = i == 0 ? 0 : script_ends[i - 1];
    return s == 0 ? 0 : STEP_PERIOD * (s + 1);
}

size_t step_index(const ScriptStep* st) { return (size_t)(st - script.data()); }

unsigned virtual_pad_keys(const ScriptStep* st) {
    int64_t start_for = 0;
    if (st->pad.start) {
        size_t first = run_start(step_index(st), [](const ScriptStep& s) { return s.pad.start; });
        start_for = vtime - step_begin(first);
    }
    return map_pad(st->pad, start_for);
}

// A step holds a key for a whole step, except Escape from Start, which
// comes a second into the hold and is not a press anyone takes.
bool step_holds(const ScriptStep& st, int scancode) {
    for (int k : st.keys)
        if (k == scancode) return true;
    return scancode != KEY_ESC && pad_keys_hold(map_pad(st.pad, 0), scancode);
}

}  // namespace

// What the virtual side does for each public call (the names say which).
namespace virtual_side {

bool timeline_over() { return step_time(vtime) >= script_length; }

int open_display(int depth, int, int w, int h) {
    set_color_depth(depth);
    if (virtual_screen) destroy_bitmap(virtual_screen);
    virtual_screen = create_bitmap_ex(depth, w, h);
    if (!virtual_screen) return 0;
    clear_bitmap(virtual_screen);
    screen = virtual_screen;
    return -1;
}

int open_safe_display() { return open_display(get_color_depth(), 0, 640, 480); }

BITMAP* present_target() { return virtual_screen; }

void show_frame(int) {}

bool present_target_kept() { return false; }

void close() {
    vtimers.clear();
    if (virtual_screen) {
        if (screen == virtual_screen) screen = nullptr;
        destroy_bitmap(virtual_screen);
        virtual_screen = nullptr;
    }
}

bool key_down(int scancode) {
    if (forced[scancode]) return true;
    if (timeline_over()) return scancode == KEY_ESC;
    const ScriptStep* st = step_at(vtime);
    if (!st) return false;
    for (int k : st->keys)
        if (k == scancode) return true;
    return pad_keys_hold(virtual_pad_keys(st), scancode);
}

uint32_t press_count(int scancode) {
    uint32_t n = forced_presses[scancode];
    const std::vector<uint32_t>& by_step = step_presses[scancode];
    const ScriptStep* st = step_at(vtime);
    if (st) return by_step.empty() ? n : n + by_step[step_index(st)];
    if (!by_step.empty()) n += by_step.back();
    // Escape after the timeline: one more press, held on.
    return scancode == KEY_ESC && timeline_over() ? n + 1 : n;
}

int64_t held_for(int scancode) {
    if (forced[scancode]) return vtime - forced_since[scancode];
    const ScriptStep* st = step_at(vtime);
    if (!st) return 0;
    size_t first = run_start(step_index(st),
                             [scancode](const ScriptStep& s) { return step_holds(s, scancode); });
    return vtime - step_begin(first);
}

void install_timer(int index, int64_t period, TimerWake) {
    vtimers.push_back({index, period, vtime + period});
}

void remove_timers() { vtimers.clear(); }

void pause(int ms) { advance_to(vtime + pause_to_timer(ms)); }

void idle() {
    int64_t next = -1;
    for (const VirtualTimer& t : vtimers)
        if (next < 0 || t.next < next) next = t.next;
    advance_to(next < 0 ? vtime + msec_to_timer(1) : next);
}

int wait_key(int scancode) {
    // A close request cuts the wait short; it stays raised, so the game
    // ends as soon as the pass is over.
    for (;;) {
        if (close_request_raised()) return 0;
        if (i_key_pressed(scancode)) return -1;
        if (timeline_over()) return 0;
        // Keys change only at step boundaries: jump to the next one.
        advance_to(STEP_PERIOD * (step_time(vtime) + 2));
    }
}

int64_t virtual_time() { return vtime; }

int alert_box(const char* l1, const char* l2, const char* l3, const char* b1) {
    // No box to show: its lines go to stderr as they would stand in it.
    std::fprintf(stderr, "engine: alert box [%s|%s|%s|%s]\n", l1 ? l1 : "", l2 ? l2 : "",
                 l3 ? l3 : "", b1 ? b1 : "");
    return 1;
}

void no_sound() {}
void no_music(MIDI*, int) {}

// Nobody answers: the dialog stays until the close button or the end of
// the timeline, and every answer keeps the value it came with.
int run_dialog(DialogItem*, int, int) {
    for (;;) {
        if (i_take_close_request() || timeline_over()) break;
        pause(1);
    }
    return -1;
}

std::string file_answer;

// As a person typing the answer into a selector opened at `path`: a
// relative name lands in that folder.
int file_select(const char*, char* path, const char*, int size) {
    if (file_answer.empty()) return 0;
    std::string chosen = file_answer[0] == '/' ? file_answer : std::string(path) + file_answer;
    if (chosen.size() >= (size_t)size) return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return 1;
}

// Only what a test reports changes.
std::vector<std::string> poked_files;

bool watch_folders(const std::vector<std::string>&, std::string&) { return true; }

void changed_files(std::vector<std::string>& out) {
    out.insert(out.end(), poked_files.begin(), poked_files.end());
    poked_files.clear();
}

}  // namespace virtual_side

void i_poke_changed_file(const std::string& path) { virtual_side::poked_files.push_back(path); }

const PlatformDriver virtual_driver = {
    false,
    virtual_side::open_display,
    virtual_side::open_safe_display,
    virtual_side::present_target,
    virtual_side::show_frame,
    virtual_side::present_target_kept,
    virtual_side::close,
    raise_close_request,
    virtual_side::key_down,
    virtual_side::press_count,
    virtual_side::held_for,
    virtual_side::timeline_over,
    virtual_side::install_timer,
    virtual_side::remove_timers,
    virtual_side::pause,
    virtual_side::idle,
    virtual_side::wait_key,
    virtual_side::virtual_time,
    virtual_side::alert_box,
    virtual_side::no_sound,
    virtual_side::no_music,
    virtual_side::no_sound,
    virtual_side::run_dialog,
    virtual_side::file_select,
    virtual_side::watch_folders,
    virtual_side::changed_files,
};

void i_init_virtual() {
    use_platform_driver(&virtual_driver);
    if (!virtual_ready) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        virtual_ready = true;
    }
    // The pixel layout an X11 display gives, so that a headless picture
    // equals the real one bit for bit.
    _rgb_r_shift_15 = 10; _rgb_g_shift_15 = 5; _rgb_b_shift_15 = 0;
    _rgb_r_shift_16 = 11; _rgb_g_shift_16 = 5; _rgb_b_shift_16 = 0;
    _rgb_r_shift_24 = 16; _rgb_g_shift_24 = 8; _rgb_b_shift_24 = 0;
    _rgb_r_shift_32 = 16; _rgb_g_shift_32 = 8; _rgb_b_shift_32 = 0;
    i_reset_virtual();
}

void i_set_file_select_answer(const std::string& name) { virtual_side::file_answer = name; }

void i_reset_virtual() {
    virtual_side::file_answer.clear();
    virtual_side::poked_files.clear();
    vtimers.clear();
    vtime = 0;
    script.clear();
    script_ends.clear();
    script_length = 1;
    std::memset(forced, 0, sizeof forced);
    i_take_close_request();
    std::memset(forced_presses, 0, sizeof forced_presses);
    for (std::vector<uint32_t>& p : step_presses) p.clear();
    forget_taken_presses();
}

void i_set_script(const std::vector<ScriptStep>& steps) {
    script = steps;
    forget_taken_presses();
    script_ends.clear();
    script_length = 0;
    for (const ScriptStep& st : script) {
        script_length += st.count;
        script_ends.push_back(script_length);
    }
    // A hold is one press where it starts (steps that cover no time neither
    // start nor break one); each tap is one more.
    for (int k = 1; k < KEY_MAX; ++k) {
        std::vector<uint32_t>& by_step = step_presses[k];
        by_step.clear();
        uint32_t n = 0;
        bool was_held = false, used = false;
        int64_t start_for = 0;   // how long the pad's Start has been down
        for (const ScriptStep& st : script) {
            for (int t : st.taps)
                if (t == k) ++n;
            if (st.count > 0) {
                bool held = step_holds(st, k);
                if (held && !was_held) ++n;
                was_held = held;
                if (k == KEY_ENTER && !st.pad.start && pad_start_taps_enter(start_for)) ++n;
                start_for = st.pad.start ? start_for + STEP_PERIOD * st.count : 0;
            }
            used = used || n > 0;
            by_step.push_back(n);
        }
        if (!used) by_step.clear();
    }
}

long i_timeline_tick() { return step_time(vtime); }

void i_force_key(int scancode, bool held) {
    if (scancode <= 0 || scancode >= KEY_MAX) return;
    if (held && !forced[scancode]) {
        forced_presses[scancode]++;
        forced_since[scancode] = vtime;
    }
    forced[scancode] = held;
}
