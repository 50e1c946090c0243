// Recording and replaying a play: the buffered writer of a recording, and
// the reader a replay answers the game's questions from.
#include "platform/i_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/file_write.h"
#include "base/state.h"
#include "platform/i_system.h"
#include "platform/i_driver.h"

// Recorded events are encoded into a memory buffer that goes to the file in batches, and a replay
// steps a reader through such bytes, checking each question of the game against the next event.
// Recording runs from i_start_recording through rec_write to i_finish_recording, which appends the
// end mark. A replay runs from i_start_replay through replay_take and replay_pass to
// i_replay_result, which has to be read before i_stop_replay wipes it. The first write error ends
// a recording, and the first mismatch, damage or cut stops a replay, with the outcome kept in the
// two file-local structs.
bool rec_on = false;
bool replay_on = false;

// --- writing ---------------------------------------------------------------
namespace {

constexpr size_t BUFFER_BYTES = 64 * 1024;
// A game that crashes loses what its buffer holds: at most this many passes
// (a second) go unwritten. One small write a second costs nothing.
constexpr int PASSES_PER_WRITE = 15;

struct Writer {
    int fd = -1;
    bool failed = false;           // a write failed: the recording stopped
    std::string path;
    std::vector<uint8_t> buf;
    uint32_t crc = 0;              // of every byte handed to the file so far
    // Firings per timer since the last event that carried them.
    uint32_t firings[REC_TIMERS] = {};
    int passes_unwritten = 0;
} writer;

// Clearing rec_on makes later rec_write calls return at once, so the game plays on without
// recording; failed stays set so that i_finish_recording can still report the loss. The error
// number comes in as an argument because the calls made here may change errno.
void stop_writing(const char* why, int err) {
    std::fprintf(stderr, "engine: recording stopped: %s %s: %s\n", why, writer.path.c_str(), std::strerror(err));
    if (writer.fd >= 0) ::close(writer.fd);
    writer.fd = -1;
    writer.failed = true;
    writer.buf.clear();
    rec_on = false;
}

// The checksum takes in the whole buffer before the loop, since the buffer is emptied afterwards.
// A short write continues where it ended: if 4096 of 10000 bytes were taken, the next call starts
// at offset 4096. On failure stop_writing has already emptied the buffer.
bool write_buffer() {
    writer.crc = crc32_update(writer.crc, writer.buf.data(), writer.buf.size());
    size_t done = 0;
    while (done < writer.buf.size()) {
        ssize_t n = ::write(writer.fd, writer.buf.data() + done, writer.buf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported instead.
            stop_writing("cannot write", n < 0 ? errno : ENOSPC);
            return false;
        }
        done += (size_t)n;
    }
    writer.buf.clear();
    return true;
}

void flush_at_exit() { rec_flush(); }

}  // namespace

void rec_flush() {
    if (rec_on && writer.fd >= 0 && !writer.buf.empty()) write_buffer();
}

// Counts add up even while nothing is recorded; i_start_recording zeroes them. An index out of
// range is ignored.
void rec_count_firings(int index, uint32_t count) {
    if (index >= 0 && index < REC_TIMERS) writer.firings[index] += count;
}

void rec_write(RecEvent& e) {
    if (!rec_on) return;
    // The firings are also stored in the caller's event. Two firings of timer 0 since the last
    // such event give timers[0] = 2, and the count starts again from zero.
    if (rec_has_timers(e.tag)) {
        for (int i = 0; i < REC_TIMERS; ++i) {
            // One call's firings stay in the range a reader takes; a wait
            // that long loses only repeats of a raised flag.
            e.timers[i] = writer.firings[i] > REC_FIRINGS_LIMIT ? REC_FIRINGS_LIMIT : writer.firings[i];
            writer.firings[i] = 0;
        }
    }
    encode_rec_event(writer.buf, e);
    if (e.tag == RecPass) ++writer.passes_unwritten;
    if (writer.buf.size() >= BUFFER_BYTES || writer.passes_unwritten >= PASSES_PER_WRITE) {
        writer.passes_unwritten = 0;
        write_buffer();
    }
}

