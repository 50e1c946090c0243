/*
 * Turns a recorded play into bytes and back, and compares a quest's data files with the table
 * stored in a recording. A file is a header, then events, then an end event with a closing
 * checksum, written by the encode functions in that order. The reader must take them the same way:
 * read_header first, then next until it returns RecEnd, since later events are checked against the
 * timers and passes seen so far. check_recording makes that whole walk. The file table comes from
 * quest_file_table, which sorts it by name; both the header check and the merge in
 * file_differences depend on that order.
 */
#include "base/recording.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/bytes.h"
#include "base/paths.h"
#include "base/sizes.h"

namespace fs = std::filesystem;

namespace {

// An array of characters with no closing NUL, so sizeof gives the six bytes that are written and
// compared. As a string literal it would count seven.
const char MAGIC[6] = {'E', 'N', 'G', 'R', 'E', 'C'};
const char END_MARK[6] = {'R', 'E', 'C', 'E', 'N', 'D'};

void put8(std::vector<uint8_t>& o, uint32_t v) { o.push_back(uint8_t(v)); }
// Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12.
void put16(std::vector<uint8_t>& o, uint32_t v) {
    put8(o, v);
    put8(o, v >> 8);
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, v);
    put16(o, v >> 16);
}
// Seven bits a byte, lowest group first, with the top bit set while more bytes follow. 300 is
// 0x12C: the low group 0x2C goes out as AC, then the remaining 2 as 02. Small numbers take one
// byte, and a longer number never ends in a zero byte, which the reader insists on.
void put_varint(std::vector<uint8_t>& o, uint32_t v) {
    while (v >= 0x80) {
        put8(o, (v & 0x7F) | 0x80);
        v >>= 7;
    }
    put8(o, v);
}
// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Written as plain uint32_t, -1 would take five varint bytes.
void put_zigzag(std::vector<uint8_t>& o, int32_t v) {
    put_varint(o, (uint32_t(v) << 1) ^ uint32_t(v >> 31));
}
// Writes neither a length nor an end, so the caller has to put one beside it.
void put_bytes(std::vector<uint8_t>& o, const std::string& s) { o.insert(o.end(), s.begin(), s.end()); }

// A key byte: the scancode in the low seven bits, a flag in the top one.
void put_key(std::vector<uint8_t>& o, int32_t sc, int32_t flag) {
    put8(o, (uint32_t(sc) & 0x7F) | (flag ? 0x80 : 0));
}

// A mask byte says which timers fired, then the counts of just those follow in index order. If
// timer 1 alone fired, three times, the bytes are 02 03. The mask is one byte, so REC_TIMERS
// cannot grow past 8 without a change of format.
void put_timers(std::vector<uint8_t>& o, const RecEvent& e) {
    uint32_t mask = 0;
    for (int i = 0; i < REC_TIMERS; ++i)
        if (e.timers[i]) mask |= 1u << i;
    put8(o, mask);
    for (int i = 0; i < REC_TIMERS; ++i)
        if (e.timers[i]) put_varint(o, e.timers[i]);
}

}  // namespace

// The encoder and the reader both ask this whether a timer block follows an event's own fields.
// Adding or removing a tag here therefore changes the file format, not just a check.
bool rec_has_timers(uint8_t tag) {
    switch (tag) {
    case RecIdle: case RecPause: case RecWaitKey: case RecAlert: case RecDialog: case RecFile: return true;
    default: return false;
    }
}

// The most firings a timer can have in a pause: the pause's length in periods, rounded up, plus
// one. A pause of two and a half periods allows 4, and a pause of 0 ms still allows 1. Period 0
// gets the general limit, as it would divide by zero.
uint32_t rec_pause_firings_limit(uint32_t ms, uint32_t period) {
    if (period == 0) return REC_FIRINGS_LIMIT;
    // Milliseconds times units per second gives thousandths of a unit, so the period is scaled by
    // 1000 to match. The 64-bit products keep long pauses from wrapping.
    const uint64_t length = (uint64_t)ms * (uint64_t)TIMER_UNITS_PER_SECOND;   // in 1/1000 units
    const uint64_t step = (uint64_t)period * 1000;
    const uint64_t most = (length + step - 1) / step + 1;
    return most < REC_FIRINGS_LIMIT ? (uint32_t)most : REC_FIRINGS_LIMIT;
}

