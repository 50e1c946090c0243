// Recording and replaying a play: the runner records, the replay plays it
// back to the same state, and the reader refuses every broken recording.
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/recording.h"
#include "quest/replay_script.h"
#include "support/fixture.h"
#include "support/tool.h"

namespace {

// Walks, saves, walks on, loads what it saved, swings and talks to nobody:
// keys read once per press and keys read while held.
const char* PLAY =
    "4 RIGHT\n2 -\n2 F5\n3 DOWN+X\n2 -\n2 F9\n3 Z\n5 -\n6 LEFT\n3 A\n2 -\n3 S\n4 -\n";

// The runner's state without its virtual clock, which a replay lacks.
nlohmann::json without_time(nlohmann::json state) {
    if (state.is_object()) state.erase("time");
    return state;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The events of a recording, read back; fails the test when it cannot be.
struct ReadBack {
    RecordingHeader header;
    std::vector<RecEvent> events;   // up to the End, which is last
};
ReadBack read_back(const std::vector<uint8_t>& data) {
    ReadBack r;
    RecordingReader reader(data.data(), data.size());
    std::string err;
    EXPECT_TRUE(reader.read_header(r.header, err)) << err;
    RecEvent e;
    while (reader.next(e, err)) {
        r.events.push_back(e);
        if (e.tag == RecEnd) break;
    }
    EXPECT_TRUE(reader.finished()) << err;
    return r;
}

// A recording written from a header and events, ending with their End.
std::vector<uint8_t> write_back(const ReadBack& r) {
    std::vector<uint8_t> out;
    encode_rec_header(out, r.header);
    for (const RecEvent& e : r.events) {
        if (e.tag == RecEnd) encode_rec_end(out, crc32_of(out.data(), out.size()), e.n, e.text);
        else encode_rec_event(out, e);
    }
    return out;
}

// The end's checksum made right again after bytes were changed, so that
// what a test changed is what the reader finds.
std::vector<uint8_t> resealed(std::vector<uint8_t> b) {
    const uint32_t crc = crc32_of(b.data(), b.size() - 4);
    for (int k = 0; k < 4; ++k) b[b.size() - 4 + (size_t)k] = uint8_t(crc >> (8 * k));
    return b;
}

class Recording : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        write_fixture_quest("quest");
        write_text_file("play.txt", PLAY);
    }
    // Records PLAY with the runner into play.rec; its state goes to a.json.
    void record() {
        ToolResult r = run_tool("run --quest quest --script play.txt --record play.rec --state a.json");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ToolResult replay(const std::string& file, const std::string& more = "") {
        return run_tool("run --replay " + file + " --quest quest --state b.json" + more);
    }
};

TEST_F(Recording, TheRunnersRecordingReplaysToTheSameState) {
    ASSERT_NO_FATAL_FAILURE(record());
    const std::string save = slurp("quest/Save.dat");
    ASSERT_FALSE(save.empty()) << "the play saves with F5";
    ToolResult r = replay("play.rec", " --shot end:end.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the final state matches"), std::string::npos) << r.out;
    EXPECT_EQ(without_time(read_state("a.json")), without_time(read_state("b.json")));
    // The replay's F5 went to a folder of its own.
    EXPECT_EQ(slurp("quest/Save.dat"), save);
    BITMAP* end = load_bmp("end.bmp", nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->w, 320);
    destroy_bitmap(end);
}

// Names are bytes: UTF-8 stays as it is, any other byte is its Latin-1
// character, in the state, in a save's dump and in a recording's end. A
// recording of an earlier version, which wrote every byte from 0x7F up as
// \u00XX, still replays to the same state.
TEST_F(Recording, NamesThatAreNotAsciiReadBackAsTheirCharacters) {
    const struct {
        const char* map;
        const char* read_back;   // UTF-8
    } cases[] = {
        {"Caf\xc3\xa9.map", "Caf\xc3\xa9.map"},
        {"Caf\xe9.map", "Caf\xc3\xa9.map"},
        {"\x7f\xf0\x9f\x99\x82.map", "\x7f\xf0\x9f\x99\x82.map"},
    };
    std::string previous = FIXTURE_START_MAP;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read_back);
        ASSERT_EQ(std::rename(("quest/Maps/" + previous).c_str(), (std::string("quest/Maps/") + c.map).c_str()), 0);
        previous = c.map;
        write_start_file("quest/Engine.prj", 12, 9, c.map);
        ASSERT_NO_FATAL_FAILURE(record());
        EXPECT_EQ(read_state("a.json").at("map"), c.read_back);
        ToolResult dump = run_tool("save dump quest/Save.dat");
        ASSERT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(parse_state(dump.out, "the dump").at("map"), c.read_back);

        ReadBack older = read_back(read_file_bytes("play.rec"));
        std::string& end = older.events.back().text;
        std::string escaped;
        for (unsigned char ch : end) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", ch);
            escaped += ch >= 0x7F ? std::string(b) : std::string(1, char(ch));
        }
        end = escaped;   // as it was for UTF-8 names; Latin-1 ones were already so
        write_file("older.rec", write_back(older));
        ToolResult r = replay("older.rec");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("the final state matches"), std::string::npos) << r.out;
    }
}

