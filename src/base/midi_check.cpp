// MIDI checking walks the file the way Allegro's player does: running status
// survives meta and system exclusive events, and a track is over at its
// End-of-Track event.
#include <allegro.h>

#include "base/midi_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"

namespace {

bool fail(std::string* err, const std::string& msg) {
    if (err) *err = msg;
    return false;
}

std::string num(int64_t v) { return std::to_string(v); }

std::string hex(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02X", unsigned(v) & 0xFFu);
    return buf;
}


// A tick of the player must last at least one timer unit (1193 of them a
// millisecond); counting whole milliseconds keeps the estimate safe.
constexpr uint32_t TIMER_UNITS_PER_MS = 1193;

// Walks one track from its first byte to End-of-Track. pos never exceeds len, which keeps the len
// - pos tests from wrapping around, and it also supplies the byte offset in error messages.
struct TrackWalk {
    const uint8_t* t;
    size_t len;
    size_t pos;
    int division;
    std::string where;  // "track N" for messages
    std::string* err;
    uint64_t ticks;     // length of the track so far

    bool bad(const std::string& what) const {
        return fail(err, where + ", byte " + num(int64_t(pos)) + ": " + what);
    }

    // Variable-length number of at most 4 bytes, all inside the track.
    bool var_len(uint32_t* out, const char* what) {
        // Each byte adds 7 bits, highest first, and a clear top bit ends the number: 0x81 0x48
        // gives 1 * 128 + 72 = 200. Four bytes make at most 28 bits, so v cannot overflow.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= len) return bad(std::string("track ends inside a ") + what);
            const uint8_t b = t[pos++];
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return true;
            }
        }
        return bad(std::string(what) + " is longer than 4 bytes");
    }

    bool data_bytes(int n) {
        if (len - pos < size_t(n)) return bad("track ends inside an event");
        for (int i = 0; i < n; ++i)
            if (t[pos + i] & 0x80) {
                // Moves to the offending byte so that the message names its position.
                pos += i;
                return bad("data byte " + hex(t[pos]) + " is not below 0x80");
            }
        pos += n;
        return true;
    }

    bool skip(uint32_t n, const char* what) {
        // Compared with the remaining length, not as pos + n, so a huge n cannot overflow the sum.
        if (len - pos < n)
            return bad(std::string(what) + " of " + num(n) + " bytes runs past the end of the track");
        pos += n;
        return true;
    }

    bool walk() {
        // Zero means that no channel status has been seen yet.
        int running = 0;
        for (;;) {
            if (pos >= len) return bad("track ends without End-of-Track");
            uint32_t delta;
            if (!var_len(&delta, "delta time")) return false;
            ticks += delta;
            if (pos >= len) return bad("track ends after a delta time");
            int status = t[pos];
            // A set top bit marks a status byte. Only channel messages below 0xF0 become the
            // running status, so one in force survives the meta and exclusive events between
            // notes.
            if (status & 0x80) {
                ++pos;
                if (status < 0xF0) running = status;
            } else {
                // This byte is already the first data byte of a repeated status, so pos stays on
                // it for data_bytes to check.
                if (!running) return bad("data byte " + hex(status) + " with no running status");
                status = running;
            }
            if (status < 0xF0) {
                const int kind = status >> 4;
                // Program change (0xC) and channel pressure (0xD) carry one data byte, the other
                // channel messages two.
                if (!data_bytes(kind == 0xC || kind == 0xD ? 1 : 2)) return false;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t n;
                if (!var_len(&n, "system exclusive length") || !skip(n, "system exclusive data")) return false;
            } else if (status == 0xFF) {
                if (pos >= len) return bad("track ends inside a meta event");
                const int type = t[pos];
                if (type & 0x80) return bad("meta event type " + hex(type) + " is not below 0x80");
                ++pos;
                uint32_t n;
                if (!var_len(&n, "meta event length")) return false;
                if (type == 0x2F) {
                    if (n != 0) return bad("End-of-Track has length " + num(n) + ", not 0");
                    // The event must end exactly where the chunk does. This is the one way for the
                    // walk to succeed.
                    if (pos != len)
                        return bad("End-of-Track comes " + num(int64_t(len - pos)) +
                                   " bytes before the end of the track");
                    return true;
                }
                if (type == 0x51) {
                    if (n != 3) return bad("tempo event has length " + num(n) + ", not 3");
                    if (len - pos < 3) return bad("track ends inside a tempo event");
                    // The tempo is read without moving pos; the common skip below passes over its
                    // 3 bytes. With division 480, a tempo of 500000 gives 500 * 1193 = 596500 and
                    // passes, while 999 rounds down to 0 milliseconds and is refused for any
                    // division.
                    const uint32_t tempo = be24(t + pos);
                    // The player must still advance at least one timer unit a tick.
                    if (uint64_t(tempo / 1000) * TIMER_UNITS_PER_MS < uint64_t(division))
                        return bad("tempo of " + num(tempo) + " microseconds a quarter note is too fast");
                }
                if (!skip(n, "meta event")) return false;
            } else {
                // pos has already passed the status byte, so it steps back for the message to
                // point at it.
                --pos;
                return bad("status byte " + hex(status) + " does not belong in a MIDI file");
            }
        }
    }
};