bool i_start_recording(const char* path, const RecordingHeader& header, std::string& err) {
    if (rec_on) {
        err = "a recording is already being written";
        return false;
    }
    // Written in place as the play goes, so a play that dies keeps what it
    // wrote; a FIFO or a device is written into, never waited on or replaced.
    OutputFile out;
    std::string why;
    if (!output_open(out, path, why, true)) {
        err = std::string("cannot create ") + path + ": " + why;
        return false;
    }
    writer.fd = out.fd;
    writer.failed = false;
    writer.path = path;
    writer.buf.clear();
    // The extra 4096 bytes give room for the event that carries the buffer past its threshold, so
    // it need not reallocate.
    writer.buf.reserve(BUFFER_BYTES + 4096);
    writer.crc = 0;
    writer.passes_unwritten = 0;
    std::memset(writer.firings, 0, sizeof writer.firings);
    rec_on = true;
    // The header only enters the buffer here and reaches the file with the first write.
    encode_rec_header(writer.buf, header);
    static bool flush_registered = false;
    // Registered once per process however many recordings are made; if atexit fails, the next
    // recording tries again. The flush at exit adds no end mark.
    if (!flush_registered) flush_registered = std::atexit(flush_at_exit) == 0;
    return true;
}

bool i_recording() { return rec_on; }

bool i_finish_recording(long passes, const std::string& state) {
    // With no recording running, the answer is false only if the last one was stopped by an error.
    if (!rec_on) return !writer.failed;
    // The bytes so far go into the running checksum the end mark closes.
    uint32_t crc = crc32_update(writer.crc, writer.buf.data(), writer.buf.size());
    std::string limited = state.size() > REC_STATE_LIMIT ? state.substr(0, REC_STATE_LIMIT) : state;
    encode_rec_end(writer.buf, crc, (uint32_t)passes, limited);
    if (!write_buffer()) return false;
    if (::close(writer.fd) != 0) {
        int e = errno;
        // Cleared first so that stop_writing does not close the descriptor a second time.
        writer.fd = -1;
        stop_writing("cannot close", e);
        return false;
    }
    writer.fd = -1;
    rec_on = false;
    return true;
}

// --- replaying -------------------------------------------------------------
namespace {

struct Replay {
    const uint8_t* data = nullptr;
    size_t size = 0;
    RecordingReader reader{nullptr, 0};
    RecordingHeader header;
    ReplayResult result;
    bool stopped = false;
    std::string shot_folder;
} replay;

// The question a call asks, for the message of a divergence.
std::string asked_text(const RecEvent& e) { return rec_event_name(e); }

// The pass the game is in: the one after the last that ended.
long current_pass() { return passes_run + 1; }

// Only the first divergence is kept, as later ones would merely follow from it. With 41 passes
// run, it is reported in pass 42.
void diverge(const std::string& what) {
    if (replay.stopped) return;
    replay.stopped = true;
    replay.result.diverged = true;
    replay.result.pass = current_pass();
    replay.result.what = what;
}

// Whether `answer` answers the question `asked`.
bool same_question(const RecEvent& asked, const RecEvent& answer) {
    if (asked.tag != answer.tag) return false;
    switch (asked.tag) {
    case RecKey: case RecPressId: case RecPressed: case RecWaiting: case RecDown: case RecRepeats:
    case RecWaitKey: case RecPause: return asked.a == answer.a;
    case RecTimer: return asked.n == answer.n && asked.m == answer.m;
    case RecDialog: return asked.items.size() == answer.items.size();
    case RecOpen: return asked.a == answer.a && asked.n == answer.n && asked.m == answer.m;
    default: return true;
    }
}

}  // namespace

bool i_start_replay(const uint8_t* data, size_t size, std::string& err) {
    replay = Replay{};
    replay.data = data;
    replay.size = size;
    replay.reader = RecordingReader(data, size);
    // The earlier replay is already gone if the header cannot be read.
    if (!replay.reader.read_header(replay.header, err)) return false;
    replay_on = true;
    return true;
}

bool i_replaying() { return replay_on; }

// Call after i_start_replay, which resets the folder.
void i_replay_screenshot_folder(const std::string& folder) { replay.shot_folder = folder; }

bool replay_stopped() { return replay.stopped; }

