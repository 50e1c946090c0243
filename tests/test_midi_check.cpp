// The MIDI check: what it refuses, what it lets through, and the safe copy
// that keeps the player's patch scan in step without changing the music.
#include <allegro.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/midi_check.h"
#include "base/picture.h"
#include "support/fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of v, highest first, so put_be(b, 0x0102, 2) adds 01 02. Higher
// bits of v are dropped, and bytes may be at most 4, as v has 32 bits.
void put_be(Bytes& b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// An End-of-Track with no delay before it. A track made of this alone lasts 0 ticks, which the "no
// length" case relies on.
const Bytes END = {0x00, 0xFF, 0x2F, 0x00};

// Track data followed by End-of-Track a tick later.
Bytes track(Bytes events) {
    // The one-tick delay gives even a track whose events all fall at tick 0 some length; otherwise
    // the tempo-only files would be refused with "music lasts 0 ticks".
    events.insert(events.end(), {0x01, 0xFF, 0x2F, 0x00});
    return events;
}

// Lays out a 14-byte header, then each track as an 8-byte chunk header and its data. The tests
// patch fields by offset: format at 8, track count at 10, division at 12, first chunk at 14, its
// length at 18, its data from 22. Nothing is validated here, so bad values go straight into the
// file.
Bytes midi_file(const std::vector<Bytes>& tracks, int format = 1, int division = 96) {
    Bytes f = {'M', 'T', 'h', 'd'};
    put_be(f, 6, 4);
    put_be(f, uint32_t(format), 2);
    put_be(f, uint32_t(tracks.size()), 2);
    put_be(f, uint32_t(division), 2);
    for (const Bytes& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        put_be(f, uint32_t(t.size()), 4);
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

// Note on and off of middle C, a quarter note at 96 ticks apart.
const Bytes NOTE = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};

// An empty result means accepted. A refusal that leaves no message becomes "?", so it can't be
// mistaken for a pass.
std::string check(const Bytes& f) {
    std::string err;
    return midi_check(f.data(), f.size(), &err) ? std::string() : (err.empty() ? "?" : err);
}

TEST(MidiCheck, ValidFilesPass) {
    // One 0x90 status serves four note events; the last two end their notes with velocity 0
    // instead of a note-off.
    Bytes running = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x10, 0x3C, 0x00, 0x00, 0x3E, 0x00};
    // After the text "hi", the bytes 3C 00 carry no status of their own, so they are accepted only
    // if the meta event leaves the running 0x90 in force.
    Bytes meta_between = {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x10, 0x3C, 0x00};
    // Covers both length-prefixed forms, 0xF0 and 0xF7. The second holds 0xF3 as data, a value
    // that is refused where a status byte is expected.
    Bytes sysex = {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00, 0xF7, 0x02, 0xF3, 0x01};
    // 0x07A120 is 500000 microseconds a quarter note.
    Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    // Four bytes of seven bits each give 0x0FFFFFFF, or 268435455 ticks, the most a four-byte
    // delta can hold.
    Bytes longest_delta = {0xFF, 0xFF, 0xFF, 0x7F, 0xC9, 0x05};
    Bytes every_channel_message = {0x00, 0x80, 1, 2, 0x00, 0xA0, 1, 2, 0x00, 0xB0, 1, 2, 0x00, 0xC0, 1,
                                   0x00, 0xD0, 1, 0x00, 0xE0, 1, 2};
    std::vector<Bytes> many(MIDI_MAX_TRACKS, track(NOTE));
    const std::pair<const char*, Bytes> cases[] = {
        {"one note", midi_file({track(NOTE)}, 0)},
        {"running status", midi_file({track(running)})},
        {"running status across a meta event", midi_file({track(meta_between)})},
        {"system exclusive", midi_file({track(sysex)})},
        {"tempo", midi_file({track(tempo)})},
        {"longest delta time", midi_file({track(longest_delta)})},
        {"every channel message", midi_file({track(every_channel_message)})},
        {"32 tracks", midi_file(many)},
        {"division 0x7FFF", midi_file({track(tempo)}, 1, 0x7FFF)},
        {"bytes after the last track", [] {
             // The header counts one track, so X and Y lie outside every chunk and must be
             // ignored.
             Bytes f = midi_file({track(NOTE)});
             f.insert(f.end(), {'X', 'Y'});
             return f;
         }()},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(check(file), "") << name;
}

// The message is looked for anywhere inside the reported error, so it may leave out the track and
// byte position that precede it.
struct BadMidi {
    const char* name;
    Bytes file;
    const char* message;
};

// Overwrites big-endian bytes in a copy and leaves the caller's file and its size alone. An offset
// beyond the end throws through at() instead of writing outside the vector.
Bytes with_header(Bytes f, size_t at, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) f.at(at++) = uint8_t(v >> (8 * i));
    return f;
}

TEST(MidiCheck, MalformedFilesAreRefused) {
    const Bytes good = midi_file({track(NOTE)});
    std::vector<Bytes> too_many(MIDI_MAX_TRACKS + 1, track(NOTE));
    Bytes huge = good;
    // One byte over the limit. Bytes after the last track are otherwise accepted, so size is the
    // only reason for refusing this file.
    huge.resize(MIDI_MAX_FILE_BYTES + 1);
    Bytes header7 = good;
    // A byte is really added after the header, so the declared length of 7 matches the layout and
    // the first track still follows it; only the length itself is at fault.
    header7.insert(header7.begin() + 14, 0);
    header7[7] = 7;
    // Most cases break one thing in an otherwise valid file, so the expected message shows which
    // rule fired. The tempo limit depends on the division: 10000 microseconds a quarter note is
    // about 104 a tick at 96 ticks, but about 0.3 at 32767. Byte positions count from 0 at the
    // start of the track data, so in 00 C0 90 the bad byte is byte 2.
    const std::vector<BadMidi> cases = {
        {"too short", Bytes(good.begin(), good.begin() + 10), "too short for a MIDI header"},
        {"not MIDI", with_header(good, 0, 0x52494646, 4), "not a MIDI file"},
        {"header of 7 bytes", header7, "MIDI header is 7 bytes, not 6"},
        {"format 2", with_header(good, 8, 2, 2), "MIDI format 2 is not supported"},
        {"no tracks", with_header(good, 10, 0, 2), "0 tracks: 1 to 32 are supported"},
        {"33 tracks", midi_file(too_many), "33 tracks: 1 to 32 are supported"},
        {"division 0", with_header(good, 12, 0, 2), "division 0 is not 1 to 32767"},
        {"time-code division", with_header(good, 12, 0xE728, 2), "division 59176 is not 1 to 32767"},
        {"file too large", huge, "larger than 4194304"},
        {"track past the file", with_header(good, 18, 100, 4), "track 1: chunk of 100 bytes runs past the end of the file"},
        {"missing track", with_header(good, 10, 2, 2), "track 2: file ends before its chunk header"},
        {"other chunk", [&] {
             // The count is raised to 2 and a complete, empty chunk is added, so the file is
             // refused for the chunk's name and not for ending early.
             Bytes f = with_header(good, 10, 2, 2);
             f.insert(f.end(), {'X', 'T', 'r', 'k', 0, 0, 0, 0});
             return f;
         }(), "track 2: no 'MTrk' chunk"},
        {"delta of 5 bytes", midi_file({track({0x81, 0x81, 0x81, 0x81, 0x00, 0xC0, 1})}), "delta time is longer than 4 bytes"},
        {"program change 0xC8", midi_file({track({0x00, 0xC0, 0xC8})}), "data byte 0xC8 is not below 0x80"},
        {"drum note 0xFF", midi_file({track({0x00, 0x99, 0xFF, 0x40})}), "data byte 0xFF is not below 0x80"},
        {"velocity 0x80", midi_file({track({0x00, 0x90, 0x3C, 0x80})}), "data byte 0x80 is not below 0x80"},
        {"no End-of-Track", midi_file({NOTE}), "track ends without End-of-Track"},
        {"End-of-Track early", midi_file({Bytes{0x00, 0xFF, 0x2F, 0x00, 0x00, 0xC0, 0x01, 0x00}}),
         "End-of-Track comes 4 bytes before the end of the track"},
        {"End-of-Track with data", midi_file({Bytes{0x00, 0xFF, 0x2F, 0x01, 0x00}}), "End-of-Track has length 1, not 0"},
        {"tempo of 2 bytes", midi_file({track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}), "tempo event has length 2, not 3"},
        {"tempo too fast", midi_file({track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x01, 0xF4})}), "is too fast"},
        {"tempo too fast for the division", midi_file({track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x27, 0x10})}, 1, 0x7FFF),
         "10000 microseconds a quarter note is too fast"},
        {"tempo cut", midi_file({Bytes{0x00, 0xFF, 0x51, 0x03, 0x07}}), "track ends inside a tempo event"},
        {"data with no status", midi_file({track({0x00, 0x3C, 0x40})}), "data byte 0x3C with no running status"},
        {"system exclusive past the track", midi_file({track({0x00, 0xF0, 0x20, 0x01})}),
         "system exclusive data of 32 bytes runs past the end of the track"},
        {"meta event past the track", midi_file({track({0x00, 0xFF, 0x03, 0x10, 'a'})}),
         "meta event of 16 bytes runs past the end of the track"},
        {"meta type 0x80", midi_file({track({0x00, 0xFF, 0x80, 0x00})}), "meta event type 0x80 is not below 0x80"},
        {"cut in a delta", midi_file({Bytes{0x00, 0xC0, 0x01, 0x81}}), "track ends inside a delta time"},
        {"cut in an event", midi_file({Bytes{0x00, 0x90, 0x3C}}), "track ends inside an event"},
        {"cut after a delta", midi_file({Bytes{0x00, 0xC0, 0x01, 0x00}}), "track ends after a delta time"},
        {"empty track", midi_file({Bytes{}}), "track ends without End-of-Track"},
        {"no length", midi_file({END, Bytes{0x00, 0xC0, 0x01, 0x00, 0xFF, 0x2F, 0x00}}), "music lasts 0 ticks"},
        {"second track bad", midi_file({track(NOTE), track({0x00, 0xC0, 0x90})}), "track 2, byte 2: data byte 0x90"},
    };
    for (const BadMidi& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = check(c.file);
        EXPECT_NE(err.find(c.message), std::string::npos) << "message: " << err;
        Bytes out = {1};
        std::string why;
        // midi_prepare must refuse whatever midi_check refuses, and with the same message.
        EXPECT_FALSE(midi_prepare(c.file.data(), c.file.size(), &out, &why));
        EXPECT_EQ(why, err);
    }
}