// Words for an event in messages. The number shown is the field that tells one call from another:
// the scancode for keys, the length for a pause, the period for a timer.
std::string rec_event_name(const RecEvent& e) {
    auto key = [&](const char* call) { return std::string(call) + "(" + std::to_string(e.a) + ")"; };
    switch (e.tag) {
    case RecKey: return key("i_key_held");
    case RecPressId: return key("i_key_press_id");
    case RecPressed: return key("i_key_pressed");
    case RecWaiting: return key("i_key_waiting");
    case RecDown: return key("i_key_down");
    case RecRepeats: return key("i_key_repeats");
    case RecClose: return "i_take_close_request()";
    case RecTimer: return "i_install_timer(period " + std::to_string(e.n) + ")";
    case RecIdle: return "i_idle()";
    case RecPause: return "i_pause(" + std::to_string(e.a) + ")";
    case RecWaitKey: return key("i_wait_key");
    case RecAlert: return "i_alert_box()";
    case RecDialog: return "i_run_dialog(" + std::to_string(e.items.size()) + " items)";
    case RecFile: return "i_save_screenshot()";
    case RecOpen:
        // The display's two sizes share e.n, the first in the low 16 bits and the second in the
        // high 16.
        return "i_open_display(depth " + std::to_string(e.a) + ", " + std::to_string(e.n & 0xFFFF) + " x " +
               std::to_string(e.n >> 16) + ")";
    case RecSafe: return "i_open_safe_display()";
    case RecStart: return "i_start_choices()";
    case RecPass: return "the end of pass " + std::to_string(e.n);
    case RecEnd: return "the end of the play";
    default: return "an unknown event";
    }
}

// The zero byte after a name keeps it apart from the size that follows; names hold no NUL, as
// read_header demands. The order of the files counts, so both sides need the table sorted alike.
uint32_t rec_files_crc(const std::vector<RecordedFile>& files) {
    std::vector<uint8_t> b;
    for (const RecordedFile& f : files) {
        put_bytes(b, f.name);
        put8(b, 0);
        put32(b, f.size);
        put32(b, f.crc);
    }
    return crc32_of(b.data(), b.size());
}

// Writes the fields in the order read_header takes them and checks none of them. The caller keeps
// lengths and values within the limits enforced there, and fills in files_crc with rec_files_crc,
// since it is written as given and a mismatch makes the file unreadable.
void encode_rec_header(std::vector<uint8_t>& o, const RecordingHeader& h) {
    o.insert(o.end(), MAGIC, MAGIC + sizeof MAGIC);
    put16(o, RECORDING_VERSION);
    put8(o, h.can_ask ? 1 : 0);
    put16(o, (uint32_t)h.quest.size());
    put_bytes(o, h.quest);
    put8(o, h.has_settings ? 1 : 0);
    put16(o, (uint32_t)h.settings.size());
    put_bytes(o, h.settings);
    // The filter may be -1, which goes out as FF FF; the reader casts the 16 bits back to int16_t
    // to regain the sign.
    put16(o, uint32_t(int16_t(h.filter)));
    put8(o, (uint32_t)h.depth);
    put8(o, h.has_save ? 1 : 0);
    put32(o, (uint32_t)h.save.size());
    put_bytes(o, h.save);
    put32(o, (uint32_t)h.files.size());
    for (const RecordedFile& f : h.files) {
        put16(o, (uint32_t)f.name.size());
        put_bytes(o, f.name);
        put32(o, f.size);
        put32(o, f.crc);
    }
    put32(o, h.files_crc);
}

// The tag, then just the fields that tag uses, in the order RecordingReader::next reads them. A
// change in one switch needs the same change in the other and a new version number, as nothing in
// the bytes marks where a field begins.
void encode_rec_event(std::vector<uint8_t>& o, const RecEvent& e) {
    put8(o, e.tag);
    switch (e.tag) {
    case RecKey: put_key(o, e.a, e.b); break;
    case RecPressed: case RecDown: case RecRepeats: put_key(o, e.a, e.b); put_varint(o, e.n); break;
    case RecWaiting: put_key(o, e.a, e.b); break;
    // No flag belongs here, so the scancode goes out as a plain byte; the reader refuses one with
    // the top bit set.
    case RecPressId: put8(o, (uint32_t)e.a); put_varint(o, e.n); break;
    case RecClose: put8(o, e.b ? 1 : 0); break;
    case RecTimer: put_varint(o, e.n); put8(o, e.m ? 1 : 0); break;
    case RecIdle: break;
    case RecPause: put_varint(o, (uint32_t)e.a); break;
    case RecWaitKey: put_key(o, e.a, e.b); put_varint(o, e.n); break;
    case RecAlert: put_zigzag(o, e.b); break;
    case RecDialog:
        put_zigzag(o, e.b);
        put_varint(o, (uint32_t)e.items.size());
        for (const RecDialogAnswer& it : e.items) {
            put_zigzag(o, it.d1);
            put8(o, it.selected ? 1 : 0);
        }
        break;
    case RecFile:
        // The result has three values, so REC_SHOT_FAILED is kept as it is and other nonzero
        // results become 1.
        put8(o, e.b == REC_SHOT_FAILED ? REC_SHOT_FAILED : e.b ? 1 : 0);
        put_varint(o, (uint32_t)e.text.size());
        put_bytes(o, e.text);
        break;
    case RecOpen: put8(o, (uint32_t)e.a); put8(o, e.b ? 1 : 0); put32(o, e.n); put8(o, e.m ? 1 : 0); break;
    case RecSafe: put8(o, e.b ? 1 : 0); break;
    case RecStart: put8(o, (uint32_t)e.b); break;
    case RecPass: put_varint(o, e.n); put32(o, e.m); break;
    default: break;
    }
    // The timer block comes last because the reader checks a pause's firings against its length,
    // which it must have read by then.
    if (rec_has_timers(e.tag)) put_timers(o, e);
}