// Peeks through a copy of the reader, so the event is still there for replay_take. 0 means stopped
// or no readable event.
uint8_t replay_next_tag() {
    if (replay.stopped) return 0;
    RecordingReader ahead = replay.reader;
    RecEvent next;
    std::string err;
    return ahead.next(next, err) ? next.tag : 0;
}

bool replay_can_ask() { return replay.header.can_ask; }

// The typed path is noted even when no file is to be written. With folder "out", "pics/a.png"
// becomes "out/a.png"; "pics/" has no file name and gives an empty path.
std::string replay_screenshot_path(const std::string& typed) {
    replay.result.screenshots.push_back(typed);
    if (replay.shot_folder.empty()) return "";
    size_t slash = typed.find_last_of('/');
    std::string base = slash == std::string::npos ? typed : typed.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return "";
    return replay.shot_folder + "/" + base;
}

bool replay_take(const RecEvent& asked, RecEvent& answer) {
    if (replay.stopped) return false;
    std::string err;
    if (!replay.reader.next(answer, err)) {
        replay.stopped = true;
        // A recording that breaks off stops the replay without counting as a divergence; other
        // read errors count as one.
        replay.result.cut = replay.reader.cut();
        replay.result.cut_error = err;
        if (!replay.result.cut) {
            replay.result.diverged = true;
            replay.result.pass = current_pass();
            replay.result.what = "the recording is damaged " + err;
        }
        return false;
    }
    if (answer.tag == RecEnd) {
        // Saved before diverge so the result still holds what the end mark recorded.
        replay.result.recorded_passes = answer.n;
        replay.result.recorded_state = answer.text;
        diverge("the game asks " + asked_text(asked) + " after the recorded play ended");
        return false;
    }
    if (!same_question(asked, answer)) {
        diverge("the game asks " + asked_text(asked) + ", the recording answers " + rec_event_name(answer));
        return false;
    }
    // Delivered only once the question matches, and before the caller gets its answer.
    for (int i = 0; i < REC_TIMERS; ++i)
        if (answer.timers[i]) deliver_timer(i, answer.timers[i]);
    return true;
}

void replay_pass(long pass, uint32_t checksum) {
    RecEvent asked;
    asked.tag = RecPass;
    asked.n = (uint32_t)pass;
    RecEvent answer;
    if (!replay_take(asked, answer)) return;
    // The number is checked first, as checksums of different passes say nothing about each other.
    // The recording holds 32 bits of it, hence the cast.
    if (answer.n != (uint32_t)pass) {
        diverge("pass " + std::to_string(pass) + " ends where the recording ends pass " + std::to_string(answer.n));
    } else if (answer.m != checksum) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the state after pass %ld differs (checksum %08x, recorded %08x)", pass,
                      checksum, answer.m);
        diverge(buf);
        // Replaces the pass diverge derived from passes_run with the one whose state differs.
        replay.result.pass = pass;
    }
}

// Works on copies of the result and the reader, so it can be called repeatedly. A stopped replay
// returns its stored outcome without reading further.
ReplayResult i_replay_result() {
    ReplayResult r = replay.result;
    if (!replay.stopped && replay_on) {
        // The game has ended: the End must come next.
        RecEvent e;
        std::string err;
        RecordingReader probe = replay.reader;
        if (!probe.next(e, err)) {
            r.cut = probe.cut();
            r.cut_error = err;
            if (!r.cut) {
                r.diverged = true;
                r.pass = current_pass();
                r.what = "the recording is damaged " + err;
            }
        } else if (e.tag == RecEnd) {
            r.reached_end = true;
            r.recorded_passes = e.n;
            r.recorded_state = e.text;
        } else {
            r.diverged = true;
            r.pass = current_pass();
            r.what = "the game ended, the recording goes on with " + rec_event_name(e);
        }
    }
    return r;
}

namespace {
void (*exit_report)(int) = nullptr;
}

void i_on_replay_exit(void (*report)(int status)) { exit_report = report; }

void replay_exiting(int status) {
    if (replay_on && exit_report) exit_report(status);
}

void i_stop_replay() {
    replay_on = false;
    replay = Replay{};
}