// A view into the caller's buffer that owns nothing, so the buffer must outlive it.
struct Chunk {
    const uint8_t* data;
    size_t len;
};

// Header and track chunks of a checked-so-far file.
bool read_chunks(const uint8_t* data, size_t size, int* division, std::vector<Chunk>* tracks,
                 std::string* err) {
    if (size > MIDI_MAX_FILE_BYTES)
        return fail(err, "file is " + num(int64_t(size)) + " bytes: larger than " +
                             num(int64_t(MIDI_MAX_FILE_BYTES)));
    if (size < 14) return fail(err, "file is too short for a MIDI header");
    if (data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd')
        return fail(err, "not a MIDI file (no 'MThd' header)");
    const uint32_t hlen = be32(data + 4);
    if (hlen != 6) return fail(err, "MIDI header is " + num(hlen) + " bytes, not 6");
    const int format = be16(data + 8), count = be16(data + 10), div = be16(data + 12);
    if (format > 1) return fail(err, "MIDI format " + num(format) + " is not supported (only 0 and 1)");
    if (count < 1 || count > MIDI_MAX_TRACKS)
        return fail(err, num(count) + " tracks: 1 to " + num(MIDI_MAX_TRACKS) + " are supported");
    // A division with its top bit set means time-code frames, not ticks a quarter note, and is
    // refused. The lower bound rules out zero.
    if (div < 1 || div > 0x7FFF)
        return fail(err, "division " + num(div) + " is not 1 to 32767 ticks a quarter note");
    *division = div;
    // The file header is an 8-byte chunk header plus the 6 bytes checked above.
    size_t pos = 14;
    tracks->clear();
    for (int i = 0; i < count; ++i) {
        const std::string where = "track " + num(i + 1);
        // pos stays within size because each chunk length is checked before it is added, so this
        // subtraction cannot wrap around.
        if (size - pos < 8) return fail(err, where + ": file ends before its chunk header");
        if (std::string(reinterpret_cast<const char*>(data + pos), 4) != "MTrk")
            return fail(err, where + ": no 'MTrk' chunk at byte " + num(int64_t(pos)));
        const uint32_t len = be32(data + pos + 4);
        pos += 8;
        if (len > size - pos)
            return fail(err, where + ": chunk of " + num(len) + " bytes runs past the end of the file");
        tracks->push_back({data + pos, len});
        pos += len;
    }
    // Bytes after the last declared track are ignored here, and midi_prepare does not copy them.
    return true;
}

// Walks each track with a fresh state, as running status does not carry over between tracks. The
// song lasts as long as its longest track, so some tracks may have no length as long as one does.
bool check_tracks(int division, const std::vector<Chunk>& tracks, std::string* err) {
    uint64_t longest = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrackWalk w{tracks[i].data, tracks[i].len, 0, division, "track " + num(int64_t(i) + 1), err, 0};
        if (!w.walk()) return false;
        longest = std::max(longest, w.ticks);
    }
    // Looped, a song of no length would restart without end in one timer call.
    if (longest == 0) return fail(err, "music lasts 0 ticks");
    return true;
}