// Closes the recording. `crc_before` must be the checksum of all bytes ahead of this event,
// including those already in `o`; it is carried on over the bytes added here. Earlier parts can
// thus have left the buffer long before.
void encode_rec_end(std::vector<uint8_t>& o, uint32_t crc_before, uint32_t passes, const std::string& state) {
    size_t start = o.size();
    put8(o, RecEnd);
    put_varint(o, passes);
    put32(o, (uint32_t)state.size());
    put_bytes(o, state);
    o.insert(o.end(), END_MARK, END_MARK + sizeof END_MARK);
    // The checksum covers the end mark but not its own four bytes.
    put32(o, crc32_update(crc_before, o.data() + start, o.size() - start));
}

// --- reading ---------------------------------------------------------------

bool RecordingReader::fail(std::string& err, size_t at, const std::string& what) {
    err = "at byte " + std::to_string(at) + ": " + what;
    return false;
}

// The bounds check that the reading helpers go through before they touch data_. It also sets cut_,
// which tells a file that stops too early from one that is malformed.
bool RecordingReader::need(size_t n, const char* what, std::string& err) {
    // pos_ never passes size_, so the subtraction cannot wrap, while pos_ + n could with a huge n.
    if (size_ - pos_ >= n) return true;
    // A whole file is not cut: its counts run past its own end.
    if (whole_) return fail(err, pos_, std::string(what) + " runs past the end of the file");
    cut_ = true;
    return fail(err, size_, std::string("the file ends inside ") + what + " (cut short)");
}

bool RecordingReader::u8(uint8_t& v, const char* what, std::string& err) {
    if (!need(1, what, err)) return false;
    v = data_[pos_++];
    return true;
}

bool RecordingReader::u16(uint16_t& v, const char* what, std::string& err) {
    if (!need(2, what, err)) return false;
    v = le16(data_ + pos_);
    pos_ += 2;
    return true;
}

bool RecordingReader::u32(uint32_t& v, const char* what, std::string& err) {
    if (!need(4, what, err)) return false;
    v = le32(data_ + pos_);
    pos_ += 4;
    return true;
}

// Undoes put_varint and accepts one spelling for each number, so that the same play has the same
// bytes. Errors point at the number's first byte, not at the byte that gave it away.
bool RecordingReader::varint(uint32_t& v, const char* what, std::string& err) {
    size_t at = pos_;
    v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b;
        if (!u8(b, what, err)) return false;
        // Four bytes carry 28 bits, so the fifth may add four more. The mask also catches its
        // continuation bit, which would ask for a sixth byte.
        if (i == 4 && (b & 0xF0)) return fail(err, at, std::string(what) + " is larger than 32 bits");
        v |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            // A last group of zero adds nothing: 80 00 would be a second way to write 0. A single
            // 00 is the right form and passes because i is 0.
            if (i > 0 && b == 0) return fail(err, at, std::string(what) + " is written longer than it needs");
            return true;
        }
    }
    return fail(err, at, std::string(what) + " is larger than 32 bits");
}

bool RecordingReader::zigzag(int32_t& v, const char* what, std::string& err) {
    uint32_t z;
    if (!varint(z, what, err)) return false;
    // Undoes the sign folding: an odd z flips all the bits of z >> 1. 3 gives 1 with its bits
    // flipped, which is -2, and 2 gives plain 1.
    v = int32_t((z >> 1) ^ (0u - (z & 1u)));
    return true;
}

