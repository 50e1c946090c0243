// A recording of a play: everything from the outside the game logic read,
// in the order it read it, so that a replay can answer the same questions
// with the same answers. Plain bytes, little-endian:
//
//   "ENGREC" u16 version
//   header   (RecordingHeader: the quest, its settings and saved game, and
//             a table of its data files with their checksums)
//   events   one tag byte each, then its fields (see RecTag)
//   'E'      varint passes, u32 length + the final state (JSON)
//   "RECEND" u32 CRC-32 of every byte before it
//
// Numbers in events are LEB128 varints (at most 5 bytes, no more bits than
// 32); signed ones are zigzagged. The reader checks every field against its
// range and names the byte where a file goes wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/crc32.h"

// Version 2 counts every press a key made, however short; version 1 came
// from an engine that saw a key only when it looked, and replays otherwise.
constexpr uint16_t RECORDING_VERSION = 2;
constexpr int REC_TIMERS = 8;                   // interval timers a recording can name
constexpr size_t REC_TEXT_LIMIT = 4096;         // a file name typed, a settings file
constexpr size_t REC_SAVE_LIMIT = 1u << 20;     // a saved game's bytes
constexpr size_t REC_STATE_LIMIT = 1u << 20;    // the final state
constexpr uint32_t REC_FILES_LIMIT = 65536;     // entries of the quest's file table
constexpr uint32_t REC_FIRINGS_LIMIT = 1u << 24;  // firings of one timer in one wait
constexpr int REC_DIALOG_ITEMS = 64;
constexpr int REC_SHOT_FAILED = 2;              // a File event's result: chosen, but not written

// One data file of the quest as the recording saw it at the start.
struct RecordedFile {
    std::string name;      // relative to the quest folder, '/' between parts
    uint32_t size = 0;
    uint32_t crc = 0;
};

struct RecordingHeader {
    bool can_ask = false;           // a person could answer dialogs (the real side)
    std::string quest;              // the quest folder's name
    bool has_settings = false;      // Engine.ini existed at the start
    std::string settings;           // its bytes
    int filter = -1;                // the runner's --filter, -1 for none
    int depth = 0;                  // the runner's --depth, 0 for none
    bool has_save = false;          // Save.dat existed at the start
    std::string save;               // its bytes
    std::vector<RecordedFile> files;  // sorted by name
    uint32_t files_crc = 0;         // over the table, for a quick comparison
};

// What each event holds. a, b, n, m by tag:
//   Key      a scancode, b held (0/1)             i_key_held
//   PressId  a scancode, n the press id           i_key_press_id
//   Pressed  a scancode, b taken (0/1), n the press id   i_key_pressed
//   Waiting  a scancode, b waiting (0/1)          i_key_waiting
//   Down     a scancode, b down (0/1), n the press id    i_key_down
//   Repeats  a scancode, b on (0/1), n the press id      i_key_repeats
// (a press id of 0 is a key up: a press taken then was a tap)
//   Close    b taken (0/1)                        i_take_close_request
//   Timer    n period, m wakes the loop (0/1)     i_install_timer
//   Idle     timers                               i_idle
//   Pause    a milliseconds, timers               i_pause
//   WaitKey  a scancode, b came (0/1), n its press id, timers   i_wait_key
//   Alert    b button, timers                     i_alert_box
//   Dialog   b result, items, timers              i_run_dialog
//   File     b result (0 cancelled, 1 written, 2 not written), text the name, timers   i_save_screenshot
//   Open     a depth, b result, n w | h << 16, m windowed   i_open_display
//   Safe     b result                             i_open_safe_display
//   Start    b StartChoice bits                   i_start_choices (only when not the
//            runner's default, F2 and F3 on and no title screen)
//   Pass     n pass number, m state checksum      after each game pass
//   End      n passes, text the final state       the play's end
// `timers` counts the firings of each installed timer delivered during the
// call (timer i is the i-th installed).
enum RecTag : uint8_t {
    RecKey = 'k', RecPressId = 'p', RecPressed = 'P', RecWaiting = 'w', RecDown = 'D', RecRepeats = 'r',
    RecClose = 'c', RecTimer = 'T',
    RecIdle = 'i', RecPause = 'z', RecWaitKey = 'W', RecAlert = 'a', RecDialog = 'd',
    RecFile = 'f', RecOpen = 'o', RecSafe = 's', RecStart = 'g', RecPass = '#', RecEnd = 'E',
};

struct RecDialogAnswer {
    int32_t d1 = 0;
    bool selected = false;
};

struct RecEvent {
    uint8_t tag = 0;
    int32_t a = 0, b = 0;
    uint32_t n = 0, m = 0;
    uint32_t timers[REC_TIMERS] = {};
    std::string text;
    std::vector<RecDialogAnswer> items;
};

