// The real side of the platform seam: Allegro's keyboard, joystick, screen,
// sound, alert boxes, dialogs and file selector. The game's timers are
// counted on the monotonic clock by a thread of ours that sleeps until the
// next firing is due; their callbacks run on the main thread, which sleeps
// on a semaphore that this thread and the library's key events post.
#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include "platform/i_system.h"
#include "platform/i_driver.h"
#include "platform/display_layout.h"
#include "platform/sound_setup.h"
#include "base/recording.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <unistd.h>

// Exported by the library's X driver, but in no header: sends what was
// drawn on the screen and waits until the X server has it.
extern "C" void _xwin_flush_buffers(void);

namespace {

// The window's close button. A modal box of the library (alert, file
// selector) takes a click as its Escape key, so the click ends that box
// and nothing else; anywhere else it is the close request.
void wake_input();
volatile int library_box_open = 0;
void on_close_button() {
    if (library_box_open) simulate_keypress(KEY_ESC << 8 | 27);
    else raise_close_request();
    wake_input();
}

struct PauseRoom;
void catch_up_on_wakes(PauseRoom* room = nullptr);

// A colour of depth `from` as the same colour in depth `to`.
int on_screen(int colour, int from, int to) {
    return makecol_depth(to, getr_depth(from, colour), getg_depth(from, colour), getb_depth(from, colour));
}
int game_colour_depth();

// Runs a modal box of the library with the close button as its Escape. The
// box is a wait like a pause: the firings that came while it was open are
// delivered before it returns, so the pass that opened it clears the game
// tick they raised, and the loop goes on at its own pace. Left for the
// loop's next sleep, they would all come at once and run a pass at once.
// The box draws on the screen, which may have another depth than the
// game's: while it is open, the library's colours are the screen's.
template <class Box>
int run_library_box(Box box) {
    clear_keybuf();
    library_box_open = 1;
    const int game = game_colour_depth(), shown_in = screen ? bitmap_color_depth(screen) : game;
    const int fg = gui_fg_color, mg = gui_mg_color, bg = gui_bg_color;
    if (shown_in != game) {
        set_color_depth(shown_in);
        gui_fg_color = on_screen(fg, game, shown_in);
        gui_mg_color = on_screen(mg, game, shown_in);
        gui_bg_color = on_screen(bg, game, shown_in);
    }
    int result = box();
    set_color_depth(game);
    gui_fg_color = fg;
    gui_mg_color = mg;
    gui_bg_color = bg;
    library_box_open = 0;
    clear_keybuf();
    drop_waiting_presses();
    catch_up_on_wakes();
    return result;
}

// --- key state -----------------------------------------------------------
// The keyboard's presses are counted by its events, on the library's input
// thread, so that a tap shorter than the time between two looks still
// counts; the main thread only reads the counts. The pad sends no events:
// it is sampled where the game looks and every 10 ms of a pause or a wait.
std::atomic<uint32_t> kb_presses[KEY_MAX];
std::atomic<int64_t> kb_down_since[KEY_MAX];   // real_clock at the press
std::atomic<bool> kb_down[KEY_MAX];            // as the events say
bool real_down[KEY_MAX];
bool pad_down[KEY_MAX];
uint32_t pad_presses[KEY_MAX];
int64_t pad_down_since[KEY_MAX];
bool pad_installed = false;
PadState real_pad;
int64_t real_start_since = -1;          // when Start went down, timer units
unsigned real_pad_keys = 0;

int64_t real_clock() {
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    return (int64_t)us * TIMER_UNITS_PER_SECOND / 1000000;
}

// The stick a d-pad reports as: most pads give it as the last pair of
// axes, after the analogue sticks and triggers.
int dpad_stick(const JOYSTICK_INFO& j) {
    if (j.num_sticks < 2) return -1;
    for (int s = j.num_sticks - 1; s > 0; --s)
        if (j.stick[s].num_axis == 2) return s;
    return -1;
}

// Start is the eighth button on the common layout (after four face
// buttons, two shoulders and Back); smaller pads have it fifth.
int start_button(const JOYSTICK_INFO& j) {
    if (j.num_buttons >= 8) return 7;
    if (j.num_buttons >= 5) return 4;
    return -1;
}

void read_real_pad() {
    if (!pad_installed || num_joysticks < 1) return;
    poll_joystick();
    const JOYSTICK_INFO& j = joy[0];
    PadState p;
    p.present = true;
    if (j.num_sticks > 0 && j.stick[0].num_axis >= 2) {
        p.stick_x = j.stick[0].axis[0].pos;
        p.stick_y = j.stick[0].axis[1].pos;
    }
    int d = dpad_stick(j);
    if (d > 0) {
        p.left = j.stick[d].axis[0].d1;
        p.right = j.stick[d].axis[0].d2;
        p.up = j.stick[d].axis[1].d1;
        p.down = j.stick[d].axis[1].d2;
    }
    for (int b = 0; b < PAD_BUTTONS && b < j.num_buttons; ++b) p.button[b] = j.button[b].b;
    int st = start_button(j);
    p.start = st >= 0 && j.button[st].b;
    int64_t now = real_clock();
    if (!p.start) {
        if (real_start_since >= 0 && pad_start_taps_enter(now - real_start_since)) ++pad_presses[KEY_ENTER];
        real_start_since = -1;
    } else if (real_start_since < 0) {
        real_start_since = now;
    }
    real_pad = p;
    real_pad_keys = map_pad(p, p.start ? now - real_start_since : 0);
}

void sample_real_keys() {
    read_real_pad();
    int64_t now = -1;
    for (int k = 1; k < KEY_MAX; ++k) {
        bool pad = real_pad_keys && pad_keys_hold(real_pad_keys, k);
        if (pad && !pad_down[k]) {
            ++pad_presses[k];
            if (now < 0) now = real_clock();
            pad_down_since[k] = now;
        }
        pad_down[k] = pad;
        real_down[k] = key[k] || pad;
    }
}

// --- sleeping on the real side -------------------------------------------
// The main loop sleeps until something can have changed: a timer fired, a
// key went down or up, or the close button was pressed. Those all run on
// the library's own threads and only post a semaphore (lock-free and safe
// anywhere); nothing there takes a lock or calls into the game.
sem_t loop_wake;    // every timer, key event and the close button
sem_t input_wake;   // key events and the close button: modal key waits
bool wakes_ready = false;

void wake_loop() {
    if (wakes_ready) sem_post(&loop_wake);
}

void wake_input() {
    if (!wakes_ready) return;
    sem_post(&input_wake);
    sem_post(&loop_wake);
}

// Runs on the library's input thread, for every key going down or up. A
// key held down repeats its down events without an up between: those are
// not new presses.
void on_key_event(int code) {
    const int k = code & 0x7F;
    if (k > 0 && k < KEY_MAX) {
        if (code & 0x80) {
            kb_down[k].store(false, std::memory_order_relaxed);
        } else if (!kb_down[k].exchange(true, std::memory_order_relaxed)) {
            kb_down_since[k].store(real_clock(), std::memory_order_relaxed);
            kb_presses[k].fetch_add(1, std::memory_order_release);
        }
    }
    wake_input();
}

// Real timers only count their firings and, for a WakesLoop timer, wake
// the loop. The main thread hands the counted firings to the game's
// callbacks where it waits (deliver_real_timers), so the game sees a flag
// rise only at a point of its own thread that a recording can name, and a
// recorded play runs as an unrecorded one.
// A WakesLoop timer (the game and gauge ticks) is counted by a thread of
// ours that sleeps until the next one is due; the library's timer thread
// would also wake every 27.5 ms whether a timer is due or not. A timer that
// wakes nobody is read only by the game's own thread, so it needs no thread
// at all: its firings are counted from the clock when the main thread
// delivers (the same count at the same points).
struct RealTimer {
    std::atomic<uint32_t> pending{0};   // a WakesLoop timer's firings not yet delivered
    int index = 0;
    bool wakes = false;
    int64_t period = 0;     // timer units
    int64_t next_due = 0;   // when it fires next, on real_clock
    uint32_t held_over = 0; // firings a pause could not take, for the next wait
};
std::array<RealTimer, REC_TIMERS> real_timers;
size_t real_timer_count = 0;   // written by the main thread, under tick_lock

// The tick thread's lock and signal: installing or removing a timer wakes
// it to look again. Made once and never freed: the thread runs until the
// process ends, whichever way it ends.
struct TickThread {
    std::mutex lock;
    std::condition_variable changed;
};
TickThread* ticks = nullptr;

// The firings of `t` due by `now`, moving its next one past `now`.
uint32_t take_due(RealTimer& t, int64_t now) {
    if (now < t.next_due) return 0;
    const int64_t k = (now - t.next_due) / t.period + 1;
    t.next_due += k * t.period;
    return (uint32_t)k;
}

// Counts the WakesLoop timers due by `now` and returns when the next is due
// (INT64_MAX for none). Called with the lock held.
int64_t count_due_ticks(int64_t now, bool& fired) {
    int64_t next = INT64_MAX;
    for (size_t i = 0; i < real_timer_count; ++i) {
        RealTimer& t = real_timers[i];
        if (!t.wakes) continue;
        if (const uint32_t k = take_due(t, now)) {
            t.pending.fetch_add(k, std::memory_order_release);
            fired = true;
        }
        if (t.next_due < next) next = t.next_due;
    }
    return next;
}

void run_tick_thread() {
    std::unique_lock<std::mutex> held(ticks->lock);
    for (;;) {
        bool fired = false;
        const int64_t next = count_due_ticks(real_clock(), fired);
        if (fired) wake_loop();
        if (next == INT64_MAX) {
            ticks->changed.wait(held);
            continue;
        }
        // Rounded up to the microsecond at which real_clock reaches `next`.
        const int64_t us = (next * 1000000 + TIMER_UNITS_PER_SECOND - 1) / TIMER_UNITS_PER_SECOND;
        ticks->changed.wait_until(held, std::chrono::steady_clock::time_point(std::chrono::microseconds(us)));
    }
}

// False when the thread cannot be made.
bool start_tick_thread() {
    if (ticks) return true;
    try {
        ticks = new TickThread;
        std::thread thread(run_tick_thread);
        pthread_setname_np(thread.native_handle(), "engine-ticks");
        thread.detach();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// What a pause may still deliver of each timer (real_timers' order): no
// more than its length allows (rec_pause_firings_limit), which is what a
// recording of it may hold. The rest, the firings of a pass that ran long
// before it, is held over to the next wait.
struct PauseRoom {
    uint32_t left[REC_TIMERS];
};

void deliver_real_timers(PauseRoom* room = nullptr) {
    int64_t now = -1;
    for (size_t i = 0; i < real_timer_count; ++i) {
        RealTimer& t = real_timers[i];
        uint32_t n = 0;
        if (t.wakes) {
            n = t.pending.exchange(0, std::memory_order_acquire);
        } else {
            if (now < 0) now = real_clock();
            n = take_due(t, now);
        }
        n = n > UINT32_MAX - t.held_over ? UINT32_MAX : n + t.held_over;
        t.held_over = 0;
        if (room) {
            if (n > room->left[i]) {
                t.held_over = n - room->left[i];
                n = room->left[i];
            }
            room->left[i] -= n;
        }
        if (n) deliver_timer(t.index, n);
    }
}

// For the waits that do not sleep on the loop's semaphore: what the posts
// so far announced is delivered here, so they are dropped (else the loop
// would wake once for each post of a long text page after it). A post
// after the drop is for a firing still to be delivered, and stays.
void catch_up_on_wakes(PauseRoom* room) {
    while (sem_trywait(&loop_wake) == 0) {
    }
    deliver_real_timers(room);
}

// A safety net only: every wake comes from a post, but a loop that somehow
// missed one still looks at its keys and flags four times a second.
constexpr long LONGEST_SLEEP_NS = 250000000;
// How often a modal wait looks at a gamepad, which posts no wake.
constexpr long PAD_POLL_NS = 20000000;

// Sleeps `ms` milliseconds; signals do not end it early.
void sleep_ms(int ms) {
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Waits for one post on `s` (or the safety net). Signals do not end it early.
void sleep_on(sem_t* s, long longest_ns = LONGEST_SLEEP_NS) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += longest_ns;
    if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        until.tv_sec += 1;
    }
    while (sem_clockwait(s, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
}

// Threads inherit their creator's name and timer slack. Whatever thread
// the library starts inside this scope is called `name` (so that ps, top
// and the CPU check can tell them apart) and gets `slack_ns` (0 keeps the
// default); the main thread has its own back afterwards.
struct ChildThreadScope {
    char saved_name[16] = {};
    long saved_slack = 0;
    ChildThreadScope(const char* name, unsigned long slack_ns) {
        prctl(PR_GET_NAME, saved_name, 0, 0, 0);
        prctl(PR_SET_NAME, name, 0, 0, 0);
        if (slack_ns) {
            saved_slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
            prctl(PR_SET_TIMERSLACK, slack_ns, 0, 0, 0);
        }
    }
    ~ChildThreadScope() {
        prctl(PR_SET_NAME, saved_name, 0, 0, 0);
        if (saved_slack > 0) prctl(PR_SET_TIMERSLACK, (unsigned long)saved_slack, 0, 0, 0);
    }
    ChildThreadScope(const ChildThreadScope&) = delete;
    ChildThreadScope& operator=(const ChildThreadScope&) = delete;
};

// The library's background thread (window events, keys, the close button
// and the digital sound driver) does its work every 10 ms, but wakes every
// millisecond to see whether the 10 ms are up. A timer slack lets the
// kernel run those empty wakes together. It is born with 10 ms, which
// keeps the pace of its work: keys arrive as fast as without it (the setup
// dialog closed with Escape, the game must not see the same Escape still
// held), and a digital sound driver refills its 23 ms periods in time.
// Once the game runs without a sound driver to feed, 50 ms: a key or the
// close button still reaches the game within one pass of 66.7 ms (a press
// is late by at most one pass), and the thread wakes 40 times a second
// instead of 70.
constexpr unsigned long BACKGROUND_SLACK_NS = 10000000;
constexpr unsigned long BACKGROUND_SLACK_QUIET_NS = 50000000;
std::atomic<unsigned long> background_slack_wanted{BACKGROUND_SLACK_NS};
unsigned long background_slack_set = BACKGROUND_SLACK_NS;   // that thread's own
bool background_watched = false;
bool digital_sound = false;

// Runs on the background thread: a slack can only be set by its thread.
void keep_background_slack(int) {
    unsigned long want = background_slack_wanted.load(std::memory_order_relaxed);
    if (want == background_slack_set) return;
    prctl(PR_SET_TIMERSLACK, want, 0, 0, 0);
    background_slack_set = want;
}

void watch_background_thread() {
    if (_unix_bg_man && _unix_bg_man->multi_threaded)
        background_watched = _unix_bg_man->register_func(keep_background_slack) == 0;
}

// The game loop is running: the background thread may sleep longer.
void quiet_background_thread() {
    if (background_watched && !digital_sound)
        background_slack_wanted.store(BACKGROUND_SLACK_QUIET_NS, std::memory_order_relaxed);
}

// That thread, on its slow beat, is also what reads the X events and sends
// drawn frames to the X server: a key would reach the game, and a frame the
// screen, up to 50 ms late. So the loop reads the events itself when it
// wakes, and each frame is sent as soon as it is drawn. Both calls take the
// driver's own lock, as its thread does.
bool on_x_driver() { return system_driver && system_driver->id == SYSTEM_XWINDOWS; }

void read_window_events() {
    if (on_x_driver()) _xwin_handle_input();
}

void send_frame_to_server() {
    if (on_x_driver() && screen) _xwin_flush_buffers();
}

// --- the screen ----------------------------------------------------------
// The real side composes into `picture` (the mode's own size, in the game's
// depth) and shows it enlarged on the screen, as `layout` says. The screen
// has the desktop's own depth, so that the X driver copies what it is given
// instead of converting it: the picture is converted once, at its own size,
// into `converted`, and that is enlarged once into `enlarged`. A picture
// that is the view doubled (DOUBLE SIZE) is converted at the view's size and
// enlarged straight by the whole factor.
BITMAP* picture = nullptr;
BITMAP* converted = nullptr;   // the screen's depth
BITMAP* enlarged = nullptr;
DisplayLayout layout{0, 0, 1, 0, 0};
int game_depth = 16;
int frame_grain = 1;          // how many picture pixels one view pixel spans
std::vector<uint32_t> to_screen;   // a 15- or 16-bit game pixel as a 32-bit screen pixel
// A standing game changes only a few rows from one frame to the next, and
// few columns of those. So only the part of each band of changed rows that
// differs from the picture shown last is converted, enlarged and handed
// over; what the screen shows is the same. Anything else that draws on the
// screen (the screenshot's file selector) makes the next frame go whole.
BITMAP* shown = nullptr;   // copy of the picture shown last
bool shown_valid = false;

void drop_picture() {
    if (picture) destroy_bitmap(picture);
    if (converted) destroy_bitmap(converted);
    if (enlarged) destroy_bitmap(enlarged);
    if (shown) destroy_bitmap(shown);
    picture = converted = enlarged = shown = nullptr;
    shown_valid = false;
}

// The depth the screen opens in: the desktop's, when the library can draw
// in it.
int screen_depth_for(int depth) {
    const int d = desktop_color_depth();
    return d == 15 || d == 16 || d == 24 || d == 32 ? d : depth;
}

int game_colour_depth() { return picture ? game_depth : get_color_depth(); }

void make_screen_table() {
    to_screen.clear();
    const int sd = bitmap_color_depth(screen);
    if ((game_depth != 15 && game_depth != 16) || sd != 32) return;
    to_screen.resize(game_depth == 16 ? 65536 : 32768);
    for (size_t v = 0; v < to_screen.size(); ++v)
        to_screen[v] = (uint32_t)on_screen((int)v, game_depth, 32);
}

// Rows [r0, r1), columns [c0, c1) of `converted` from the picture, one
// pixel in `grain`.
void convert_rect(int grain, int r0, int r1, int c0, int c1) {
    const int pd = bitmap_color_depth(picture), cd = bitmap_color_depth(converted);
    for (int y = r0; y < r1; ++y) {
        const unsigned char* in = picture->line[y * grain];
        unsigned char* out = converted->line[y];
        if (!to_screen.empty()) {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(in);
            uint32_t* d = reinterpret_cast<uint32_t*>(out);
            for (int x = c0; x < c1; ++x) d[x] = to_screen[s[x * grain]];
        } else if (pd == cd) {
            const int bpp = (pd + 7) / 8;
            for (int x = c0; x < c1; ++x) std::memcpy(out + x * bpp, in + x * grain * bpp, (size_t)bpp);
        } else {
            for (int x = c0; x < c1; ++x) {
                putpixel(converted, x, y, on_screen(getpixel(picture, x * grain, y * grain), pd, cd));
            }
        }
    }
}

// Puts picture rows [first, end), columns [x0, x1), on the screen.
void put_rect(int first, int end, int x0, int x1) {
    const int g = frame_grain;
    const int f = layout.factor * g;
    // In the view's pixels, widened to whole ones.
    const int r0 = first / g, r1 = (end + g - 1) / g;
    const int c0 = x0 / g, c1 = (x1 + g - 1) / g;
    BITMAP* source = picture;
    if (g > 1 || bitmap_color_depth(converted) != game_depth) {
        convert_rect(g, r0, r1, c0, c1);
        source = converted;
    }
    if (f > 1) {
        enlarge_rows(source, enlarged, f, r0, r1, c1, c0);
        source = enlarged;
    }
    blit(source, screen, c0 * f, r0 * f, layout.x + c0 * f, layout.y + r0 * f, (c1 - c0) * f, (r1 - r0) * f);
}

int open_real_display(int depth, int windowed, int w, int h) {
    int desktop_w = 0, desktop_h = 0;
    if (get_desktop_resolution(&desktop_w, &desktop_h) != 0) desktop_w = desktop_h = 0;
    layout = display_layout(w, h, desktop_w, desktop_h, windowed != 0);
    game_depth = depth;
    const int driver = windowed ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT_FULLSCREEN;
    auto open_at = [&](int screen_depth) {
        set_color_depth(screen_depth);
        if (set_gfx_mode(driver, layout.screen_w, layout.screen_h, 0, 0) == 0) return true;
        // A desktop-sized mode the driver refuses: the picture's own size.
        if (layout.screen_w == w && layout.screen_h == h) return false;
        const DisplayLayout wanted = layout;
        layout = DisplayLayout{w, h, 1, 0, 0};
        if (set_gfx_mode(driver, w, h, 0, 0) == 0) return true;
        layout = wanted;
        return false;
    };
    const int sd = screen_depth_for(depth);
    const bool opened = open_at(sd) || (sd != depth && open_at(depth));
    // Everything the game makes is in its own depth, with the pixel layout
    // an X11 display gives (as the headless side sets it).
    set_color_depth(depth);
    if (!opened) return 0;
    _rgb_r_shift_15 = 10; _rgb_g_shift_15 = 5; _rgb_b_shift_15 = 0;
    _rgb_r_shift_16 = 11; _rgb_g_shift_16 = 5; _rgb_b_shift_16 = 0;
    if (bitmap_color_depth(screen) != 24) { _rgb_r_shift_24 = 16; _rgb_g_shift_24 = 8; _rgb_b_shift_24 = 0; }
    if (bitmap_color_depth(screen) != 32) { _rgb_r_shift_32 = 16; _rgb_g_shift_32 = 8; _rgb_b_shift_32 = 0; }
    // Made after the mode is set, so that they take its pixel layout.
    drop_picture();
    const int screen_bits = bitmap_color_depth(screen);
    picture = create_bitmap_ex(depth, w, h);
    shown = create_bitmap_ex(depth, w, h);
    converted = create_bitmap_ex(screen_bits, w, h);
    enlarged = create_bitmap_ex(screen_bits, w * layout.factor, h * layout.factor);
    if (!picture || !shown || !converted || !enlarged) {
        drop_picture();
        return 0;
    }
    make_screen_table();
    clear_bitmap(picture);
    clear_bitmap(screen);
    return -1;
}

}  // namespace

void i_init_real() {
    use_platform_driver(&real_driver);
    sem_init(&loop_wake, 0, 0);
    sem_init(&input_wake, 0, 0);
    wakes_ready = true;
    // Without a display (a text console, SSH, a dead DISPLAY) the library
    // cannot start, and every call after a failed start would crash.
    int started;
    {
        ChildThreadScope background("allegro-bg", BACKGROUND_SLACK_NS);
        started = allegro_init();
    }
    if (started != 0) {
        // The X driver gives no reason of its own when there is no display.
        if (!allegro_error[0]) {
            const char* display = std::getenv("DISPLAY");
            if (display && *display)
                std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "no display at DISPLAY=%s", display);
            else
                std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "no display (DISPLAY is not set)");
        }
        i_start_failed("the Allegro library");
    }
    watch_background_thread();
    // The library's own timer service starts when something of the library
    // needs it (the MIDI player); the game's ticks have their own thread.
    if (!start_tick_thread()) {
        std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "no thread for the game's ticks");
        i_start_failed("the timer service");
    }
    set_close_button_callback(on_close_button);
    if (install_keyboard() != 0) i_start_failed("the keyboard");
    keyboard_lowlevel_callback = on_key_event;
    // No pad, no message: the keyboard alone is the normal case.
    if (install_joystick(JOY_TYPE_AUTODETECT) == 0) {
        if (num_joysticks > 0) pad_installed = true;
        else remove_joystick();
    }
}