// The length is checked against the bytes left before anything is copied, so a wild length in the
// file costs no memory.
bool RecordingReader::bytes(std::string& s, size_t len, const char* what, std::string& err) {
    if (!need(len, what, err)) return false;
    s.assign(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return true;
}

// Must run once before next, as it sets whole_ and leaves pos_ at the first event. `h` is filled
// as the reading goes, so after a false it can hold the fields that came before the error.
bool RecordingReader::read_header(RecordingHeader& h, std::string& err) {
    h = RecordingHeader{};
    const size_t tail = sizeof END_MARK + 4;
    // A file with the end mark in its place is complete, so its checksum is settled before
    // anything is parsed. Without the mark, reading goes on, so that a play cut short can still be
    // followed up to the cut. The smallest size that is looked at is 6 + 2 + 10 = 18 bytes.
    if (size_ >= sizeof MAGIC + 2 + tail && std::memcmp(data_ + size_ - tail, END_MARK, sizeof END_MARK) == 0) {
        if (le32(data_ + size_ - 4) != crc32_of(data_, size_ - 4))
            return fail(err, size_ - 4, "the file's checksum does not match its bytes");
        // From here on, a count that runs past the end is an error in the file and not a sign of a
        // cut.
        whole_ = true;
    }
    std::string magic;
    if (!bytes(magic, sizeof MAGIC, "the file's mark", err)) return false;
    if (std::memcmp(magic.data(), MAGIC, sizeof MAGIC) != 0)
        return fail(err, 0, "not a recording (it does not start with ENGREC)");
    uint16_t version;
    if (!u16(version, "the version", err)) return false;
    // The version follows the six bytes of the mark, hence byte 6 in these messages. It is tested
    // before any other field, since a different version may lay out the rest differently.
    if (version == 1)
        return fail(err, 6, "version 1, from an engine that saw a key only when it looked; this engine replays "
                            "version " + std::to_string(RECORDING_VERSION) + ": record the play again");
    if (version != RECORDING_VERSION)
        return fail(err, 6, "version " + std::to_string(version) + ", this engine reads version " +
                                std::to_string(RECORDING_VERSION));
    uint8_t flag;
    auto boolean = [&](bool& out, const char* what) {
        size_t at = pos_;
        if (!u8(flag, what, err)) return false;
        if (flag > 1) return fail(err, at, std::string(what) + " is " + std::to_string(flag) + ", not 0 or 1");
        out = flag != 0;
        return true;
    };
    // The limit is tested before the bytes are taken, so an overlong text is reported at its
    // length field.
    auto text16 = [&](std::string& out, size_t limit, const char* what) {
        uint16_t len;
        size_t at = pos_;
        if (!u16(len, what, err)) return false;
        if (len > limit) return fail(err, at, std::string(what) + " is longer than " + std::to_string(limit) + " bytes");
        return bytes(out, len, what, err);
    };
    if (!boolean(h.can_ask, "the dialog flag")) return false;
    if (!text16(h.quest, 255, "the quest's name")) return false;
    if (!boolean(h.has_settings, "the settings flag")) return false;
    if (!text16(h.settings, REC_TEXT_LIMIT, "the settings")) return false;
    // With the flag off the length must be 0, so that "no settings file" and "an empty settings
    // file" stay distinct and each has one form. The saved game follows the same rule.
    if (!h.has_settings && !h.settings.empty()) return fail(err, pos_, "settings bytes without a settings file");
    uint16_t filter;
    size_t at = pos_;
    if (!u16(filter, "the filter option", err)) return false;
    h.filter = int16_t(filter);
    if (h.filter < -1 || h.filter > 255) return fail(err, at, "the filter option " + std::to_string(h.filter) + " is not -1 to 255");
    at = pos_;
    if (!u8(flag, "the depth option", err)) return false;
    h.depth = flag;
    if (flag != 0 && flag != 15 && flag != 16 && flag != 24 && flag != 32)
        return fail(err, at, "the depth option " + std::to_string(flag) + " is not 0, 15, 16, 24 or 32");
    if (!boolean(h.has_save, "the saved game flag")) return false;
    uint32_t len;
    at = pos_;
    if (!u32(len, "the saved game's length", err)) return false;
    if (len > REC_SAVE_LIMIT) return fail(err, at, "the saved game is longer than " + std::to_string(REC_SAVE_LIMIT) + " bytes");
    if (!h.has_save && len) return fail(err, at, "saved game bytes without a saved game");
    if (!bytes(h.save, len, "the saved game", err)) return false;
    uint32_t count;
    at = pos_;
    if (!u32(count, "the number of quest files", err)) return false;
    if (count > REC_FILES_LIMIT) return fail(err, at, "more than " + std::to_string(REC_FILES_LIMIT) + " quest files");
    for (uint32_t i = 0; i < count; ++i) {
        RecordedFile f;
        at = pos_;
        if (!text16(f.name, 1024, "a quest file's name")) return false;
        if (f.name.empty() || f.name.find('\0') != std::string::npos)
            return fail(err, at, "a quest file's name is empty or holds a NUL");
        // Strictly rising names, so a duplicate is refused as well. file_differences walks the
        // table in this order and would report false differences otherwise.
        if (!h.files.empty() && !(h.files.back().name < f.name))
            return fail(err, at, "the quest files are not sorted by name");
        if (!u32(f.size, "a quest file's size", err) || !u32(f.crc, "a quest file's checksum", err)) return false;
        h.files.push_back(std::move(f));
    }
    at = pos_;
    if (!u32(h.files_crc, "the file table's checksum", err)) return false;
    if (h.files_crc != rec_files_crc(h.files)) return fail(err, at, "the file table's checksum does not match it");
    return true;
}

// Reads the block written by put_timers into e.timers, leaving 0 for timers that did not fire. For
// a pause, e.a must already be set.
bool RecordingReader::timers(RecEvent& e, std::string& err) {
    size_t at = pos_;
    uint8_t mask;
    if (!u8(mask, "the timer firings", err)) return false;
    // Timers are numbered in the order of their RecTimer events, so a bit at or above the
    // installed count names none of them. With two installed, mask 3 passes and mask 4 leaves 1
    // after the shift. This also means periods_[i] is set for each bit followed below.
    if (mask >> timers_installed_)
        return fail(err, at, "firings of a timer that was not installed (mask " + std::to_string(mask) + ", " +
                                 std::to_string(timers_installed_) + " timers)");
    for (int i = 0; i < REC_TIMERS; ++i) {
        if (!(mask & (1u << i))) continue;
        at = pos_;
        if (!varint(e.timers[i], "a timer's firings", err)) return false;
        // A count of 0 contradicts the mask bit, and the writer leaves such a timer out.
        if (e.timers[i] == 0 || e.timers[i] > REC_FIRINGS_LIMIT)
            return fail(err, at, "a timer fires " + std::to_string(e.timers[i]) + " times in one call");
        // Among these events just a pause records how long it lasted, so it gets a tighter limit;
        // the others have REC_FIRINGS_LIMIT alone.
        if (e.tag == RecPause) {
            const uint32_t most = rec_pause_firings_limit((uint32_t)e.a, periods_[i]);
            if (e.timers[i] > most)
                return fail(err, at, "timer " + std::to_string(i) + " fires " + std::to_string(e.timers[i]) +
                                         " times in a pause of " + std::to_string(e.a) + " ms (at most " +
                                         std::to_string(most) + ")");
        }
    }
    return true;
}

// Reads one event into `e`, which is cleared first, and tests its values as well as its form.
// After a false the position may be in the middle of an event, so the caller has to stop there.
// RecEnd is the last event, and a call after it fails.
bool RecordingReader::next(RecEvent& e, std::string& err) {
    e = RecEvent{};
    if (finished_) return fail(err, pos_, "no event after the end");
    const size_t start = pos_;
    // Running out exactly between two events is a cut too, as a finished play ends with RecEnd.
    if (pos_ == size_) {
        cut_ = true;
        return fail(err, pos_, "the file ends before the end of the play (cut short)");
    }
    e.tag = data_[pos_++];
    auto key = [&](bool flag_allowed) {
        size_t at = pos_;
        uint8_t b;
        if (!u8(b, "a key", err)) return false;
        e.a = b & 0x7F;
        e.b = b >> 7;
        // Scancodes 1 to 126 pass; 0 and 127 are refused.
        if (e.a == 0 || e.a >= 127) return fail(err, at, "scancode " + std::to_string(e.a) + " is not a key");
        if (!flag_allowed && e.b) return fail(err, at, "a flag where none belongs");
        return true;
    };
    auto flag = [&](int32_t& out, const char* what) {
        size_t at = pos_;
        uint8_t b;
        if (!u8(b, what, err)) return false;
        if (b > 1) return fail(err, at, std::string(what) + " is " + std::to_string(b) + ", not 0 or 1");
        out = b;
        return true;
    };
    switch (e.tag) {
    case RecKey: case RecWaiting:
        if (!key(true)) return false;
        break;
    case RecPressed: case RecRepeats:
        if (!key(true) || !varint(e.n, "a press id", err)) return false;
        break;
    case RecDown: case RecWaitKey:
        if (!key(true) || !varint(e.n, "a press id", err)) return false;
        // A press id belongs to a key that is down, so with the flag off it must be 0. pos_ - 1 is
        // the last byte of the id.
        if (!e.b && e.n) return fail(err, pos_ - 1, "a key up with a press id");
        break;
    case RecPressId:
        if (!key(false) || !varint(e.n, "a press id", err)) return false;
        break;
    case RecClose:
        if (!flag(e.b, "a close request")) return false;
        break;
    case RecTimer: {
        size_t at = pos_;
        if (!varint(e.n, "a timer's period", err)) return false;
        if (e.n == 0) return fail(err, at, "a timer with period 0");
        int32_t wakes;
        if (!flag(wakes, "a timer's wake flag")) return false;
        e.m = (uint32_t)wakes;
        // Tested before the period is stored, as periods_ has no room for one more. The slot taken
        // here is the timer's number in later firing masks.
        if (timers_installed_ == REC_TIMERS) return fail(err, start, "more than " + std::to_string(REC_TIMERS) + " timers");
        periods_[timers_installed_++] = e.n;
        break;
    }
    case RecIdle:
        break;
    case RecPause: {
        size_t at = pos_;
        uint32_t ms;
        if (!varint(ms, "a pause's length", err)) return false;
        // Ten million ms is a little under three hours, and the bound keeps the cast to int32_t
        // from going negative.
        if (ms > 10000000) return fail(err, at, "a pause of " + std::to_string(ms) + " ms");
        e.a = (int32_t)ms;
        break;
    }
    case RecAlert:
        if (!zigzag(e.b, "an alert's answer", err)) return false;
        break;
    case RecDialog: {
        if (!zigzag(e.b, "a dialog's result", err)) return false;
        size_t at = pos_;
        uint32_t count;
        if (!varint(count, "a dialog's item count", err)) return false;
        // Bounds the loop below, which adds to e.items for each answer.
        if (count > (uint32_t)REC_DIALOG_ITEMS) return fail(err, at, "a dialog of " + std::to_string(count) + " items");
        for (uint32_t i = 0; i < count; ++i) {
            RecDialogAnswer it;
            int32_t sel;
            if (!zigzag(it.d1, "a dialog item", err) || !flag(sel, "a dialog item's tick")) return false;
            it.selected = sel != 0;
            e.items.push_back(it);
        }
        break;
    }
    case RecFile: {
        size_t result_at = pos_;
        uint8_t result;
        if (!u8(result, "a screenshot's result", err)) return false;
        // REC_SHOT_FAILED is the highest of the three results, so one comparison covers the range.
        if (result > REC_SHOT_FAILED)
            return fail(err, result_at, "a screenshot's result is " + std::to_string(result) + ", not 0, 1 or 2");
        e.b = result;
        size_t at = pos_;
        uint32_t len;
        if (!varint(len, "a file name's length", err)) return false;
        if (len >= REC_TEXT_LIMIT) return fail(err, at, "a file name of " + std::to_string(len) + " bytes");
        if (!bytes(e.text, len, "a file name", err)) return false;
        if (e.text.find('\0') != std::string::npos) return fail(err, at, "a file name holds a NUL");
        break;
    }
    case RecOpen: {
        size_t at = pos_;
        uint8_t depth;
        if (!u8(depth, "a display's depth", err)) return false;
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return fail(err, at, "a display of depth " + std::to_string(depth));
        e.a = depth;
        int32_t windowed;
        if (!flag(e.b, "a display's result") || !u32(e.n, "a display's size", err) || !flag(windowed, "a display's window flag"))
            return false;
        e.m = (uint32_t)windowed;
        break;
    }
    case RecSafe:
        if (!flag(e.b, "a display's result")) return false;
        break;
    case RecStart: {
        size_t at = pos_;
        uint8_t bits;
        if (!u8(bits, "the start choices", err)) return false;
        if (bits > 3) return fail(err, at, "start choices " + std::to_string(bits));
        e.b = bits;
        break;
    }
    case RecPass: {
        size_t at = pos_;
        if (!varint(e.n, "a pass number", err) || !u32(e.m, "a pass checksum", err)) return false;
        // Pass numbers rise by one: after pass 7 nothing but pass 8 is accepted, so a lost or
        // repeated stretch shows up here.
        if (e.n != last_pass_ + 1)
            return fail(err, at, "pass " + std::to_string(e.n) + " follows pass " + std::to_string(last_pass_));
        last_pass_ = e.n;
        break;
    }
    case RecEnd: {
        size_t at = pos_;
        uint32_t len;
        if (!varint(e.n, "the number of passes", err)) return false;
        if (!u32(len, "the final state's length", err)) return false;
        if (len > REC_STATE_LIMIT) return fail(err, at, "a final state of " + std::to_string(len) + " bytes");
        if (!bytes(e.text, len, "the final state", err)) return false;
        std::string mark;
        at = pos_;
        if (!bytes(mark, sizeof END_MARK, "the end mark", err)) return false;
        if (std::memcmp(mark.data(), END_MARK, sizeof END_MARK) != 0) return fail(err, at, "the end mark is not RECEND");
        uint32_t crc;
        at = pos_;
        if (!u32(crc, "the file's checksum", err)) return false;
        // `at` is where the checksum starts, so the sum covers all bytes before it, as in
        // encode_rec_end. This test matters for a file with bytes after its end, where read_header
        // found no mark at the tail and checked nothing.
        if (crc != crc32_of(data_, at)) return fail(err, at, "the file's checksum does not match its bytes");
        if (pos_ != size_) return fail(err, pos_, std::to_string(size_ - pos_) + " bytes after the end");
        finished_ = true;
        return true;
    }
    default:
        return fail(err, start, "unknown event tag " + std::to_string(e.tag));
    }
    if (rec_has_timers(e.tag) && !timers(e, err)) return false;
    return true;
}

// Reads a recording from start to end without playing it. On false, `s` still tells how far it
// got: header_read, the events and passes counted so far, and whether the file was cut short.
bool check_recording(const uint8_t* data, size_t size, RecordingHeader& h, RecordingSummary& s, std::string& err) {
    s = RecordingSummary{};
    RecordingReader r(data, size);
    if (!r.read_header(h, err)) {
        s.cut = r.cut();
        return false;
    }
    s.header_read = true;
    RecEvent e;
    for (;;) {
        if (!r.next(e, err)) {
            s.cut = r.cut();
            return false;
        }
        if (e.tag == RecEnd) break;
        if (e.tag == RecPass) s.passes = e.n;
        ++s.events;
    }
    // The loop leaves with `e` holding the end event, whose n is the number of passes and whose
    // text is the final state. That event is not counted in s.events.
    s.passes = e.n;
    s.state = std::move(e.text);
    return true;
}

// --- the quest's files -------------------------------------------------------

namespace {

// Folders whose files belong to the quest's data. quest_file_table lists their contents and
// game_file_named recognizes paths in them, so a folder added here changes both, and old
// recordings will then show its files as new.
const char* const DATA_FOLDERS[] = {"Maps", "Tilesets", "Playersets", "Charsets", "Monstersets", "Dialogsets",
                                    "Magicsets", "Graphic", "Texts", "Store", "Musics"};

// Size and checksum come from one reading in 64 KB pieces, so a large file is never held in memory
// whole. `name` is the path within the quest, used in the table and in messages; `full` is what
// gets opened.
bool file_entry(const fs::path& full, const std::string& name, RecordedFile& f, std::string& err) {
    std::string why;
    FILE* in = open_data_file(full.c_str(), "rb", &why);
    if (!in) {
        err = name + ": " + why;
        return false;
    }
    f.name = name;
    f.size = 0;
    f.crc = 0;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) {
        f.crc = crc32_update(f.crc, buf, got);
        f.size += (uint32_t)got;
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the stream is closed.
    bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) err = name + ": cannot be read";
    return !bad;
}

}  // namespace