// Whether events of this tag carry timer firings.
bool rec_has_timers(uint8_t tag);
// The most firings of a timer of `period` (timer units) a pause of `ms`
// milliseconds can deliver: ceil(length / period) + 1, the one more for a
// firing of the pass the pause is part of. A reader refuses more, and the
// real side holds what a pause cannot take over to the next wait.
uint32_t rec_pause_firings_limit(uint32_t ms, uint32_t period);
// A short name of the call an event answers ("i_key_held(75)").
std::string rec_event_name(const RecEvent& e);

// --- writing ---------------------------------------------------------------
void encode_rec_header(std::vector<uint8_t>& out, const RecordingHeader& h);
void encode_rec_event(std::vector<uint8_t>& out, const RecEvent& e);
// The End event and the end mark; `crc_before` is the CRC-32 of every byte
// written before this call.
void encode_rec_end(std::vector<uint8_t>& out, uint32_t crc_before, uint32_t passes, const std::string& state);
// The table's own checksum, as files_crc holds it.
uint32_t rec_files_crc(const std::vector<RecordedFile>& files);

// --- reading ---------------------------------------------------------------
// Walks the bytes of a recording: the header, then one event at a time. An
// error names the byte offset and what is wrong there.
class RecordingReader {
public:
    RecordingReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The checksum decides first: a file that ends in the end mark is whole,
    // and one whose checksum does not match is damaged, not cut, wherever
    // the damage lies.
    bool read_header(RecordingHeader& h, std::string& err);
    // The next event. After the End event (whose text is the final state),
    // the end mark and the file's CRC are checked and `finished` is set.
    // False on an error; a file that stops inside an event or before its
    // end sets `cut`.
    bool next(RecEvent& e, std::string& err);
    bool finished() const { return finished_; }
    bool cut() const { return cut_; }
    size_t offset() const { return pos_; }

private:
    bool need(size_t n, const char* what, std::string& err);
    bool u8(uint8_t& v, const char* what, std::string& err);
    bool u16(uint16_t& v, const char* what, std::string& err);
    bool u32(uint32_t& v, const char* what, std::string& err);
    bool varint(uint32_t& v, const char* what, std::string& err);
    bool zigzag(int32_t& v, const char* what, std::string& err);
    bool bytes(std::string& s, size_t len, const char* what, std::string& err);
    bool fail(std::string& err, size_t at, const std::string& what);
    bool timers(RecEvent& e, std::string& err);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int timers_installed_ = 0;
    uint32_t periods_[REC_TIMERS] = {};
    bool whole_ = false;    // ends in the end mark and its checksum matches
    uint32_t last_pass_ = 0;
    bool finished_ = false;
    bool cut_ = false;
};

// Reads a whole recording: the header, every event, the end. On success
// `passes` and `state` are the End event's; `events` counts all before it.
struct RecordingSummary {
    bool header_read = false;
    uint64_t events = 0;
    uint32_t passes = 0;         // the End's, or the last Pass event's when cut
    std::string state;
    bool cut = false;
};
bool check_recording(const uint8_t* data, size_t size, RecordingHeader& h, RecordingSummary& s, std::string& err);

// --- the quest's files -------------------------------------------------------
// The data files a play reads: Engine.prj, Quest.ini and every file under the quest's
// data folders (Maps, Tilesets, Playersets, Charsets, Monstersets,
// Dialogsets, Magicsets, Graphic, Texts, Store, Musics), sorted by name.
// Engine.ini and Save.dat are recorded by their bytes instead; names in
// `skip` (relative to the quest folder) are left out.
bool quest_file_table(const std::string& dir, const std::vector<std::string>& skip,
                      std::vector<RecordedFile>& out, std::string& err);
// The files in which a recorded table and the quest's differ, by name, with
// what differs ("is missing", "is new", "changed"); names in `skip` do not
// count.
struct FileDifference {
    std::string name;
    const char* what;
};
std::vector<FileDifference> file_differences(const std::vector<RecordedFile>& recorded,
                                             const std::vector<RecordedFile>& now,
                                             const std::vector<std::string>& skip);
// The differences between a recorded table and the quest's, one line each
// ("Maps/Village.map changed"), at most `limit` lines plus a count of the
// rest; names in `skip` do not count. Empty when they agree.
std::vector<std::string> compare_file_tables(const std::vector<RecordedFile>& recorded,
                                             const std::vector<RecordedFile>& now,
                                             const std::vector<std::string>& skip, size_t limit);
// Which file a play of the quest in `dir` reads `path` is ("the quest's
// Save.dat", "a file under the quest's Maps/"), found by identity: any
// spelling, link or hard link of Engine.ini, Engine.prj, Quest.ini, Save.dat or a file
// under the data folders; a file not there yet counts by the name and folder
// it would be made with. Empty for any other file.
std::string game_file_named(const std::string& dir, const std::string& path);
// A path typed into the file selector as a name relative to `dir` (an
// absolute path inside it, or a relative one); empty when it lies outside.
std::string name_inside(const std::string& dir, const std::string& path);

// True when the bytes start with a recording's mark (a bundle leaves
// recordings out).
bool looks_like_recording(const uint8_t* data, size_t size);
