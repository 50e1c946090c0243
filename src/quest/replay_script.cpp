/*
 * Turns a recording of a play into a runner script of whole game ticks. The recording's events are
 * read in order, and the firings of the game's tick timer give the tick each key event belongs to.
 * The Builder gathers from them which keys were held or tapped in each tick, and fills in ticks
 * where a held key was not looked at. At the end, neighbouring ticks with the same keys are joined
 * into one script line. Whatever a script cannot express becomes a note, listed both in the result
 * and in the script's heading. Events must reach the Builder in tick order, since it judges each
 * one by the key's last state.
 */
#include <allegro.h>

#include "quest/replay_script.h"

#include <algorithm>
#include <bitset>
#include <set>

#include "base/recording.h"
#include "platform/i_system.h"
#include "quest/run_script.h"

namespace {

using Held = std::bitset<KEY_MAX>;

// What the Builder remembers of one key between events, to decide whether a new sighting continues
// the old press or starts another.
struct KeyTrack {
    long last_held = -1;    // tick it was last seen held
    uint32_t last_id = 0;   // its press id then, 0 when not known
    bool released = true;   // seen up since
};

// The per-tick picture of the play. Notes are a set, so a thing that happens many times is told
// once.
struct Builder {
    std::vector<Held> ticks;
    std::vector<std::vector<int>> taps;   // by tick: the keys tapped at its start
    KeyTrack keys[KEY_MAX];
    std::set<std::string> notes;

    // Grows the list as needed. The reference holds only until the next call, which may move the
    // list.
    Held& at(long t) {
        if ((size_t)t >= ticks.size()) ticks.resize((size_t)t + 1);
        return ticks[(size_t)t];
    }

    void held(int sc, long t, uint32_t id) {
        if (!run_script_key_name(sc)) {
            // F1, the screenshot key, is the one the game reads that a script cannot name.
            std::string name = sc == KEY_F1 ? "F1" : "scancode " + std::to_string(sc);
            notes.insert(name + " cannot be held in a script (it is left out)");
            return;
        }
        KeyTrack& k = keys[sc];
        at(t)[(size_t)sc] = true;
        if (k.released) k.last_id = 0;   // a new press, its id not seen yet
        if (!k.released && k.last_held >= 0) {
            // An id of 0 on either side means it is not known, and the press then counts as the
            // same one. Only two known, different ids prove a new press.
            bool same = !id || !k.last_id || id == k.last_id;
            // Seen at tick 3 and again at 7 under the same press, the key is also marked held in
            // 4, 5 and 6. With a new id the gap stays empty, which is how the script shows the
            // release.
            if (same && t > k.last_held + 1) {
                // Held on through ticks in which the game did not look.
                for (long u = k.last_held + 1; u < t; ++u) at(u)[(size_t)sc] = true;
            } else if (!same && t <= k.last_held + 1) {
                notes.insert(std::string(run_script_key_name(sc)) +
                             " was let go and pressed again within a tick");
            }
        }
        k.last_held = std::max(k.last_held, t);
        // A sighting without an id does not wipe the known one, so a later id can still be
        // compared with it.
        if (id) k.last_id = id;
        k.released = false;
    }

    // A press taken while the key was up: it went down and up between two
    // looks, a tap at the tick's start.
    void tap(int sc, long t) {
        if (!run_script_key_name(sc)) {
            held(sc, t, 0);   // the same note
            return;
        }
        if ((size_t)t >= taps.size()) taps.resize((size_t)t + 1);
        taps[(size_t)t].push_back(sc);
        // Called only to make the tick exist in the list; the key is not marked held, as the tap
        // is kept apart in taps.
        at(t);
        // After a tap the key is up, so a later hold starts a new press and the ticks between are
        // not filled.
        keys[sc].released = true;
        keys[sc].last_id = 0;
    }

    const std::vector<int>& taps_at(long t) const {
        static const std::vector<int> none;
        return (size_t)t < taps.size() ? taps[(size_t)t] : none;
    }

    void up(int sc, long t) {
        KeyTrack& k = keys[sc];
        // The key stays marked held for the whole tick, because a script has no smaller unit; the
        // note says that something was lost.
        if (!k.released && k.last_held == t && run_script_key_name(sc))
            notes.insert(std::string(run_script_key_name(sc)) + " changed within a tick");
        k.released = true;
    }
};

}  // namespace