// Lists the quest's data files with size and checksum, sorted by name. Files and folders that do
// not exist are passed over without an error. On false, `out` may hold the entries made before the
// failure.
bool quest_file_table(const std::string& dir, const std::vector<std::string>& skip,
                      std::vector<RecordedFile>& out, std::string& err) {
    out.clear();
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path root(dir);
    if (fs::is_regular_file(root / "Engine.prj", ec)) names.push_back("Engine.prj");
    if (fs::is_regular_file(root / "Quest.ini", ec)) names.push_back("Quest.ini");
    for (const char* folder : DATA_FOLDERS) {
        if (!fs::is_directory(root / folder, ec)) continue;
        // Links to files are listed like files, but links to folders are not entered, which is how
        // this iterator works by default. An error ends the loop and is reported after it.
        fs::recursive_directory_iterator it(root / folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            // Names are relative to the quest folder with forward slashes, so the table does not
            // depend on where the quest lies.
            names.push_back(it->path().lexically_relative(root).generic_string());
            if (names.size() > REC_FILES_LIMIT) {
                err = "more than " + std::to_string(REC_FILES_LIMIT) + " data files";
                return false;
            }
        }
        if (ec) {
            err = std::string(folder) + ": " + ec.message();
            return false;
        }
    }
    // Folders are listed in no set order. This byte order is the one read_header demands.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Skipped files are passed over before they are opened, so an unreadable one does no harm.
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        RecordedFile f;
        if (!file_entry(root / name, name, f, err)) return false;
        out.push_back(std::move(f));
    }
    return true;
}

