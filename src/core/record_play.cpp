#include "core/record_play.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/player_files.h"
#include "base/file_read.h"
#include "base/recording.h"
#include "base/state.h"
#include "core/game_state.h"
#include "core/save_file.h"
#include "core/startup.h"
#include "platform/i_system.h"

namespace {

std::string folder_name() {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "";
    std::string s = cwd;
    size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// A file's bytes as the game would read them (at most `limit`); false when
// it is not there.
bool file_bytes(const char* name, size_t limit, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(name, limit, bytes, nullptr, OverLimit::KeepStart)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

bool start_recording_play(const char* path, const StartOptions& opts, std::string& err) {
    // The recording is made afresh: onto a file the game reads it would
    // destroy that file (the saved game, a map) before the play begins.
    const std::string read_by_game = game_file_named(".", path);
    if (!read_by_game.empty()) {
        err = std::string(path) + " is " + read_by_game + ", which the game reads; record into another file";
        return false;
    }
    RecordingHeader h;
    h.can_ask = i_can_ask();
    h.quest = folder_name().substr(0, 255);
    h.has_settings = file_bytes(settings_file_path().c_str(), REC_TEXT_LIMIT, h.settings);
    h.filter = opts.filter;
    h.depth = opts.depth;
    // One byte past a save's size: the game calls such a file too long.
    h.has_save = file_bytes(save_file_path().c_str(), SAVE_FILE_BYTES + 1, h.save);
    std::vector<std::string> skip;
    std::string self = name_inside(".", path);
    if (!self.empty()) skip.push_back(self);
    if (!quest_file_table(".", skip, h.files, err)) return false;
    h.files_crc = rec_files_crc(h.files);
    return i_start_recording(path, h, err);
}

bool finish_recording_play() {
    return i_finish_recording(passes_run, i_recording() ? game_state_json(passes_run, true) : std::string());
}