void i_start_failed(const char* what) {
    std::fprintf(stderr, "engine: cannot start %s: %s\n", what,
                 allegro_error[0] ? allegro_error : "no reason given");
    i_exit(1);
}

namespace {

// --- music ---------------------------------------------------------------
// Set once install_sound has succeeded: the player is never reached without
// a driver behind it.
bool sound_ready = false;
// And a MIDI driver that makes sound: without one, the player would only
// keep a timer thread busy.
bool music_out = false;

// The library and its sound back ends report every driver they probe on
// stderr ("Insufficient digital voices available", ALSA's "cannot find
// card"); the player is told one plain line instead.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        std::fflush(stderr);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0) return;
        saved = dup(2);
        if (saved >= 0) dup2(null_fd, 2);
        close(null_fd);
    }
    ~QuietStderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

int quiet_install_sound(int digi, int midi) {
    QuietStderr quiet;
    return install_sound(digi, midi, nullptr);
}

// Allegro's software synthesiser mixed into the digital output, with the
// patch set sound_setup finds. False when either is missing; `why` says
// which, `no_device` whether it was the sound device.
bool install_software_midi(std::string& why, bool& no_device) {
    std::string patches =
        find_patch_set(default_patch_search(get_config_string("sound", "patches", nullptr)), &why);
    if (patches.empty()) return false;
    // An override in memory: set_config_string would be saved at exit into
    // an allegro.cfg beside the program, and read back by every later run.
    const std::string cfg = "[sound]\npatches = " + patches + "\n";
    override_config_data(cfg.c_str(), (int)cfg.size());
    if (quiet_install_sound(DIGI_AUTODETECT, MIDI_DIGMID) == 0) return true;
    no_device = true;
    return false;
}

}  // namespace