bool recording_to_script(const uint8_t* data, size_t size, ReplayScript& out, std::string& err) {
    out = ReplayScript{};
    RecordingReader r(data, size);
    RecordingHeader h;
    if (!r.read_header(h, err)) return false;
    Builder b;
    int installed = 0, game_timer = -1;
    long fired = 0, missed = 0, end_tick = -1;
    RecEvent e;
    bool cut = false;
    for (;;) {
        // A recording cut short keeps what was read so far, and err is used for a note further
        // down. Other read errors end the conversion.
        if (!r.next(e, err)) {
            if (!r.cut()) return false;
            cut = true;
            break;
        }
        if (e.tag == RecEnd) break;
        if (e.tag == RecTimer) {
            // The first timer installed at 15 a second is taken as the game tick. Its place in the
            // order of installation is its index into the timer counts of later events.
            if (game_timer < 0 && e.n == (uint32_t)bps_to_timer(15)) game_timer = installed;
            ++installed;
            continue;
        }
        if (game_timer >= 0 && rec_has_timers(e.tag)) {
            uint32_t n = e.timers[game_timer];
            // The game runs one tick for each idle look, so a count of 3 means 2 missed. All 3
            // still go into fired, as the runner will play them.
            if (e.tag == RecIdle && n > 1) missed += n - 1;
            fired += n;
        }
        // Input read after the first firing belongs to tick 0, after the second to tick 1. Input
        // before any firing is also put in tick 0.
        const long t = fired > 0 ? fired - 1 : 0;
        switch (e.tag) {
        case RecKey:
            // Pressing Esc ends the script at this tick, which itself is left out: Esc at tick 40
            // gives ticks 0 to 39.
            if (e.a == KEY_ESC && e.b) end_tick = t;
            else if (e.b) b.held(e.a, t, 0);
            else b.up(e.a, t);
            break;
        case RecPressId:
            if (e.n) b.held(e.a, t, e.n);
            else b.up(e.a, t);
            break;
        case RecDown:
            // The order of the tests matters: an id means the key was held at the look, down
            // without an id means it had already come up again, and neither means it is up.
            if (e.a == KEY_ESC && e.b) end_tick = t;
            else if (e.n) b.held(e.a, t, e.n);
            else if (e.b) b.tap(e.a, t);
            else b.up(e.a, t);
            break;
        case RecPressed: case RecRepeats:
            if (e.n) b.held(e.a, t, e.n);
            else if (e.b) b.tap(e.a, t);
            else b.up(e.a, t);
            break;
        case RecWaitKey:
            // A new press came at the end of the wait: held then, or a tap.
            if (e.b && !e.n) {
                b.tap(e.a, t);
            } else if (e.b) {
                // The wait ended with a new press, so the key is marked up first; otherwise held
                // would fill the ticks of the wait as if it had been down throughout.
                b.keys[e.a].released = true;
                b.keys[e.a].last_id = 0;
                b.held(e.a, t, e.n);
            }
            break;
        case RecClose:
            if (e.b) b.notes.insert("the window's close button was used; a script has none");
            break;
        case RecAlert: b.notes.insert("an alert box was answered; the runner answers with its first button"); break;
        case RecDialog: b.notes.insert("the setup dialog was answered; the runner shows none"); break;
        case RecFile:
            if (e.b == REC_SHOT_FAILED) b.notes.insert("a screenshot could not be written (a banner said so); the runner takes none");
            else if (e.b) b.notes.insert("a screenshot was taken; the runner takes none");
            break;
        default: break;
        }
        if (end_tick >= 0) break;
    }
    if (cut) b.notes.insert("the recording has no end: the script stops where it does (" + err + ")");
    err.clear();
    // Without an Esc press the script covers every tick that fired.
    if (end_tick < 0) end_tick = fired;
    if (game_timer < 0) b.notes.insert("the recording installs no game tick timer");
    if (missed) b.notes.insert("the game missed " + std::to_string(missed) +
                                    " ticks (a busy machine, or a box held it); the runner plays every one");
    if (h.can_ask)
        b.notes.insert("a real play: its other timers (monster steps, gauges, water) fire between ticks where "
                       "the real clock put them; the runner fires them at fixed times, so monsters may move otherwise");
    if (h.filter >= 0 || h.depth) b.notes.insert("recorded with --filter or --depth: give the runner the same");

    out.ticks = end_tick;
    std::string body;
    long t = 0;
    while (t < end_tick) {
        // Ticks after the last key event may lie past the end of the list and count as no keys
        // held.
        Held keys = (size_t)t < b.ticks.size() ? b.ticks[(size_t)t] : Held();
        long n = 1;
        // A tick with taps starts a step of its own.
        while (t + n < end_tick && b.taps_at(t + n).empty() &&
               ((size_t)(t + n) < b.ticks.size() ? b.ticks[(size_t)(t + n)] : Held()) == keys)
            ++n;
        std::string names;
        for (int sc : b.taps_at(t)) {
            if (!names.empty()) names += "+";
            names += std::string(run_script_key_name(sc)) + "*";
        }
        // Scancode 0 is no key. The names here are not null, because held refuses keys without one
        // before setting a bit.
        for (int sc = 1; sc < KEY_MAX; ++sc) {
            if (!keys[(size_t)sc]) continue;
            if (!names.empty()) names += "+";
            names += run_script_key_name(sc);
        }
        // Right held for three ticks with X tapped at the start of the first gives "3 X*+RIGHT";
        // no keys at all gives "-".
        body += std::to_string(n) + " " + (names.empty() ? "-" : names) + "\n";
        t += n;
    }
    out.inexact.assign(b.notes.begin(), b.notes.end());
    out.script = "# The runner script of a recording of quest '" + h.quest + "': " + std::to_string(end_tick) +
                 " game ticks.\n";
    if (out.inexact.empty()) {
        out.script += "# Keys changed only between ticks: the script plays as the recording did.\n";
    } else {
        out.script += "# Not exact:\n";
        for (const std::string& n : out.inexact) out.script += "#   " + n + "\n";
    }
    out.script += body;
    return true;
}