TEST_F(Recording, AReplayLoadsTheSavedGameTheRecordingStartedWith) {
    // A save from an earlier play, which the recorded play loads first.
    write_text_file("early.txt", "9 DOWN\n2 F5\n");
    ASSERT_EQ(run_tool("run --quest quest --script early.txt").status, 0);
    write_text_file("play.txt", "2 F9\n4 RIGHT\n");
    ASSERT_NO_FATAL_FAILURE(record());
    // Without the quest's Save.dat the replay still has the recorded one.
    ASSERT_EQ(std::remove("quest/Save.dat"), 0);
    ToolResult r = replay("play.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_time(read_state("a.json")), without_time(read_state("b.json")));
    struct stat st;
    EXPECT_NE(stat("quest/Save.dat", &st), 0) << "the replay wrote into the quest folder";
}

TEST_F(Recording, ScreenshotsOfThePlayAreWrittenOnlyWhereTheReplayIsTold) {
    ASSERT_NO_FATAL_FAILURE(record());
    // The play pressed F1 in its third pass and typed a name outside the quest.
    ReadBack rec = read_back(read_file_bytes("play.rec"));
    int passes = 0;
    bool typed = false;
    for (size_t i = 0; i + 2 < rec.events.size() && !typed; ++i) {
        if (rec.events[i].tag == RecPass) ++passes;
        RecEvent& e = rec.events[i];
        if (passes < 2 || e.tag != RecDown || e.a != KEY_F1) continue;
        ASSERT_EQ(rec.events[i + 1].a, KEY_F2);
        ASSERT_EQ(rec.events[i + 2].a, KEY_F3);
        e.b = 1;
        RecEvent file;
        file.tag = RecFile;
        file.b = 1;
        file.text = dir.path() + "/outside.bmp";
        rec.events[i + 1] = file;
        rec.events.erase(rec.events.begin() + (long)i + 2);
        typed = true;
    }
    ASSERT_TRUE(typed);
    write_file("shot.rec", write_back(rec));
    ToolResult r = replay("shot.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    EXPECT_NE(stat("outside.bmp", &st), 0) << "the replay wrote where the recording points";
    ASSERT_EQ(mkdir("shots", 0755), 0);
    ToolResult kept = replay("shot.rec", " --screenshots shots");
    EXPECT_EQ(kept.status, 0) << kept.err;
    BITMAP* b = load_bmp("shots/outside.bmp", nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 320);
    destroy_bitmap(b);
    EXPECT_NE(stat("outside.bmp", &st), 0);
}

TEST_F(Recording, OnlyAChangedFileThePlayReadsStopsTheReplay) {
    ASSERT_NO_FATAL_FAILURE(record());
    // The play never enters Small.map nor shows Hello.txt: noted, replayed.
    TestMap small(8, 6);
    small.tileset = "Tiles.bmp";
    small.charset = "People.bmp";
    small.monsterset = "Beasts.bmp";
    write_map("quest/Maps/Small.map", small);
    write_text_file("quest/Texts/Hello.txt", "Other words.");
    ToolResult r = replay("play.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("play.rec was recorded against other quest files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Maps/Small.map changed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Texts/Hello.txt changed"), std::string::npos) << r.err;
    EXPECT_EQ(without_time(read_state("a.json")), without_time(read_state("b.json")));
    // The tileset of the map it plays on is read: refused, naming it.
    write_bmp("quest/Tilesets/Tiles.bmp", 160, 960, Rgb{1, 2, 3});
    r = replay("play.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the play reads Tilesets/Tiles.bmp, which changed since the recording: not replaying "
                         "(--force replays anyway)"),
              std::string::npos) << r.err;
    ToolResult forced = replay("play.rec", " --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("note: the play reads Tilesets/Tiles.bmp, which changed since the recording (--force)"),
              std::string::npos) << forced.err;
}

TEST_F(Recording, AReplayNamesThePassWhereItFirstDiffers) {
    ASSERT_NO_FATAL_FAILURE(record());
    ReadBack rec = read_back(read_file_bytes("play.rec"));
    // The hero no longer walks right in the play's first pass that looks.
    long pass = 1;
    bool changed = false;
    for (RecEvent& e : rec.events) {
        if (e.tag == RecPass) ++pass;
        if (e.tag == RecDown && e.a == KEY_RIGHT && e.b) {
            e.b = 0;
            e.n = 0;
            changed = true;
            break;
        }
    }
    ASSERT_TRUE(changed);
    write_file("changed.rec", write_back(rec));
    ToolResult r = replay("changed.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("diverges in pass " + std::to_string(pass) + ":"), std::string::npos) << r.err;

    // A state that differs after a pass where every question was the same.
    ReadBack sums = read_back(read_file_bytes("play.rec"));
    for (RecEvent& e : sums.events)
        if (e.tag == RecPass && e.n == 9) e.m ^= 1;
    write_file("sums.rec", write_back(sums));
    ToolResult differs = replay("sums.rec");
    EXPECT_EQ(differs.status, 1);
    EXPECT_NE(differs.err.find("diverges in pass 9: the state after pass 9 differs"), std::string::npos) << differs.err;

    // A question the recording does not answer is a divergence too.
    ReadBack other = read_back(read_file_bytes("play.rec"));
    for (RecEvent& e : other.events) {
        if (e.tag == RecDown && e.a == KEY_UP) {
            e.a = KEY_DOWN;
            break;
        }
    }
    write_file("asks.rec", write_back(other));
    ToolResult asks = replay("asks.rec");
    EXPECT_EQ(asks.status, 1);
    EXPECT_NE(asks.err.find("the game asks i_key_down(" + std::to_string(KEY_UP) + "), the recording answers i_key_down(" +
                            std::to_string(KEY_DOWN) + ")"),
              std::string::npos)
        << asks.err;
}

TEST_F(Recording, ARecordingCutAtAnyByteIsRefused) {
    ASSERT_NO_FATAL_FAILURE(record());
    const std::vector<uint8_t> whole = read_file_bytes("play.rec");
    RecordingHeader h;
    RecordingSummary s;
    std::string err;
    ASSERT_TRUE(check_recording(whole.data(), whole.size(), h, s, err)) << err;
    EXPECT_EQ(s.passes, read_state("a.json").at("pass"));
    for (size_t n = 0; n < whole.size(); ++n) {
        // Exactly n bytes, so a read past them is a fault of its own.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + (long)n);
        err.clear();
        ASSERT_FALSE(check_recording(cut.data(), cut.size(), h, s, err)) << "cut at " << n;
        ASSERT_EQ(err.compare(0, 8, "at byte "), 0) << "cut at " << n << ": " << err;
        ASSERT_TRUE(s.cut) << "cut at " << n << ": " << err;
    }
    // Cut inside its events, it replays what it holds and says so.
    write_file("cut.rec", std::vector<uint8_t>(whole.begin(), whole.begin() + (long)whole.size() / 2));
    ToolResult r = replay("cut.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.rec: recording has no end: replayed "), std::string::npos) << r.err;
}

TEST_F(Recording, APlayEndedByAFatalErrorReplaysToTheSameEnd) {
    // Into the warp to a map that is gone: the play ends with the alert.
    ASSERT_EQ(std::remove("quest/Maps/Small.map"), 0);
    write_text_file("play.txt", "12 DOWN+X\n60 RIGHT+X\n10 -\n");
    ToolResult rec = run_tool("run --quest quest --script play.txt --record play.rec");
    ASSERT_EQ(rec.status, 1);
    ASSERT_NE(rec.err.find("Small.map as a map"), std::string::npos) << rec.err;
    ToolResult r = replay("play.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("play.rec: recording has no end: replayed 62 passes; the game exits with status 1 where "
                         "the recording stops"),
              std::string::npos)
        << r.err;
}

TEST_F(Recording, HostileFilesAreRefusedWithTheirFault) {
    ASSERT_NO_FATAL_FAILURE(record());
    const ReadBack good = read_back(read_file_bytes("play.rec"));
    struct Case {
        const char* what;
        std::vector<uint8_t> (*make)(ReadBack r);
        const char* message;
    };
    const Case cases[] = {
        {"not a recording", [](ReadBack) { return bytes_of("BMxxxxxxxxxxxxxxxxxxx"); }, "not a recording"},
        {"a later version",
         [](ReadBack r) {
             auto b = write_back(r);
             b[6] = 9;
             return resealed(b);
         },
         "version 9"},
        {"a flag of 2",
         [](ReadBack r) {
             auto b = write_back(r);
             b[8] = 2;
             return resealed(b);
         },
         "not 0 or 1"},
        {"a depth option of 7",
         [](ReadBack r) {
             r.header.depth = 7;
             return write_back(r);
         },
         "the depth option 7"},
        {"a file table out of order",
         [](ReadBack r) {
             std::swap(r.header.files[0], r.header.files[1]);
             r.header.files_crc = rec_files_crc(r.header.files);
             return write_back(r);
         },
         "not sorted"},
        {"a file table unlike its checksum",
         [](ReadBack r) {
             r.header.files[0].crc ^= 1;
             return write_back(r);
         },
         "file table's checksum"},
        {"an unknown event",
         [](ReadBack r) {
             r.events.insert(r.events.begin() + 3, RecEvent{});
             r.events[3].tag = 'Q';
             return write_back(r);
         },
         "unknown event tag 81"},
        {"a key that is none",
         [](ReadBack r) {
             for (RecEvent& e : r.events)
                 if (e.tag == RecKey) {
                     e.a = 0;
                     break;
                 }
             return write_back(r);
         },
         "scancode 0 is not a key"},
        {"firings of a timer never installed",
         [](ReadBack r) {
             for (RecEvent& e : r.events)
                 if (e.tag == RecIdle) {
                     e.timers[7] = 1;
                     break;
                 }
             return write_back(r);
         },
         "timer that was not installed"},
        {"a pause holding more firings than its length allows",
         [](ReadBack r) {
             uint32_t period = 0;
             for (RecEvent& e : r.events) {
                 if (e.tag == RecTimer && !period) period = e.n;
                 if (e.tag == RecPause) {
                     e.timers[0] = rec_pause_firings_limit((uint32_t)e.a, period) + 1;
                     break;
                 }
             }
             return write_back(r);
         },
         "timer 0 fires 4 times in a pause of 100 ms (at most 3)"},
        {"a pass out of turn",
         [](ReadBack r) {
             for (RecEvent& e : r.events)
                 if (e.tag == RecPass && e.n == 5) e.n = 7;
             return write_back(r);
         },
         "pass 7 follows pass 4"},
        {"a damaged end",
         [](ReadBack r) {
             auto b = write_back(r);
             b[b.size() - 20] ^= 0x40;
             return b;
         },
         "checksum does not match"},
        {"bytes after the end",
         [](ReadBack r) {
             auto b = write_back(r);
             b.push_back(0);
             return b;
         },
         "1 bytes after the end"},
    };
    ASSERT_GT(good.header.files.size(), 2u);
    for (const Case& c : cases) {
        const std::vector<uint8_t> bad = c.make(good);
        RecordingHeader h;
        RecordingSummary s;
        std::string err;
        EXPECT_FALSE(check_recording(bad.data(), bad.size(), h, s, err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    // The tool names the file and what is wrong, and plays nothing.
    write_file("bad.rec", cases[7].make(good));
    ToolResult r = replay("bad.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.rec: not a usable recording: at byte "), std::string::npos) << r.err;
    EXPECT_FALSE(read_file_bytes("b.json").size()) << "a refused recording was played";
}

// A recording that ends in its end mark is whole: one flipped bit anywhere
// is damage, told by the checksum, never taken for a cut.
TEST_F(Recording, AFlippedBitIsDamageNotACut) {
    ASSERT_NO_FATAL_FAILURE(record());
    const std::vector<uint8_t> whole = read_file_bytes("play.rec");
    const size_t mark = whole.size() - 10;   // RECEND, then the checksum
    for (size_t i = 0; i < whole.size(); ++i) {
        std::vector<uint8_t> bad = whole;
        bad[i] ^= uint8_t(1u << (i % 8));
        RecordingHeader h;
        RecordingSummary s;
        std::string err;
        ASSERT_FALSE(check_recording(bad.data(), bad.size(), h, s, err)) << "bit flipped in byte " << i;
        ASSERT_FALSE(s.cut) << "bit flipped in byte " << i << ": " << err;
        const char* told = i >= mark && i < mark + 6 ? "the end mark is not RECEND" : "checksum does not match";
        ASSERT_NE(err.find(told), std::string::npos) << "bit flipped in byte " << i << ": " << err;
    }
    // 64 KB more in the final state's length (u32, before the state): read
    // as a cut before the checksum decided first.
    const size_t state_size = read_back(whole).events.back().text.size();
    std::vector<uint8_t> bad = whole;
    bad[mark - state_size - 4 + 2] ^= 0x01;
    write_file("bad.rec", bad);
    ToolResult r = replay("bad.rec");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.rec: not a usable recording: at byte "), std::string::npos) << r.err;
}

// A pause can hold the firings due in its length, one more for the pass it
// is part of, and no more.
TEST(RecordingLimits, APauseHoldsWhatItsLengthAllows) {
    struct Case { uint32_t ms, period, most; } cases[] = {
        {200, 79545, 5},    // 238636.2 units: a little over 3 game ticks
        {100, 79545, 3},
        {75, 79545, 3},
        {200, 238600, 3},   // the water timer, 200 ms as the library installs it
        {50, 59650, 3},
        {0, 79545, 1},
        {10000000, 1, REC_FIRINGS_LIMIT},
    };
    for (const Case& c : cases) EXPECT_EQ(rec_pause_firings_limit(c.ms, c.period), c.most) << c.ms << " ms, " << c.period;
}

TEST_F(Recording, ItsScriptPlaysAsTheRecordingDidWhenKeysChangedBetweenTicks) {
    ASSERT_NO_FATAL_FAILURE(record());
    ToolResult r = run_tool("replay-to-script play.rec again.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = slurp("again.txt");
    EXPECT_NE(script.find("plays as the recording did"), std::string::npos) << script;
    ToolResult again = run_tool("run --quest quest --script again.txt --state c.json");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_state("a.json"), read_state("c.json"));

    // A key let go and pressed again between two looks cannot be a script.
    ReadBack rec = read_back(read_file_bytes("play.rec"));
    int seen = 0;
    for (RecEvent& e : rec.events)
        if (e.tag == RecPressId && e.a == KEY_Z && e.n && ++seen == 2) e.n += 1000;
    ASSERT_EQ(seen >= 2, true);
    const std::vector<uint8_t> changed = write_back(rec);
    ReplayScript s;
    std::string err;
    ASSERT_TRUE(recording_to_script(changed.data(), changed.size(), s, err)) << err;
    ASSERT_EQ(s.inexact.size(), 1u);
    EXPECT_EQ(s.inexact[0], "Z was let go and pressed again within a tick");
}

// A tap is taken while its key is up: the recording keeps that, so the
// replay and the script made from it press the key the same way.
TEST_F(Recording, TapsReplayAndComeBackAsTaps) {
    write_text_file("play.txt", "4 RIGHT\n1 Z*\n5 -\n2 DOWN+S*\n4 -\n1 F2*+F2*\n1 LEFT*\n3 -\n");
    ASSERT_NO_FATAL_FAILURE(record());
    ToolResult r = replay("play.rec");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_time(read_state("a.json")), without_time(read_state("b.json")));
    ASSERT_EQ(run_tool("replay-to-script play.rec again.txt").status, 0);
    const std::string script = slurp("again.txt");
    EXPECT_NE(script.find("plays as the recording did"), std::string::npos) << script;
    // Each tap where the game took it: the second F2 a pass later.
    auto count = [&](const std::string& word) {
        size_t n = 0;
        for (size_t at = script.find(word); at != std::string::npos; at = script.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(" Z*"), 1u) << script;
    EXPECT_EQ(count("S*+DOWN"), 1u) << script;
    EXPECT_EQ(count("F2*"), 2u) << script;
    EXPECT_EQ(count("LEFT*"), 1u) << script;
    ToolResult again = run_tool("run --quest quest --script again.txt --state c.json");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_state("a.json"), read_state("c.json"));
}

// A recording of the engine that saw keys only when it looked would replay
// otherwise: it is refused in one line that says what to do.
TEST_F(Recording, AVersionOneRecordingIsRefusedWithWhatToDo) {
    ASSERT_NO_FATAL_FAILURE(record());
    std::vector<uint8_t> old = read_file_bytes("play.rec");
    old[6] = 1;
    write_file("old.rec", resealed(old));
    for (const char* command : {"run --replay old.rec --quest quest --state b.json", "replay-to-script old.rec"}) {
        ToolResult r = run_tool(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("old.rec: not a usable recording: at byte 6: version 1, from an engine that saw a key "
                             "only when it looked; this engine replays version 2: record the play again"),
                  std::string::npos)
            << command << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << command << ": " << r.err;
    }
    EXPECT_FALSE(read_file_bytes("b.json").size()) << "a refused recording was played";
}

TEST_F(Recording, AFullDiskStopsTheRecordingNotThePlay) {
    // The play goes on to its end; the run's status says the recording failed.
    ToolResult r = run_tool("run --quest quest --script play.txt --record /dev/full --state a.json");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("engine: recording stopped: cannot write /dev/full"), std::string::npos) << r.err;
    // Said once, and the play is the one an unrecorded run plays.
    EXPECT_EQ(r.err.find("recording stopped", r.err.find("recording stopped") + 1), std::string::npos) << r.err;
    ASSERT_EQ(run_tool("run --quest quest --script play.txt --state b.json").status, 0);
    EXPECT_EQ(read_state("a.json"), read_state("b.json"));
    ToolResult none = run_tool("run --quest quest --script play.txt --record no-such-folder/x.rec");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("cannot record: cannot create"), std::string::npos) << none.err;
}