TEST(MidiCheck, SystemStatusBytesAreRefused) {
    // Every value from 0xF0 to 0xFF except 0xF0, 0xF7 and 0xFF, which introduce system exclusive
    // and meta events in a file. The status follows a one-byte delta, hence "byte 1" in the
    // message.
    for (int status : {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}) {
        SCOPED_TRACE(status);
        const std::string err = check(midi_file({track({0x00, uint8_t(status), 0x01, 0x01})}));
        char expected[64];
        std::snprintf(expected, sizeof expected, "byte 1: status byte 0x%02X does not belong", status);
        EXPECT_NE(err.find(expected), std::string::npos) << "message: " << err;
    }
}

TEST(MidiPatchScan, ReplayFindsWhatTheScanWouldHit) {
    // These are bare track bytes with no file around them, and some are not valid MIDI, so the
    // replay must stop by itself at the end of the data. The table has entries 0 to 127, which
    // makes 0x80 (128) the first value outside it.
    const std::pair<Bytes, const char*> cases[] = {
        // First delta 2^20: the scan reads 0xC0 as a program change to 0x80.
        {{0xC0, 0x80, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}, "marks entry 128 of a 128-entry table"},
        // A program change that is the last byte of the track.
        {{0x00, 0xC0}, "reads past the end of the track"},
        // A drum note of 0xA9.
        {{0x40, 0x99, 0xA9, 0x00}, "marks entry 169 of a 128-entry table"},
        // A meta length that leaves the track.
        {{0x00, 0xFF, 0x01, 0x7F, 0x00}, "jumps past the end of the track"},
        // A length that never ends.
        {{0x00, 0xF0, 0x81, 0x81}, "reads past the end of the track"},
    };
    for (const auto& [bytes, message] : cases) {
        std::string err;
        EXPECT_FALSE(midi_patch_scan_safe(bytes.data(), bytes.size(), &err)) << message;
        EXPECT_NE(err.find(message), std::string::npos) << "message: " << err;
    }
    // Single-byte first delta times keep the scan in step.
    for (const Bytes& ok : {track(NOTE), track({0x40, 0xC9, 0x05, 0x00, 0xF0, 0x01, 0x7F}), Bytes{}}) {
        std::string err;
        EXPECT_TRUE(midi_patch_scan_safe(ok.data(), ok.size(), &err)) << err;
    }
}