namespace {

// Device and inode together name a file on disk whichever path led to it, so links and different
// spellings of one path compare equal.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// stat follows links, so the id is that of the target. False when nothing is there, with `id` left
// alone.
bool id_of(const fs::path& p, FileId& id) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Whether `folder` or a folder above it is `ancestor`.
bool inside(fs::path folder, const FileId& ancestor) {
    for (int up = 0; up < 256; ++up) {
        FileId id;
        if (id_of(folder, id) && id == ancestor) return true;
        // At the root parent_path gives the root again, so the climb has to end here.
        if (!folder.has_relative_path()) return false;
        folder = folder.parent_path();
    }
    return false;
}

}  // namespace

// Says in words which of the quest's own files `path` is or would become, or gives an empty string
// when it is none. The file need not exist. An existing one is matched by identity, so another
// spelling, a symbolic link or a hard link is recognized; a new one is matched by the folder it
// would be made in and its name.
std::string game_file_named(const std::string& dir, const std::string& path) {
    if (path.empty()) return "";
    std::error_code ec;
    const fs::path root = fs::absolute(dir, ec);
    if (ec) return "";
    // A relative path is taken from the quest folder, not from the current one.
    fs::path p = fs::path(path).is_absolute() ? fs::path(path) : root / path;
    // A link that leads nowhere yet: creating the file would make its target.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // Stops at a path that is no link, or at a link that already leads somewhere, since stat
        // handles that one. The limit of 40 ends a ring of links.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(p.c_str(), &st) == 0) break;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative link counts from the folder the link is in.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    FileId target, quest;
    struct stat st;
    const bool exists = ::stat(p.c_str(), &st) == 0;
    if (exists) target = {st.st_dev, st.st_ino};
    // The folder the file is in, or would be made in, with every link resolved.
    const fs::path in_folder = exists ? fs::weakly_canonical(p, ec).parent_path() : fs::weakly_canonical(p.parent_path(), ec);
    FileId made_in;
    // A new file has no id yet, so its folder is compared with the quest folder instead.
    const bool in_quest = !exists && id_of(root, quest) && id_of(in_folder, made_in) && made_in == quest;
    // The game reads these by name in the quest folder, or makes them there.
    for (const char* name : {"Engine.ini", "Engine.prj", "Quest.ini", "Save.dat"}) {
        FileId f;
        // An existing file matches by id, so its own name does not matter; a new one must be in
        // the quest folder under exactly this name.
        if (exists ? id_of(root / name, f) && f == target : in_quest && p.filename() == name)
            return std::string("the quest's ") + name;
    }
    for (const char* data : DATA_FOLDERS) {
        FileId f;
        if (!id_of(root / data, f)) continue;
        if (inside(in_folder, f)) return std::string("a file under the quest's ") + data + "/";
        // Another name (a hard link) of a file in there.
        if (!exists || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
        // A file with a single link has no place but in_folder, tested above. With two or more,
        // another name for it may be in this folder, and searching for its id is the way to find
        // out.
        fs::recursive_directory_iterator it(root / data, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            FileId e;
            if (it->is_regular_file(ec) && id_of(it->path(), e) && e == target)
                return std::string("a file under the quest's ") + data + "/";
        }
    }
    return "";
}

// Walks both sorted tables side by side and always handles the smaller name first. With a, b, d
// recorded and a, c, d now, b is missing, c is new, and d is compared by size and checksum. A
// table out of order would give wrong results.
std::vector<FileDifference> file_differences(const std::vector<RecordedFile>& recorded,
                                             const std::vector<RecordedFile>& now,
                                             const std::vector<std::string>& skip) {
    std::vector<FileDifference> out;
    auto add = [&](const std::string& name, const char* what) {
        if (std::find(skip.begin(), skip.end(), name) == skip.end()) out.push_back({name, what});
    };
    size_t i = 0, j = 0;
    while (i < recorded.size() || j < now.size()) {
        // The end of a table is tested before its entry is read. Once one table runs out, the rest
        // of the other is reported entry by entry.
        if (j == now.size() || (i < recorded.size() && recorded[i].name < now[j].name)) {
            add(recorded[i++].name, "is missing");
        } else if (i == recorded.size() || now[j].name < recorded[i].name) {
            add(now[j++].name, "is new");
        } else {
            if (recorded[i].size != now[j].size || recorded[i].crc != now[j].crc) add(now[j].name, "changed");
            ++i;
            ++j;
        }
    }
    return out;
}

// One line for each difference, up to `limit`, and then a count of the rest: five differences with
// a limit of 3 give three lines and "and 2 more".
std::vector<std::string> compare_file_tables(const std::vector<RecordedFile>& recorded,
                                             const std::vector<RecordedFile>& now,
                                             const std::vector<std::string>& skip, size_t limit) {
    std::vector<std::string> lines;
    std::vector<FileDifference> all = file_differences(recorded, now, skip);
    for (size_t k = 0; k < all.size() && k < limit; ++k) lines.push_back(all[k].name + " " + all[k].what);
    if (all.size() > limit) lines.push_back("and " + std::to_string(all.size() - limit) + " more");
    return lines;
}

// The path relative to `dir`, in the form the file table uses, or an empty string when it is
// outside or is `dir` itself. For a quest in /q, "Maps/a" stays "Maps/a" and "../x" gives nothing.
std::string name_inside(const std::string& dir, const std::string& path) {
    if (path.empty()) return "";
    std::error_code ec;
    fs::path p(path);
    fs::path base = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    // Both sides have their links resolved, so a link that leads out of the folder counts as
    // outside. The weak form accepts a file that does not exist yet.
    fs::path full = fs::weakly_canonical(p.is_absolute() ? p : fs::path(dir) / p, ec);
    if (ec) return "";
    fs::path rel = full.lexically_relative(base);
    std::string s = rel.generic_string();
    if (s.empty() || s == "." || s.compare(0, 2, "..") == 0) return "";
    return s;
}

// A quick look at the first six bytes, with the size tested first so that short data is not read
// past its end. A true result says nothing about the version or the checksum; check_recording
// settles those.
bool looks_like_recording(const uint8_t* data, size_t size) {
    return size >= sizeof MAGIC && std::memcmp(data, MAGIC, sizeof MAGIC) == 0;
}