TEST_F(Recording, NeverOntoAFileTheGameReads) {
    write_text_file("walk.txt", "2 RIGHT\n");
    struct Case {
        const char* path;
        bool refused;
    };
    auto check = [&](const Case& c) {
        const std::vector<uint8_t> save = read_file_bytes("quest/Save.dat");
        const std::vector<uint8_t> start = read_file_bytes("quest/Engine.prj");
        ToolResult r = run_tool(std::string("run --quest quest --script walk.txt --record ") + c.path);
        struct stat st;
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << c.path;
            EXPECT_NE(r.err.find("which the game reads"), std::string::npos) << c.path << ": " << r.err;
            EXPECT_EQ(read_file_bytes("quest/Save.dat"), save) << c.path;
            EXPECT_EQ(read_file_bytes("quest/Engine.prj"), start) << c.path;
            EXPECT_NE(stat("quest/Maps/new.rec", &st), 0) << c.path;
        } else {
            EXPECT_EQ(r.status, 0) << c.path << ": " << r.err;
            EXPECT_EQ(stat(c.path, &st), 0) << c.path;
        }
    };
    // No saved game yet: the name the game would make one with.
    ASSERT_EQ(symlink("quest/Save.dat", "dangling"), 0);
    for (const Case& c : {Case{"quest/Save.dat", true}, Case{"dangling", true}}) check(c);
    struct stat st;
    EXPECT_NE(stat("quest/Save.dat", &st), 0);

    write_text_file("quest/Save.dat", "the player's save");
    ASSERT_EQ(symlink("quest/Save.dat", "save-link"), 0);
    ASSERT_EQ(link("quest/Save.dat", "save-hard"), 0);
    ASSERT_EQ(link("quest/Maps/Start.map", "map-hard"), 0);
    ASSERT_EQ(mkdir("quest/notes", 0755), 0);
    const Case cases[] = {
        {"quest/Save.dat", true},
        {"quest/./Save.dat", true},
        {"quest/Maps/../Save.dat", true},
        {"save-link", true},
        {"save-hard", true},
        {"quest/Engine.ini", true},
        {"quest/Engine.prj", true},
        {"quest/Maps/Start.map", true},
        {"map-hard", true},
        {"quest/Maps/new.rec", true},
        {"quest/Graphic/Fonts/new.rec", true},
        {"quest/play.rec", false},
        {"quest/notes/play.rec", false},
        {"outside.rec", false},
    };
    for (const Case& c : cases) check(c);
}

}  // namespace