// (tick, event bytes with their status) of a checked track, leaving out the
// empty text events the safe copy may add.
std::vector<std::pair<uint64_t, Bytes>> timeline(const uint8_t* t, size_t len) {
    // Reads without bounds checks, so pass only a track that midi_check has accepted. Events are
    // kept with absolute ticks and an explicit status, so two tracks compare equal even if their
    // delays are split differently or only one uses running status.
    std::vector<std::pair<uint64_t, Bytes>> out;
    size_t p = 0;
    uint64_t tick = 0;
    int running = 0;
    // Decodes a variable-length number, seven bits a byte, with the top bit set on all but the
    // last: 81 00 gives 1, then 1 * 128 + 0 = 128.
    auto var = [&] {
        uint32_t v = 0;
        while (t[p] & 0x80) v = v << 7 | (t[p++] & 0x7F);
        return v << 7 | t[p++];
    };
    while (p < len) {
        tick += var();
        int status = t[p];
        if (status & 0x80) ++p;
        else status = running;
        // Only channel messages change the running status; system exclusive and meta events leave
        // the earlier one in force.
        if (status < 0xF0) running = status;
        Bytes ev = {uint8_t(status)};
        size_t n;
        if (status == 0xFF) {
            ev.push_back(t[p++]);
            n = var();
        } else if (status >= 0xF0) {
            n = var();
        } else {
            // Program change (0xC) and channel pressure (0xD) carry one data byte, the other
            // channel messages two.
            n = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        }
        ev.insert(ev.end(), t + p, t + p + n);
        p += n;
        // An empty text event is just FF 01 once its length is taken off. Its delay is already in
        // tick, so dropping it shifts nothing; text with content is longer and stays in the
        // comparison.
        if (!(ev.size() == 2 && ev[0] == 0xFF && ev[1] == 0x01)) out.push_back({tick, ev});
    }
    return out;
}