// Appends the highest byte first, the order that be32 reads.
void put_be32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// Zero delta time, then an empty text event: nothing to hear, and the scan
// reads the zero as an event without status and the text event in step.
const uint8_t SCAN_STEP_PREFIX[4] = {0x00, 0xFF, 0x01, 0x00};

// A read-only PACKFILE over a buffer, so load_midi_pf reads our safe copy.
struct MemoryFile {
    // The buffer is borrowed and must stay alive until the PACKFILE is closed.
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// There is nothing to release, since the buffer belongs to the caller.
int mf_close(void*) { return 0; }
int mf_getc(void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    return m->pos < m->size ? m->data[m->pos++] : EOF;
}
// Only steps back: the buffer is read-only and still holds the byte that was read, so c is not
// stored.
int mf_ungetc(int c, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    if (m->pos == 0) return EOF;
    --m->pos;
    return c;
}
long mf_read(void* p, long n, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    if (n <= 0) return 0;
    // Near the end this gives a short read, and the returned count tells the loader how many bytes
    // it got.
    const size_t k = std::min(size_t(n), m->size - m->pos);
    std::memcpy(p, m->data + m->pos, k);
    m->pos += k;
    return long(k);
}
int mf_putc(int, void*) { return EOF; }
long mf_write(const void*, long, void*) { return 0; }
// The offset counts from the current position and only moves forward. A seek past the end fails
// and leaves pos where it was.
int mf_seek(void* u, int offset) {
    auto* m = static_cast<MemoryFile*>(u);
    if (offset < 0 || size_t(offset) > m->size - m->pos) return -1;
    m->pos += size_t(offset);
    return 0;
}
int mf_eof(void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    return m->pos >= m->size;
}
int mf_error(void*) { return 0; }

// The entries are positional and must keep the order of Allegro's PACKFILE_VTABLE.
const PACKFILE_VTABLE memory_vtable = {mf_close, mf_getc, mf_ungetc, mf_read, mf_putc,
                                       mf_write, mf_seek,  mf_eof,    mf_error};

}  // namespace

// Runs the two stages that midi_prepare also starts with, without building a copy.
bool midi_check(const uint8_t* data, size_t size, std::string* err) {
    int division;
    std::vector<Chunk> tracks;
    return read_chunks(data, size, &division, &tracks, err) && check_tracks(division, tracks, err);
}