// What the real side does for each public call (the names say which).
namespace real_side {

int open_display(int depth, int windowed, int w, int h) { return open_real_display(depth, windowed, w, h); }

int open_safe_display() { return set_gfx_mode(GFX_SAFE, 640, 480, 0, 0) == 0 ? -1 : 0; }

BITMAP* present_target() { return picture; }

// The picture is compared with the one shown last in bands of rows, and
// each band in chunks of columns: a walking character, the pond's ripples
// or a banner change a few chunks of a few bands, and only those are
// converted, enlarged and handed over.
constexpr int BAND_ROWS = 16;
constexpr int MAX_CHUNKS = 64;

// False when nothing changed: nothing to send.
bool draw_frame() {
    if (!picture || !screen) return false;
    const int w = picture->w, h = picture->h;
    if (!shown_valid) {
        put_rect(0, h, 0, w);
        blit(picture, shown, 0, 0, 0, 0, w, h);
        shown_valid = true;
        return true;
    }
    const int chunk = std::max(32, (w + MAX_CHUNKS - 1) / MAX_CHUNKS);   // in pixels
    const int chunks = (w + chunk - 1) / chunk;
    const size_t pixel_bytes = size_t((bitmap_color_depth(picture) + 7) / 8);
    const size_t row_bytes = size_t(w) * pixel_bytes, chunk_bytes = size_t(chunk) * pixel_bytes;
    bool drew = false;
    for (int band = 0; band < h; band += BAND_ROWS) {
        const int band_end = std::min(h, band + BAND_ROWS);
        bool changed[MAX_CHUNKS] = {};
        int first = -1, last = -1;
        for (int y = band; y < band_end; ++y) {
            const unsigned char* now = picture->line[y];
            unsigned char* was = shown->line[y];
            if (std::memcmp(now, was, row_bytes) == 0) continue;
            if (first < 0) first = y;
            last = y;
            for (int c = 0; c < chunks; ++c) {
                const size_t at = size_t(c) * chunk_bytes;
                if (!changed[c] && std::memcmp(now + at, was + at, std::min(chunk_bytes, row_bytes - at)) != 0)
                    changed[c] = true;
            }
            std::memcpy(was, now, row_bytes);
        }
        if (first < 0) continue;
        for (int c = 0; c < chunks;) {
            if (!changed[c]) {
                ++c;
                continue;
            }
            const int from = c;
            while (c < chunks && changed[c]) ++c;
            put_rect(first, last + 1, from * chunk, std::min(w, c * chunk));
        }
        drew = true;
    }
    return drew;
}

void show_frame(int grain) {
    // A picture of another grain than the last is put up whole.
    if (grain < 1 || !picture || picture->w % grain || picture->h % grain) grain = 1;
    if (grain != frame_grain) shown_valid = false;
    frame_grain = grain;
    if (draw_frame()) send_frame_to_server();
}

// Only the output stage writes into `picture`, and each shown frame is
// copied whole into `shown`; both are new (and this false) after a mode set
// or a box drawn over the screen.
bool present_target_kept() { return picture && shown_valid; }

void close() {
    drop_picture();
    if (pad_installed) remove_joystick();
    pad_installed = false;
    remove_keyboard();
    allegro_exit();
}

bool key_down(int scancode) {
    sample_real_keys();
    return real_down[scancode];
}

uint32_t press_count(int scancode) {
    return kb_presses[scancode].load(std::memory_order_acquire) + pad_presses[scancode];
}

int64_t held_for(int scancode) {
    const int64_t now = real_clock();
    int64_t held = 0;
    if (key[scancode]) held = now - kb_down_since[scancode].load(std::memory_order_relaxed);
    if (pad_down[scancode] && now - pad_down_since[scancode] > held) held = now - pad_down_since[scancode];
    return held;
}

bool timeline_over() { return false; }

void install_timer(int index, int64_t period, TimerWake wake) {
    std::lock_guard<std::mutex> held(ticks->lock);
    if (real_timer_count == real_timers.size()) return;
    RealTimer* t = &real_timers[real_timer_count];
    t->pending.store(0, std::memory_order_relaxed);
    t->index = index;
    t->wakes = wake == WakesLoop;
    t->period = period > 0 ? period : 1;
    t->next_due = real_clock() + t->period;
    t->held_over = 0;
    ++real_timer_count;
    ticks->changed.notify_one();
}

void remove_timers() {
    std::lock_guard<std::mutex> held(ticks->lock);
    real_timer_count = 0;
    ticks->changed.notify_one();
}

// Sleeps `ms` in slices, so a key let go and pressed again meanwhile still
// counts as a new press; delivers at most what `room` leaves (none: all).
void sleep_delivering(int ms, PauseRoom* room) {
    for (int left = ms; left > 0; left -= 10) {
        sleep_ms(left < 10 ? left : 10);
        sample_real_keys();
        catch_up_on_wakes(room);
    }
}

void pause(int ms) {
    PauseRoom room;
    for (size_t i = 0; i < real_timer_count; ++i)
        room.left[i] = rec_pause_firings_limit(ms > 0 ? (uint32_t)ms : 0, (uint32_t)real_timers[i].period);
    sleep_delivering(ms, &room);
}

void idle() {
    quiet_background_thread();
    // Not drained first: a post that came after the caller looked at its
    // flags must end this sleep at once.
    // A pad sends no events: a press of it between two passes is caught by
    // looking every PAD_POLL_NS.
    sleep_on(&loop_wake, pad_installed ? PAD_POLL_NS : LONGEST_SLEEP_NS);
    read_window_events();
    if (pad_installed) sample_real_keys();
    deliver_real_timers();
}

int wait_key(int scancode) {
    // A close request cuts the wait short; it stays raised, so the game
    // ends as soon as the pass is over.
    for (;;) {
        // Old posts are dropped before the key is looked at; one that comes
        // after the look ends the sleep.
        while (sem_trywait(&input_wake) == 0) {
        }
        catch_up_on_wakes();
        if (i_key_pressed(scancode)) return -1;
        if (close_request_raised()) return 0;
        // A pad sends no key events: while there is one, look at it every
        // PAD_POLL_NS.
        sleep_on(&input_wake, pad_installed ? PAD_POLL_NS : LONGEST_SLEEP_NS);
    }
}

int64_t virtual_time() { return 0; }

int alert_box(const char* l1, const char* l2, const char* l3, const char* b1) {
    // No screen, no box: the message is on stderr already.
    if (!screen) return 1;
    return run_library_box([&] { return alert(l1, l2, l3, b1, nullptr, 0, 0); });
}

void install_sound() {
    // Then the MIDI device the system offers (often none), then silence:
    // a missing sound card never stops the game.
    std::string why;
    bool no_device = false;
    bool software = install_software_midi(why, no_device);
    sound_ready = software || quiet_install_sound(DIGI_NONE, MIDI_AUTODETECT) == 0 ||
                  quiet_install_sound(DIGI_NONE, MIDI_NONE) == 0;
    if (sound_ready) set_volume(100, 100);
    digital_sound = digi_driver && digi_driver->id != DIGI_NONE;
    bool music = software || (sound_ready && midi_driver && midi_driver->id != MIDI_NONE &&
                              midi_driver->id != MIDI_DIGMID);
    music_out = music;
    if (music) return;
    if (no_device)
        std::fprintf(stderr, "engine: no sound device: playing without music\n");
    else
        std::fprintf(stderr, "engine: no software MIDI (%s): playing without music\n", why.c_str());
}

void play_music(MIDI* midi, int loop) {
    if (!music_out) return;
    // The player runs on the library's timer thread, which the first tune
    // starts: named here, so that it can be told apart.
    ChildThreadScope player("allegro-timer", 0);
    play_midi(midi, loop);
}

void stop_music() {
    if (music_out) stop_midi();
}

// The library's dialog for the plain items, ended by a null object.
std::vector<DIALOG> library_dialog(const DialogItem* items, int count) {
    std::vector<DIALOG> dialog;
    for (int i = 0; i < count; ++i) {
        const DialogItem& it = items[i];
        DIALOG d{};
        void* dp = const_cast<char*>(it.text);
        switch (it.kind) {
        case DialogShadowBox: d.proc = d_shadow_box_proc; break;
        case DialogButton: d.proc = d_button_proc; break;
        case DialogList:
            d.proc = d_list_proc;
            dp = (void*)it.list;
            break;
        case DialogCheck: d.proc = d_check_proc; break;
        }
        d.x = it.x;
        d.y = it.y;
        d.w = it.w;
        d.h = it.h;
        d.flags = (it.exits ? D_EXIT : 0) | (it.selected ? D_SELECTED : 0);
        d.d1 = it.d1;
        d.dp = dp;
        dialog.push_back(d);
    }
    dialog.push_back(DIALOG{});
    return dialog;
}

// The library draws a list's chosen row in one colour, text and ground
// alike: it is drawn again here, white on blue. A short list (no scrolling)
// has its rows 8 pixels apart from 2 below its top, the text 10 in.
void mark_chosen_rows(BITMAP* canvas, const std::vector<DIALOG>& dialog, const DialogItem* items, int count) {
    for (int i = 0; i < count; ++i) {
        const DIALOG& d = dialog[i];
        int size = 0;
        if (items[i].kind != DialogList || d.d2 != 0) continue;
        items[i].list(-1, &size);
        if (d.d1 < 0 || d.d1 >= size || 4 + size * 8 > d.h) continue;
        const int y = d.y + 2 + d.d1 * 8;
        rectfill(canvas, d.x + 2, y, d.x + d.w - 3, y + 7, d.fg);
        textout_ex(canvas, font, items[i].list(d.d1, nullptr), d.x + 10, y, makecol(255, 255, 255), -1);
    }
}

// The dialog's enlargement, for the library's mouse hooks.
int dialog_factor = 1;
int dialog_mouse_x() { return mouse_x / dialog_factor; }
int dialog_mouse_y() { return mouse_y / dialog_factor; }

int run_dialog(DialogItem* items, int count, int focus) {
    std::vector<DIALOG> dialog = library_dialog(items, count);
    // The library's 8-pixel font reads on a large desktop only enlarged:
    // the dialog is drawn on its canvas and shown a whole factor larger
    // (4 in a 1920 x 1080 desktop), in the safe mode's 640 x 480 (twice)
    // when no larger window opens.
    int desktop_w = 0, desktop_h = 0;
    if (get_desktop_resolution(&desktop_w, &desktop_h) != 0) desktop_w = desktop_h = 0;
    DisplayLayout l = display_layout(DIALOG_CANVAS_W, DIALOG_CANVAS_H, desktop_w, desktop_h, true);
    // In colour, so that the chosen row's blue is blue.
    const int depth = desktop_color_depth();
    set_color_depth(depth >= 15 ? depth : 16);
    if (l.factor <= 2 || set_gfx_mode(GFX_AUTODETECT_WINDOWED, l.screen_w, l.screen_h, 0, 0) != 0) {
        if (!screen || screen->w != 640) set_gfx_mode(GFX_SAFE, 640, 480, 0, 0);
        l = DisplayLayout{640, 480, 2, 0, 0};
    }
    BITMAP* canvas = create_bitmap(DIALOG_CANVAS_W, DIALOG_CANVAS_H);
    BITMAP* big = create_bitmap(DIALOG_CANVAS_W * l.factor, DIALOG_CANVAS_H * l.factor);
    int (*library_mouse_x)() = gui_mouse_x;
    int (*library_mouse_y)() = gui_mouse_y;
    if (canvas && big) {
        clear_to_color(canvas, makecol(0, 0, 0));
        gui_set_screen(canvas);
        dialog_factor = l.factor;
        gui_mouse_x = dialog_mouse_x;
        gui_mouse_y = dialog_mouse_y;
    }
    install_mouse();
    set_dialog_color(dialog.data(), makecol(0, 0, 0), makecol(255, 255, 255));
    // A list in blue on white: its chosen row is white on blue.
    for (int i = 0; i < count; ++i)
        if (items[i].kind == DialogList) dialog[i].fg = makecol(30, 70, 200);
    DIALOG_PLAYER* player = init_dialog(dialog.data(), focus);
    // The close button closes the dialog the way Escape does; the click is
    // taken here, so the game that follows does not see it.
    for (int spin = 0; !player || update_dialog(player); ++spin) {
        if (i_take_close_request()) break;
        if (canvas && big && spin % 20 == 0) {
            mark_chosen_rows(canvas, dialog, items, count);
            enlarge_rows(canvas, big, l.factor, 0, canvas->h);
            blit(big, screen, 0, 0, l.x, l.y, big->w, big->h);
        }
        sleep_delivering(1, nullptr);
    }
    int closed_by = player ? shutdown_dialog(player) : -1;
    if (canvas && big) {
        gui_set_screen(nullptr);
        gui_mouse_x = library_mouse_x;
        gui_mouse_y = library_mouse_y;
    }
    if (canvas) destroy_bitmap(canvas);
    if (big) destroy_bitmap(big);
    drop_waiting_presses();
    for (int i = 0; i < count; ++i) {
        items[i].d1 = dialog[i].d1;
        items[i].selected = dialog[i].flags & D_SELECTED;
    }
    remove_mouse();
    return closed_by;
}

int file_select(const char* title, char* path, const char* ext, int size) {
    int chosen = run_library_box([&] { return file_select_ex(title, path, ext, size, -1, -1); });
    // The selector drew over the screen, maybe past the picture into the
    // black border: the whole screen again.
    if (screen) clear_bitmap(screen);
    shown_valid = false;
    show_frame(frame_grain);
    return chosen;
}

}  // namespace real_side

const PlatformDriver real_driver = {
    true,
    real_side::open_display,
    real_side::open_safe_display,
    real_side::present_target,
    real_side::show_frame,
    real_side::present_target_kept,
    real_side::close,
    on_close_button,
    real_side::key_down,
    real_side::press_count,
    real_side::held_for,
    real_side::timeline_over,
    real_side::install_timer,
    real_side::remove_timers,
    real_side::pause,
    real_side::idle,
    real_side::wait_key,
    real_side::virtual_time,
    real_side::alert_box,
    real_side::install_sound,
    real_side::play_music,
    real_side::stop_music,
    real_side::run_dialog,
    real_side::file_select,
    inotify_watch_folders,
    inotify_changed_files,
};