struct Chunk {
    size_t at, len;
};

// Gives the offset and length of each track's data, past its 8-byte chunk header. It trusts the
// track count and the lengths, so the file must have passed the check first.
std::vector<Chunk> track_chunks(const Bytes& f) {
    std::vector<Chunk> out;
    size_t p = 14;
    for (int i = 0; i < (f[10] << 8 | f[11]); ++i) {
        size_t len = size_t(f[p + 4]) << 24 | size_t(f[p + 5]) << 16 | size_t(f[p + 6]) << 8 | f[p + 7];
        out.push_back({p + 8, len});
        p += 8 + len;
    }
    return out;
}

// The safe copy plays the same events at the same ticks, and every track
// of it passes the patch scan replay.
void expect_safe_copy_keeps_the_music(const Bytes& file) {
    Bytes safe;
    std::string err;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(midi_prepare(file.data(), file.size(), &safe, &err)) << err;
    ASSERT_EQ(check(safe), "");
    // The 14 header bytes hold format, track count and division, and none of them may change.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 14, safe.begin()));
    const auto a = track_chunks(file), b = track_chunks(safe);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i + 1));
        const uint8_t* orig = file.data() + a[i].at;
        const uint8_t* copy = safe.data() + b[i].at;
        EXPECT_TRUE(midi_patch_scan_safe(copy, b[i].len, &err)) << err;
        EXPECT_EQ(timeline(orig, a[i].len), timeline(copy, b[i].len));
        // Only tracks that start with a long delta time change, by 4 bytes.
        EXPECT_EQ(b[i].len, a[i].len + ((orig[0] & 0x80) ? 4 : 0));
    }
}

TEST(MidiPatchScan, SafeCopyKeepsTheMusic) {
    // Starts with a delay of 128 ticks (81 00). The name contains C3 A9, which a reader out of
    // step could take for a program change to 169.
    const Bytes delayed = {0x81, 0x00, 0xFF, 0x03, 0x04, 'C', 0xC3, 0xA9, '!', 0x00, 0xC0, 0x05,
                           0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};
    // Starts with a delay of 1048576 ticks (C0 80 00), then a drum note that is ended 384 ticks
    // later (83 00) through running status.
    const Bytes long_delay = {0xC0, 0x80, 0x00, 0x99, 0x24, 0x40, 0x83, 0x00, 0x24, 0x00};
    // The middle track starts with a one-byte delta, so one file covers both tracks that grow and
    // one that must not.
    Bytes f = midi_file({track(delayed), track(NOTE), track(long_delay)});
    expect_safe_copy_keeps_the_music(f);
    Bytes safe;
    std::string err;
    ASSERT_TRUE(midi_prepare(f.data(), f.size(), &safe, &err)) << err;
    const auto tracks = track_chunks(f);
    // The originals must fail the replay; otherwise the copy passing it would prove nothing.
    EXPECT_FALSE(midi_patch_scan_safe(f.data() + tracks[0].at, tracks[0].len, nullptr));
    EXPECT_FALSE(midi_patch_scan_safe(f.data() + tracks[2].at, tracks[2].len, nullptr));
}