// Follows the player's patch scan, which expects an event first and a delta time after it, though
// a track starts with a delta time. A one-byte delta does no harm: it has no top bit, so with no
// running status it counts as no event and is then read as the delta. A longer one, such as 0x81
// 0x48, would be taken for a status byte.
bool midi_patch_scan_safe(const uint8_t* t, size_t len, std::string* err) {
    size_t p = 0;
    int running = 0;
    auto bad = [&](const std::string& what) {
        return fail(err, "the player's patch scan " + what + " at byte " + num(int64_t(p)));
    };
    // The scan's own length reader: no limit on its byte count.
    auto var_len = [&](uint64_t* out) {
        uint64_t v = 0;
        for (;;) {
            if (p >= len) return false;
            const uint8_t b = t[p++];
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        *out = v;
        return true;
    };
    const char* past_end = "reads past the end of the track";
    while (p < len) {
        int event = t[p];
        if (event & 0x80) {
            ++p;
            if (event != 0xF0 && event != 0xF7 && event != 0xFF) running = event;
        } else {
            // p does not move, because this byte belongs to the event's data or, with no status
            // yet, to the delta time.
            event = running;
        }
        uint64_t n = 0;
        switch (event >> 4) {
        case 0xC:
        case 0x9:
            if (p >= len) return bad(past_end);
            // The program or note number serves as an index into a 128-entry table, so 128 and
            // above must be refused here.
            if (t[p] >= 128) return bad("marks entry " + num(t[p]) + " of a 128-entry table");
            p += event >> 4 == 0xC ? 1 : 2;
            break;
        case 0x8:
        // These steps may pass the end of the track; the p > len test after the switch catches
        // that before anything more is read.
        case 0xA:
        case 0xB:
        case 0xE: p += 2; break;
        case 0xD: p += 1; break;
        case 0xF:
            if (event == 0xF0 || event == 0xF7) {
                if (!var_len(&n)) return bad(past_end);
            } else if (event == 0xF2) {
                n = 2;
            } else if (event == 0xF3) {
                n = 1;
            } else if (event == 0xFF) {
                // Passes the meta type; the length that follows is read with its own bounds check.
                ++p;
                if (!var_len(&n)) return bad(past_end);
            }
            // n is compared with len first so that len - n cannot wrap around.
            if (n > len || p > len - n) return bad("jumps past the end of the track");
            p += size_t(n);
            break;
        default: break;
        }
        if (p > len) return bad(past_end);
        // A track that ends exactly after an event has no further delta time to read.
        if (p < len && !var_len(&n)) return bad(past_end);
    }
    return true;
}

// Rebuilds the file as its header and checked tracks, then runs the patch scan over each rebuilt
// track, so the test sees the bytes the loader will get.
bool midi_prepare(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* err) {
    int division;
    std::vector<Chunk> tracks;
    if (!read_chunks(data, size, &division, &tracks, err) || !check_tracks(division, tracks, err)) return false;
    // The header is copied unchanged, which stays correct because each track is written back once
    // and the track count is the same.
    out->assign(data, data + 14);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Chunk& c = tracks[i];
        // Reading the first byte is valid because check_tracks has refused empty tracks. A set top
        // bit means a delta time of several bytes, the case that needs the prefix: the scan reads
        // its zero as a delta, passes the empty text event, and then meets the long delta where it
        // expects one.
        const bool long_first_delta = c.data[0] & 0x80;
        // Kept as an offset, not a pointer, because the inserts may move the vector's storage.
        const size_t at = out->size();
        out->insert(out->end(), {'M', 'T', 'r', 'k'});
        // The length must include the prefix: a 100-byte track that gets one is declared as 104.
        put_be32(*out, uint32_t(c.len + (long_first_delta ? sizeof SCAN_STEP_PREFIX : 0)));
        if (long_first_delta) out->insert(out->end(), SCAN_STEP_PREFIX, SCAN_STEP_PREFIX + sizeof SCAN_STEP_PREFIX);
        out->insert(out->end(), c.data, c.data + c.len);
        std::string why;
        // The 8 bytes skipped are the chunk's tag and length.
        if (!midi_patch_scan_safe(out->data() + at + 8, out->size() - at - 8, &why)) {
            // Earlier tracks are already in out, so it is emptied to leave no partial file behind.
            out->clear();
            return fail(err, "track " + num(int64_t(i) + 1) + ": " + why);
        }
    }
    return true;
}

// Loads the prepared copy through the in-memory PACKFILE. The copy and its reader are locals, so
// the file is closed before they go out of scope. The caller owns the returned MIDI and frees it
// with destroy_midi; null means failure.
MIDI* midi_load_checked(const uint8_t* data, size_t size, std::string* err) {
    std::vector<uint8_t> safe;
    if (!midi_prepare(data, size, &safe, err)) return nullptr;
    MemoryFile mf{safe.data(), safe.size(), 0};
    PACKFILE* pf = pack_fopen_vtable(&memory_vtable, &mf);
    if (!pf) {
        fail(err, "out of memory");
        return nullptr;
    }
    MIDI* m = load_midi_pf(pf);
    pack_fclose(pf);
    if (!m) fail(err, "the MIDI loader refused the file");
    return m;
}
