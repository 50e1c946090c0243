// Musics/*.mid: short looping tunes written as format 0 MIDI files (one
// track, tempo first at delta 0, every data byte below 0x80, End-of-Track).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo_gen/gen.h"

namespace {

constexpr int DIVISION = 96;      // ticks per quarter note
constexpr int EIGHTH = DIVISION / 2;

struct Note {
    int pitch;  // MIDI note, 0 for a rest
    int len;    // in eighths
};

// Ticks are absolute here; write_song turns them into deltas after sorting, so voices can be added
// in any sequence.
struct Event {
    int tick;
    // Program changes use -1, which puts them ahead of the notes at tick 0.
    int order;  // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

struct Song {
    std::vector<Event> events;
    // The latest tick a voice reaches, trailing rests included. End-of-Track is placed here.
    int end = 0;

    // Lays the notes end to end from tick start, so separate calls overlay each other. A rest adds
    // no event but still moves t on.
    void voice(int channel, int velocity, const std::vector<Note>& notes, int start = 0) {
        int t = start;
        for (const Note& n : notes) {
            int len = n.len * EIGHTH;
            if (n.pitch) {
                events.push_back({t, 1, {uint8_t(0x90 | channel), uint8_t(n.pitch), uint8_t(velocity)}});
                // The release comes 4 ticks early, so an eighth sounds for 44 of its 48 ticks and
                // a repeated pitch is struck anew.
                events.push_back({t + len - 4, 0, {uint8_t(0x80 | channel), uint8_t(n.pitch), 0}});
            }
            t += len;
        }
        end = std::max(end, t);
    }
    void program(int channel, int prog) {
        events.push_back({0, -1, {uint8_t(0xC0 | channel), uint8_t(prog)}});
    }
};

// Writes v in groups of 7 bits, highest first, with the top bit set on each byte but the last: 200
// comes out as 81 48 in hex, and 0 still gives one byte. Five bytes hold 32 bits.
void put_vlq(std::vector<uint8_t>& o, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) o.push_back(buf[--n]);
}

// Takes song by value, so the sort leaves the caller's events as they were. usec_per_quarter must
// fit in 24 bits; 600000 is 09 27 C0, or 100 quarters a minute.
bool write_song(const std::string& path, Song song, uint32_t usec_per_quarter) {
    std::stable_sort(song.events.begin(), song.events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> track;
    // Tempo at delta 0, as the first event.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, uint8_t(usec_per_quarter >> 16),
                               uint8_t(usec_per_quarter >> 8), uint8_t(usec_per_quarter)});
    int now = 0;
    for (const Event& e : song.events) {
        // Byte 0 is the status byte, whose top bit must be set. A bad value ends the call before a
        // file is opened.
        for (size_t k = 1; k < e.bytes.size(); k++)
            if (e.bytes[k] >= 0x80) return false;  // never a data byte with the top bit
        // The sort keeps this difference at zero or more; a negative one would wrap to a huge
        // delta.
        put_vlq(track, uint32_t(e.tick - now));
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    put_vlq(track, uint32_t(std::max(0, song.end - now)));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                 uint8_t(DIVISION >> 8), uint8_t(DIVISION & 0xFF),
                                 'M', 'T', 'r', 'k'};
    uint32_t len = uint32_t(track.size());
    file.insert(file.end(), {uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
    file.insert(file.end(), track.begin(), track.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose comes first so that it runs even after a short write, and a failed flush counts as an
    // error.
    return std::fclose(f) == 0 && ok;
}

// Bass line: per bar, root then the fifth above twice (3/4) or an eighth
// ostinato (4/4).
std::vector<Note> waltz_bass(const std::vector<int>& roots) {
    std::vector<Note> v;
    for (int r : roots) {
        v.push_back({r, 2});
        v.push_back({r + 7, 2});
        v.push_back({r + 12, 2});
    }
    return v;
}

std::vector<Note> drive_bass(const std::vector<int>& roots) {
    std::vector<Note> v;
    // A root of 45 gives 45 45 45 52 45 45 45 52.
    for (int r : roots)
        for (int k = 0; k < 8; k++) v.push_back({k == 3 || k == 7 ? r + 7 : r, 1});
    return v;
}

}  // namespace

bool make_music(const std::string& out) {
    // Village: a gentle waltz in C major.
    const std::vector<Note> village = {
        {67, 2}, {72, 2}, {76, 2},  {74, 3}, {72, 1}, {71, 2}, {69, 2}, {72, 2}, {77, 2},
        {76, 4}, {0, 2},            {77, 2}, {76, 2}, {74, 2}, {72, 3}, {74, 1}, {76, 2},
        {74, 2}, {71, 2}, {67, 2},  {72, 6},
        {76, 2}, {79, 2}, {76, 2},  {74, 2}, {72, 2}, {74, 2}, {76, 3}, {77, 1}, {79, 2},
        {76, 4}, {72, 2},           {74, 2}, {77, 2}, {74, 2}, {72, 2}, {71, 2}, {69, 2},
        {71, 2}, {74, 2}, {71, 2},  {72, 6}};
    // Sixteen roots of six eighths make 96, the same total as the tune, so both voices stop at
    // tick 4608.
    const std::vector<int> village_roots = {48, 43, 41, 48, 41, 48, 43, 48,
                                            48, 43, 45, 48, 41, 43, 43, 48};
    bool ok = true;
    {
        Song s;
        s.program(0, 73);  // flute
        s.program(1, 32);  // acoustic bass
        s.voice(0, 84, village);
        s.voice(1, 70, waltz_bass(village_roots));
        // The call stands left of && so that a failed song does not keep the later ones from being
        // written.
        ok = write_song(out + "Musics/Village.mid", s, 600000) && ok;
    }
    {
        // Indoors: the same tune, slower, on a music box.
        Song s;
        s.program(0, 10);
        s.program(1, 46);  // harp
        s.voice(0, 80, village);
        s.voice(1, 56, waltz_bass(village_roots));
        ok = write_song(out + "Musics/House.mid", s, 750000) && ok;
    }
    {
        // Field: a driving tune in A minor with drums.
        const std::vector<Note> field = {
            {69, 2}, {72, 2}, {76, 3}, {74, 1}, {72, 2}, {71, 2}, {69, 4},
            {67, 2}, {71, 2}, {74, 3}, {72, 1}, {71, 2}, {67, 2}, {64, 4},
            {69, 2}, {72, 2}, {76, 2}, {81, 2}, {79, 3}, {77, 1}, {76, 4},
            {74, 2}, {76, 2}, {72, 2}, {71, 2}, {69, 8}};
        const std::vector<int> roots = {45, 45, 43, 40, 45, 48, 38, 45};
        // Each list fills a bar with eight eighths; the snare's opening rest puts its hits on
        // beats 2 and 4.
        std::vector<Note> kick, snare, hat;
        for (int bar = 0; bar < 8; bar++) {
            kick.insert(kick.end(), {{36, 4}, {36, 4}});
            snare.insert(snare.end(), {{0, 2}, {38, 4}, {38, 2}});
            for (int k = 0; k < 8; k++) hat.push_back({42, 1});
        }
        Song s;
        s.program(0, 68);  // oboe
        s.program(1, 33);  // finger bass
        s.voice(0, 90, field);
        s.voice(1, 76, drive_bass(roots));
        // Channel 9, counted from 0, is the General MIDI drum channel: pitch picks the drum, so no
        // program is set.
        s.voice(9, 80, kick);
        s.voice(9, 64, snare);
        s.voice(9, 40, hat);
        ok = write_song(out + "Musics/Field.mid", s, 430000) && ok;
    }
    return ok;
}