TEST(LoadMusic, LoadsTheSafeCopy) {
    const Bytes delayed = {0x81, 0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};
    // The division is 120 and not the helper's default 96, so the value checked below must have
    // come from the file.
    const Bytes f = midi_file({track(NOTE), track(delayed)}, 1, 120);
    const std::string path = ::testing::TempDir() + "load_music_test.mid";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
    std::string err;
    MIDI* m = load_music(path.c_str(), &err);
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(m->divisions, 120);
    const Bytes first = track(NOTE);
    ASSERT_EQ(m->track[0].len, int(first.size()));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), m->track[0].data));
    const Bytes second = track(delayed);
    ASSERT_EQ(m->track[1].len, int(second.size()) + 4);
    // A text event of length 0 after a delay of 0. It gives the track a one-byte first delta, and
    // the original bytes follow whole, including their 81 00 delay, so every event keeps its tick.
    const Bytes prefix = {0x00, 0xFF, 0x01, 0x00};
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), m->track[1].data));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), m->track[1].data + 4));
    EXPECT_EQ(m->track[2].data, nullptr);
    // The caller owns what load_music returns and must release it.
    destroy_midi(m);

    // Emptied first, so the message checked below can only come from this call.
    err.clear();
    EXPECT_EQ(load_music((::testing::TempDir() + "no_such.mid").c_str(), &err), nullptr);
    EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;
}

// The malformed pictures and music kept with the tests; each one is needed.
std::string malformed_path(const char* name) {
    return std::string(ENGINE_SOURCE_DIR) + "/tests/data/malformed/" + name;
}

::testing::AssertionResult fixture_present(const char* name) {
    struct stat st;
    const std::string path = malformed_path(name);
    // Only a regular file counts, so a directory of that name is reported as missing too.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fixture " << path << " is missing";
}

TEST(LoadMusic, MalformedFixtureMusicIsRefused) {
    // The 4294967295-byte chunk declares the largest 32-bit length, which would wrap around if a
    // 32-bit offset were added to it before the comparison.
    const std::pair<const char*, const char*> cases[] = {
        {"mid_no_end_of_track.mid", "track 1, byte 8: track ends without End-of-Track"},
        {"mid_division_zero.mid", "division 0 is not 1 to 32767"},
        {"mid_sysex_len_overflow.mid", "system exclusive length is longer than 4 bytes"},
        {"mid_program_change_0xC8.mid", "data byte 0xC8 is not below 0x80"},
        {"mid_drum_note_0xFF.mid", "data byte 0xFF is not below 0x80"},
        {"mid_track_len_4G.mid", "track 1: chunk of 4294967295 bytes runs past the end of the file"},
        {"bmp_valid_topdown_2x2.bmp", "not a MIDI file"},
    };
    // All fixtures are checked before any is loaded, so a missing one is reported by its path and
    // not as a wrong error message.
    for (const auto& [name, message] : cases) ASSERT_TRUE(fixture_present(name));
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        std::string err;
        MIDI* m = load_music(malformed_path(name).c_str(), &err);
        EXPECT_EQ(m, nullptr);
        // Reached with a non-null pointer only when the expectation above has failed; the loop
        // goes on to the other files, so the music is released here.
        if (m) destroy_midi(m);
        EXPECT_NE(err.find(message), std::string::npos) << "message: " << err;
    }
}

TEST(LoadMusic, ValidFixtureMusicLoadsWithTheScanInStep) {
    for (const char* name : {"mid_valid_but_patchscan_overflow.mid", "mid_valid_trackname_utf8_delay128.mid"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fixture_present(name));
        const Bytes file = read_file_bytes(malformed_path(name));
        ASSERT_FALSE(file.empty());
        // Must hold before track_chunks and timeline read the file, as neither checks bounds.
        EXPECT_EQ(check(file), "");
        // As stored, the scan would write past its table.
        const auto tracks = track_chunks(file);
        std::string err;
        EXPECT_FALSE(midi_patch_scan_safe(file.data() + tracks[0].at, tracks[0].len, &err));
        EXPECT_NE(err.find("128-entry table"), std::string::npos) << err;
        expect_safe_copy_keeps_the_music(file);
        MIDI* m = load_music(malformed_path(name).c_str(), &err);
        ASSERT_NE(m, nullptr) << err;
        EXPECT_EQ(m->divisions, 96);
        std::string why;
        // This replays the track load_music left in memory, while the helper above examined the
        // bytes from midi_prepare; both must pass.
        EXPECT_TRUE(midi_patch_scan_safe(m->track[0].data, size_t(m->track[0].len), &why)) << why;
        destroy_midi(m);
    }
}

}  // namespace
