// engine-tool run: the whole game without a display, on the virtual clock
// and scripted keys, deterministic to the bit.
#include <allegro.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/player_files.h"
#include "base/file_read.h"
#include "base/file_write.h"
#include "base/paths.h"
#include "base/recording.h"
#include "base/state.h"
#include "output/output.h"
#include "platform/i_system.h"
#include "quest/run_script.h"
#include "core/main_loop.h"
#include "base/png_support.h"
#include "core/record_play.h"
#include "core/save.h"
#include "core/startup.h"
#include "entities/talk.h"
#include "tools/engine_tool/commands.h"
#include "tools/engine_tool/file_paths.h"
#include "core/game_state.h"

namespace {

// Runs the game headless in one of two ways: from scripted keys inside the quest folder, or from a
// recording inside a temporary mirror of that folder. cmd_run parses the arguments and sets up the
// scripted run itself, while replay_run handles a recording and compares the final states. Both
// set text_page_shown, call start_up_from and then pass after_pass to run_main_loop; these
// callbacks check expectations, write the trace and take shots. The callbacks take no context, so
// they share the file-scope variables here. Output failures met on the way collect in
// output_failed, which has to be read after the last shot and after the trace is closed.
const char* usage_text =
    "usage: engine-tool run [--quest DIR] [--script FILE] [--filter N] [--depth 16|15|32|24]\n"
    "                       [--load SAVE] [--state FILE|-] [--trace FILE] [--shot PASS:FILE.bmp]...\n"
    "                       [--record FILE] [--map NAME --at COL,ROW] [--title]\n"
    "       engine-tool run --replay FILE [--quest DIR] [--force] [--screenshots DIR]\n"
    "                       [--state FILE|-] [--trace FILE] [--shot PASS:FILE.bmp]...\n"
    "\n"
    "Runs the quest in DIR (default: the current folder) without a display.\n"
    "The script has one step a line, 'COUNT KEYS': KEYS is '-' or names joined\n"
    "with '+' from UP DOWN LEFT RIGHT X Z A S F2 F3 F5 F9 ESC ENTER P, held\n"
    "for COUNT game ticks of 1/15 s. The gamepad: PAD_UP PAD_DOWN PAD_LEFT PAD_RIGHT\n"
    "(d-pad), PAD_B1 to PAD_B4 (the buttons for Z, X, A, S), PAD_START, and\n"
    "STICK=X,Y for the left stick (each -128..128, Y down). '#' starts a\n"
    "comment. The run ends when the script is over.\n"
    "F5 and F9 save to and load from Save.dat in the quest folder.\n"
    "  --map NAME --at COL,ROW  start on that map and tile instead of Engine.prj's\n"
    "  --title        open the quest's title screen first, as the game does (the\n"
    "                 run otherwise starts at New game)\n"
    "                 (the cell must be inside the map, collision attribute 0);\n"
    "                 F5 and F9 then use a scratch folder, removed after the run\n"
    "  --load SAVE    continue from a saved game after start-up and the first map\n"
    "  --state FILE   after the run, the game state as one JSON object ('-': stdout)\n"
    "  --trace FILE   the state as one JSON line after every pass\n"
    "  --shot P:FILE  save the presented picture after pass P (PNG, TGA or PCX\n"
    "                 when FILE ends in .png, .tga or .pcx, else BMP)\n"
    "  --shot page:N:FILE  save the picture of the Nth text page the run shows\n"
    "                 (counted from 1 over the whole run), taken while the page\n"
    "                 waits for Z\n"
    "  --shot end:FILE  save the last picture presented before the run ended\n"
    "  --record FILE  record the run (as the game does with ENGINE_RECORD=FILE)\n"
    "  --replay FILE  play a recording: every key, timer firing and answer comes\n"
    "                 from it, in its order; exit 0 when the final state equals\n"
    "                 the recorded one, 1 with the first pass that differs.\n"
    "                 Saves go to a temporary folder, never to the quest's.\n"
    "  --force        replay even when a quest file the play reads differs from\n"
    "                 the recording's (a file it does not read is only noted)\n"
    "  --screenshots DIR  write the screenshots the play took into DIR (by their\n"
    "                 file name alone); without it a replay writes none\n";

// The argument 3:a.bmp is stored as {3, 0, a.bmp}, page:2:b.bmp as {0, 2, b.bmp} and end:c.bmp as
// {0, 0, c.bmp}. The parser refuses numbers below 1, so a zero can mark the field that does not
// apply.
struct Shot {
    long pass;          // after this pass, or
    long page;          // of this text page (one of the two is 0; both for the end)
    std::string file;
};

OutputFile trace_file;
// True just while trace_file is open. close_trace and abandon_trace both clear it, so calling one
// after the other does nothing.
bool tracing = false;
std::vector<Shot> shots;
// A shot, the trace or the recording could not be written: the run ends
// with status 1.
bool output_failed = false;

void cannot_write(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "engine-tool run: cannot write %s: %s\n", path.c_str(), why.c_str());
    output_failed = true;
}

// A failed picture does not stop the game: the remaining shots, the trace and the state are still
// attempted, and the failure shows in the exit status.
void take_shot(const Shot& s) {
    std::string why;
    if (!save_picture(s.file.c_str(), presented_picture(), &why)) cannot_write(s.file, why);
}

// --- a script's expectations ----------------------------------------------

std::string script_shown;                 // the script's name as given
std::vector<ScriptExpect> expects;
// Index of the first expectation not yet checked. Checking stops at the first one that is not due,
// so expects has to be ordered by its at values.
size_t next_expect = 0;
int expects_failed = 0;

// The value at a dotted path of the state ("hero.gold", "entities.1.hp"),
// or null; `listed` says whether the path went through a list, whose
// entries come and go.
const nlohmann::json* state_field(const nlohmann::json& state, const std::string& path, bool& listed) {
    const nlohmann::json* at = &state;
    listed = false;
    std::istringstream parts(path);
    std::string part;
    // For "entities.1.hp" the first part finds the list, "1" picks its second entry and sets
    // listed, and "hp" is looked up in that entry. The result points into state, so it lasts only
    // as long as state does.
    while (std::getline(parts, part, '.')) {
        if (at->is_object()) {
            auto it = at->find(part);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            listed = true;
            char* end = nullptr;
            unsigned long i = std::strtoul(part.c_str(), &end, 10);
            // An empty part needs its own test because strtoul then stops at the terminator just
            // as it does after a good number. "1x" is caught by *end, and "-1" wraps to a huge
            // value that the size test refuses.
            if (part.empty() || *end || i >= at->size()) return nullptr;
            at = &(*at)[i];
        } else {
            return nullptr;
        }
    }
    return at;
}

// strtoll sets errno only on failure, so it is cleared first; a value out of range then leaves
// ERANGE and is refused, as are "" and "12x". out is written even when the result is false.
bool whole_number(const std::string& s, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && !*end && errno == 0;
}

std::string where(const ScriptExpect& e) { return script_shown + ":" + std::to_string(e.line); }

// What is wrong with an expectation whatever the state's values: a field
// the state does not have, a value or an operator its kind does not take.
std::string expect_problem(const ScriptExpect& e, const nlohmann::json& state) {
    bool listed = false;
    const nlohmann::json* v = state_field(state, e.field, listed);
    // A path that went through a list is let through here, since its entry may appear later in the
    // run. If it is still absent when the expectation falls due, check_expect reports it as (none)
    // and counts a failure.
    if (!v) return listed ? "" : "the state has no field '" + e.field + "' (run --state - shows them)";
    long long n = 0;
    if (v->is_number_integer()) {
        if (!whole_number(e.value, n)) return e.field + " is a number; '" + e.value + "' is not";
    } else if (v->is_string()) {
        if (e.op != "==" && e.op != "!=") return e.field + " is a string: it takes == and !=";
    } else {
        return e.field + (v->is_array() ? " is a list" : " is a group of fields") + ": name one of its entries";
    }
    return "";
}

// Compares one expectation with the state and counts and reports it if it does not hold. A missing
// field, or one that is neither an integer nor a string, leaves held false. For a field present at
// the start, expect_problem has already refused a value that is not a whole number, so the result
// of whole_number is not looked at again.
void check_expect(const ScriptExpect& e, const nlohmann::json& state, long pass) {
    bool listed = false;
    const nlohmann::json* v = state_field(state, e.field, listed);
    bool held = false;
    std::string shown = "(none)";
    if (v && v->is_number_integer()) {
        long long have = v->get<long long>(), want = 0;
        whole_number(e.value, want);
        shown = std::to_string(have);
        // The last arm stands for >=: with 30 in the state and an expectation of >= 25, the five
        // comparisons of op fail and 30 >= 25 holds.
        held = e.op == "==" ? have == want : e.op == "!=" ? have != want : e.op == "<" ? have < want
             : e.op == "<=" ? have <= want : e.op == ">" ? have > want : have >= want;
    } else if (v && v->is_string()) {
        std::string have = v->get<std::string>();
        shown = "\"" + have + "\"";
        held = e.op == "==" ? have == e.value : have != e.value;
    }
    if (held) return;
    ++expects_failed;
    std::fprintf(stderr, "engine-tool run: %s: %s: failed after pass %ld: %s is %s\n", where(e).c_str(), e.text.c_str(),
                 pass, e.field.c_str(), shown.c_str());
}

// Every expectation whose steps have all been played by now (all that are
// left at the end).
void check_due_expects(long pass, bool all) {
    // Pass 0 is the check made before the main loop, when no step has been played. Later a
    // timeline tick of 4 means 5 ticks are played, so an expectation at 5 is due. With all set the
    // number is not used.
    long played = all ? -1 : pass == 0 ? 0 : i_timeline_tick() + 1;
    // Leaving here keeps passes with nothing due from building and parsing the whole state. When
    // something is due, one parsed state serves all expectations checked in that call.
    if (next_expect == expects.size() || (!all && expects[next_expect].at > played)) return;
    nlohmann::json state = nlohmann::json::parse(game_state_json(pass, false));
    while (next_expect < expects.size() && (all || expects[next_expect].at <= played))
        check_expect(expects[next_expect++], state, pass);
}

// The main loop's callback for scripted runs and replays alike. In a replay expects is empty,
// because --script is refused with --replay, so the first call returns at once.
void after_pass(long pass) {
    check_due_expects(pass, false);
    if (tracing) {
        std::string line = game_state_json(pass, false) + "\n";
        output_write(trace_file, line.data(), line.size());
    }
    for (const Shot& s : shots)
        if (s.pass == pass) take_shot(s);
}

long pages_shown = 0;

// Reached through text_page_shown. The count goes up before the comparison, so the first page is 1
// and shots with page 0, those of a pass or of the end, never match here. The count is not reset,
// so it spans map changes.
void after_page() {
    ++pages_shown;
    for (const Shot& s : shots)
        if (s.page == pages_shown) take_shot(s);
}

// Both runs call this after the main loop and before unload_assets and shut_down, and before the
// exit status is worked out, so a failed write still counts.
void end_shots() {
    for (const Shot& s : shots)
        if (!s.pass && !s.page) take_shot(s);
}

// Written in place as the run goes: a game that ends itself (a fatal
// error) leaves the trace up to there.
bool open_trace(const std::string& path) {
    std::string why;
    if (!output_open(trace_file, path, why, true)) {
        std::fprintf(stderr, "engine-tool run: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    // Set only once the file is open, so abandon_trace has nothing to do after a failed open.
    tracing = true;
    return true;
}

// A write that failed on the way fails here.
void close_trace() {
    if (!tracing) return;
    // Cleared before closing, so the abandon_trace that follows replay_run in cmd_run leaves a
    // trace closed here alone. A failed close sets output_failed, so this has to run before the
    // status is computed.
    tracing = false;
    std::string why;
    if (!output_close(trace_file, why)) cannot_write(trace_file.path, why);
}

// For runs that already end with their own error: trouble with the trace is not reported on top of
// it.
void abandon_trace() {
    if (tracing) output_abandon(trace_file);
    tracing = false;
}

// An empty path means no state was asked for and counts as success. A failure is returned and not
// put into output_failed, so callers have to combine the two.
bool write_state(const std::string& state_path) {
    if (state_path.empty()) return true;
    std::string json = game_state_json(passes_run, true) + "\n";
    if (state_path == "-") {
        std::fputs(json.c_str(), stdout);
        return true;
    }
    std::string why;
    if (write_output_file(state_path, json.data(), json.size(), why)) return true;
    std::fprintf(stderr, "engine-tool run: cannot write %s: %s\n", state_path.c_str(), why.c_str());
    return false;
}

// --- replaying -----------------------------------------------------------

// Earlier versions wrote every byte of a name from 0x7F up as \u00XX, where
// a state now keeps UTF-8 as it is: such an escape is compared as its byte,
// so their recordings still replay.
std::string escapes_as_bytes(const std::string& line) {
    // Takes lower-case digits only; an escape with upper-case ones is left as it stands.
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const int high = i + 5 < line.size() && line.compare(i + 1, 3, "u00") == 0 ? hex(line[i + 4]) : -1;
        const int low = high >= 0 ? hex(line[i + 5]) : -1;
        if (low >= 0 && high * 16 + low >= 0x7F) {
            out += char(high * 16 + low);
            i += 5;
        } else {
            out.append(line, i, 2);   // any other escape, kept whole
            ++i;
        }
    }
    return out;
}

// The lines of a state file, without the virtual clock: a real play has
// none, so a replay's time says nothing about the play.
std::vector<std::string> compared_lines(const std::string& state) {
    std::vector<std::string> lines;
    std::istringstream in(state);
    std::string line;
    while (std::getline(in, line)) {
        // Skipping the opening brace as well as the indent finds the clock even when it is the
        // first field on the brace's line. The whole line is dropped, so anything else on it would
        // go uncompared.
        size_t at = line.find_first_not_of(" {");
        if (at != std::string::npos && line.compare(at, 7, "\"time\":") == 0) continue;
        lines.push_back(escapes_as_bytes(line));
    }
    return lines;
}

// The first line where two states differ, "" when they agree.
std::string state_difference(const std::string& recorded, const std::string& replayed) {
    std::vector<std::string> a = compared_lines(recorded), b = compared_lines(replayed);
    // Runs to the end of the longer state, so surplus lines count as a difference. With 3 recorded
    // lines and 4 replayed, otherwise equal, the fourth is reported as recorded (nothing).
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        std::string x = i < a.size() ? a[i] : "(nothing)", y = i < b.size() ? b[i] : "(nothing)";
        if (x != y) return "recorded " + x + "\n  replayed " + y;
    }
    return "";
}

// Empty while there is no replay folder. make_sandbox fills it and remove_sandbox clears it, so a
// second removal does nothing.
std::string sandbox_folder;

void remove_sandbox() {
    if (sandbox_folder.empty()) return;
    remove_scratch_folder(sandbox_folder);
    sandbox_folder.clear();
}

// Drops the reason for a failure, because make_sandbox reports the folder instead.
bool write_bytes(const std::string& path, const std::string& bytes) {
    std::string ignored;
    return write_output_file(path, bytes.data(), bytes.size(), ignored);
}

// A folder the replay runs in: every entry of the quest folder by a link,
// except the files a play writes (Engine.ini, Save.dat and its temporaries),
// which come from the recording. So a replay reads the quest and writes
// nothing into it.
bool make_sandbox(const std::string& quest, const RecordingHeader& h, std::string& err) {
    namespace fs = std::filesystem;
    if (!make_scratch_folder("engine-replay", sandbox_folder, err)) {
        err = "cannot make a temporary folder " + err;
        return false;
    }
    std::error_code ec;
    // The links need absolute targets: a relative quest folder such as "." would give links that
    // resolve inside the temporary folder.
    fs::path from = fs::absolute(quest, ec);
    // The error_code overloads report through ec instead of throwing. An error while stepping also
    // makes the iterator equal to end, so the test after the loop is what tells a failure from a
    // finished listing.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // The prefix has nine characters with its final dot, so Save.dat.tmp is left out while
        // Save.data would still be linked. A link to one of these files would carry the play's
        // writes through to the quest.
        if (entry == "Engine.ini" || entry == "Save.dat" || entry.compare(0, 9, "Save.dat.") == 0) continue;
        fs::create_symlink(it->path(), fs::path(sandbox_folder) / entry, ec);
        if (ec) break;
    }
    if (ec) {
        err = "cannot mirror the quest folder: " + ec.message();
        return false;
    }
    // When the recording holds no settings or no save, the file is simply absent from the folder.
    // The quest's own copy was not linked either, so the play does not see it.
    if ((h.has_settings && !write_bytes(sandbox_folder + "/Engine.ini", h.settings)) ||
        (h.has_save && !write_bytes(sandbox_folder + "/Save.dat", h.save))) {
        err = "cannot write into " + sandbox_folder;
        return false;
    }
    return true;
}

// Kept at file scope for report_replay_exit and watch_replay_read, which are called back without
// it.
std::string replay_file;


// The game ends itself (a fatal error) during the replay: how far it came.
void report_replay_exit(int status) {
    ReplayResult r = i_replay_result();
    const char* file = replay_file.c_str();
    // Divergence is looked at first, since it explains an exit better than where the recording
    // stops. The last case is left for a game that ended while the recording still had events to
    // give.
    if (r.diverged) {
        std::fprintf(stderr, "engine-tool run: %s: the replay diverges in pass %ld: %s\n", file, r.pass, r.what.c_str());
    } else if (r.cut) {
        // Every event was used: the play stopped here as well.
        std::fprintf(stderr,
                     "engine-tool run: %s: recording has no end: replayed %ld passes; the game exits with status %d "
                     "where the recording stops\n",
                     file, passes_run, status);
    } else {
        // passes_run counts finished passes, so after 12 of them the exit happened in pass 13.
        std::fprintf(stderr, "engine-tool run: %s: the game exits with status %d in pass %ld; the recorded play went on\n",
                     file, status, passes_run + 1);
    }
    // i_exit goes on to end the program with the game's status; the
    // replay's folder goes with it.
}

// The quest files that differ from the recording's table. A null what marks an entry already
// noted, which watch_replay_read then passes over.
std::vector<FileDifference> changed_files;
bool replay_forced = false;

// Every quest file the replayed play opens, checked against the
// recording's table when it is read.
void watch_replay_read(const char* path) {
    // Names are matched as text, so "./maps/a" has to become "maps/a" first. lexically_normal does
    // not look at the disk; following the links of the replay folder would give paths in the quest
    // folder, which do not match the table's names.
    std::string name = std::filesystem::path(path).lexically_normal().generic_string();
    for (FileDifference& d : changed_files) {
        if (d.name != name || !d.what) continue;
        if (!replay_forced) {
            std::fprintf(stderr,
                         "engine-tool run: %s: the play reads %s, which %s since the recording: not replaying "
                         "(--force replays anyway)\n",
                         replay_file.c_str(), name.c_str(), d.what);
            std::fflush(stderr);
            std::exit(1);
        }
        std::fprintf(stderr, "engine-tool run: note: the play reads %s, which %s since the recording (--force)\n",
                     name.c_str(), d.what);
        d.what = nullptr;   // said once
    }
}

// Checks the recording and the quest files, builds the replay folder, plays, and compares final
// states. Returns 0 only if the replay reached the recorded end, the states agree and every
// requested output was written. quest may be relative, so all uses of it come before the chdir.
int replay_run(const std::string& replay_path, const std::string& quest, bool force, const std::string& shot_dir,
               const std::string& state_path) {
    const char* file = replay_path.c_str();
    std::vector<uint8_t> data;
    std::string err;
    if (!read_whole_file(file, size_t(1) << 30, data, &err)) {
        std::fprintf(stderr, "engine-tool run: %s: %s\n", file, err.c_str());
        return 1;
    }
    RecordingHeader h;
    RecordingSummary summary;
    if (!check_recording(data.data(), data.size(), h, summary, err)) {
        // A recording that was merely cut short is still played as far as it goes, provided its
        // header could be read. It ends with status 1 all the same, further down.
        if (!summary.header_read || !summary.cut) {
            std::fprintf(stderr, "engine-tool run: %s: not a usable recording: %s\n", file, err.c_str());
            return 1;
        }
        std::fprintf(stderr, "engine-tool run: %s: recording has no end (%s); replaying what it holds\n", file,
                     err.c_str());
    }
    // Screenshot names typed during the play may lie among the quest's
    // files: they are the play's own, not the quest's.
    std::vector<std::string> skip;
    {
        RecordingReader r(data.data(), data.size());
        RecordingHeader again;
        RecEvent e;
        std::string ignored;
        // The header is read again only to bring this second reader to the events. Errors are
        // ignored because check_recording has judged the data already; in a cut recording the loop
        // just ends where next fails.
        r.read_header(again, ignored);
        while (r.next(e, ignored) && e.tag != RecEnd) {
            if (e.tag != RecFile || !e.b) continue;
            std::string inside = name_inside(quest, e.text);
            if (!inside.empty()) skip.push_back(inside);
        }
        // The recording may itself lie in the quest folder, where it would otherwise be compared
        // as one of the quest's files.
        std::string self = name_inside(quest, replay_path);
        if (!self.empty()) skip.push_back(self);
    }
    std::vector<RecordedFile> now;
    if (!quest_file_table(quest, skip, now, err)) {
        std::fprintf(stderr, "engine-tool run: quest folder %s: %s\n", quest.c_str(), err.c_str());
        return 1;
    }
    // A file the play never reads cannot change it: the replay goes on,
    // and stops at the first changed file the play reads.
    std::vector<std::string> differences = compare_file_tables(h.files, now, skip, 10);
    if (!differences.empty()) {
        std::fprintf(stderr,
                     "engine-tool run: note: %s was recorded against other quest files (quest '%s'); the replay "
                     "stops if the play reads one of them%s:\n",
                     file, h.quest.c_str(), force ? " (not with --force)" : "");
        for (const std::string& d : differences) std::fprintf(stderr, "  %s\n", d.c_str());
    }
    // The lines printed above are for the reader; this list, made from the same tables, is what
    // watch_replay_read goes by. It has to be filled before the watch is set.
    changed_files = file_differences(h.files, now, skip);
    replay_file = replay_path;
    replay_forced = force;
    if (!make_sandbox(quest, h, err) || chdir(sandbox_folder.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool run: %s\n", err.empty() ? "cannot enter the replay folder" : err.c_str());
        return 1;
    }
    i_init_virtual();
    // Set before start_up_from, so data files opened during start-up are checked too.
    set_data_file_watch(watch_replay_read);
    set_present_on_demand(true);
    if (!i_start_replay(data.data(), data.size(), err)) {
        std::fprintf(stderr, "engine-tool run: %s: %s\n", file, err.c_str());
        return 1;
    }
    i_replay_screenshot_folder(shot_dir);
    replay_file = replay_path;
    i_on_replay_exit(report_replay_exit);
    StartOptions opts;
    // Filter and depth come from the recording's header; cmd_run refuses them on the command line
    // together with --replay.
    opts.filter = h.filter;
    opts.depth = h.depth;
    text_page_shown = after_page;
    start_up_from(opts);
    run_main_loop(after_pass);
    end_shots();
    // The result here and the state a few lines down are both taken before unload_assets,
    // shut_down and i_stop_replay take the game and the replay apart.
    ReplayResult r = i_replay_result();
    close_trace();
    // write_state stands first so that the state is written even when a shot or the trace has
    // failed. close_trace comes before, since it can still set output_failed.
    int status = write_state(state_path) && !output_failed ? 0 : 1;
    std::string replayed_state = game_state_json(passes_run, true);
    unload_assets();
    shut_down();
    i_stop_replay();
    set_data_file_watch(nullptr);
    remove_sandbox();
    if (r.diverged) {
        std::fprintf(stderr, "engine-tool run: %s: the replay diverges in pass %ld: %s\n", file, r.pass, r.what.c_str());
        return 1;
    }
    // Without a recorded end there is no final state to compare with, so the result is 1 even if
    // each pass agreed.
    if (r.cut || !r.reached_end) {
        std::fprintf(stderr, "engine-tool run: %s: recording has no end: replayed %ld passes\n", file, passes_run);
        return 1;
    }
    std::string diff = state_difference(r.recorded_state, replayed_state);
    if (!diff.empty()) {
        std::fprintf(stderr, "engine-tool run: %s: the final state after pass %ld differs from the recorded one:\n  %s\n",
                     file, passes_run, diff.c_str());
        return 1;
    }
    std::printf("%s: replayed %ld passes; the final state matches the recording\n", file, passes_run);
    // May still be 1 after a match, when an output could not be written.
    return status;
}

// Returns the status for wrong arguments, so that callers can return its result directly; failures
// of the run itself give 1.
int bad_usage(const char* what) {
    std::fprintf(stderr, "engine-tool run: %s\n%s", what, usage_text);
    return 2;
}

}  // namespace

// Parses and cross-checks the arguments, reads the script, then either hands over to replay_run or
// plays the script in the quest folder. Nearly all argument conflicts are refused before any file
// is opened; those that depend on the script's contents follow once it is parsed.
int cmd_run(int argc, char** argv) {
    std::string quest = ".", script_path, state_path, trace_path, load_path, record_path, replay_path, shot_dir;
    std::string start_at, script_arg;
    bool force = false;
    StartOptions opts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on, so the loop does not see the value as an argument. The value is taken
        // whatever it looks like: "--script --force" names a script called --force.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)name;
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        const char* v = nullptr;
        if (a == "--force") {
            force = true;
            continue;
        }
        if (a == "--title") {
            opts.title = true;
            continue;
        }
        if (a == "--quest" || a == "--script" || a == "--filter" || a == "--depth" ||
            a == "--state" || a == "--trace" || a == "--shot" || a == "--load" ||
            a == "--record" || a == "--replay" || a == "--screenshots" || a == "--map" || a == "--at") {
            v = value(a.c_str());
            if (!v) return bad_usage((a + " needs a value").c_str());
        } else {
            return bad_usage(("unknown argument '" + a + "'").c_str());
        }
        // File arguments are resolved during parsing because the run changes folder later. quest
        // stays as typed, being used before that change, and script_arg keeps the typed name for
        // messages about expectations.
        if (a == "--quest") quest = v;
        else if (a == "--script") script_path = from_working_folder(script_arg = v);
        else if (a == "--state") state_path = from_working_folder(v);
        else if (a == "--trace") trace_path = from_working_folder(v);
        else if (a == "--load") load_path = from_working_folder(v);
        else if (a == "--record") record_path = from_working_folder(v);
        else if (a == "--replay") replay_path = from_working_folder(v);
        else if (a == "--screenshots") shot_dir = from_working_folder(v);
        else if (a == "--map") opts.map = v;
        else if (a == "--at") {
            start_at = v;
            if (!parse_start_at(v, opts.col, opts.row)) return bad_usage("--at takes COL,ROW, each 0 to 255");
        }
        else if (a == "--filter") {
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (*end || n < 0 || n > 255) return bad_usage("--filter takes 0 to 255");
            opts.filter = (int)n;
        } else if (a == "--depth") {
            int d = std::atoi(v);
            if (d != 15 && d != 16 && d != 24 && d != 32) return bad_usage("--depth takes 15, 16, 24 or 32");
            opts.depth = d;
        } else if (a == "--shot") {
            std::string s = v;
            if (s.compare(0, 4, "end:") == 0) {
                if (s.size() == 4) return bad_usage("--shot end: needs a file");
                shots.push_back({0, 0, from_working_folder(s.substr(4))});
                continue;
            }
            // "page:2:b.png" loses its first five characters, leaving "2:b.png", and is stored as
            // page 2. The split is at the first colon left, so a file name may contain colons
            // itself.
            bool page = s.compare(0, 5, "page:") == 0;
            if (page) s.erase(0, 5);
            size_t colon = s.find(':');
            std::string number = colon == std::string::npos ? "" : s.substr(0, colon);
            char* end = nullptr;
            long n = number.empty() ? -1 : std::strtol(number.c_str(), &end, 10);
            // n < 1 has to be tested first: with no colon, or nothing before it, n is -1 and end
            // is still null.
            if (n < 1 || *end || colon + 1 >= s.size())
                return bad_usage("--shot takes PASS:FILE or page:N:FILE, counting from 1");
            shots.push_back({page ? 0 : n, page ? n : 0, from_working_folder(s.substr(colon + 1))});
        }
    }

    // True when just one of the two was given.
    if (opts.map.empty() != start_at.empty()) return bad_usage("--map and --at go together");
    if (!opts.map.empty() && !record_path.empty())
        return bad_usage("--record does not go with --map (a recording starts where Engine.prj says)");
    if (!replay_path.empty()) {
        // A negative filter and a depth of 0 mean not given. The parser accepts only 0 to 255 and
        // 15, 16, 24 or 32, so a value from the command line is always noticed here.
        if (!script_path.empty() || !load_path.empty() || !record_path.empty() || opts.filter >= 0 || opts.depth ||
            !opts.map.empty())
            return bad_usage("--replay takes its keys, settings and saved game from the recording");
    } else if (force || !shot_dir.empty()) {
        return bad_usage("--force and --screenshots go with --replay");
    }
    if (!record_path.empty() && !load_path.empty())
        return bad_usage("--record does not go with --load (a recording starts from the quest folder)");

    std::vector<ScriptStep> steps;
    if (!script_path.empty()) {
        std::string text, err;
        if (!read_command_file(script_path, text, err)) {
            std::fprintf(stderr, "engine-tool run: cannot read script %s: %s\n", script_path.c_str(), err.c_str());
            return 1;
        }
        RunScript script;
        if (!parse_run_script(text, script, err)) {
            std::fprintf(stderr, "engine-tool run: %s: %s\n", script_path.c_str(), err.c_str());
            return 1;
        }
        // A start set by the script is put into opts like --map and --at, so the scratch folder
        // for saves further down applies to it as well.
        if (!script.start_map.empty()) {
            if (!opts.map.empty()) return bad_usage("the script sets where it starts: --map and --at do not go with it");
            opts.map = script.start_map;
            opts.col = script.start_col;
            opts.row = script.start_row;
        }
        if (!script.load.empty()) {
            if (!load_path.empty()) return bad_usage("the script loads a saved game: --load does not go with it");
            // A relative name is looked up beside the script, not in the current folder: with the
            // script at /w/tests/a.txt, s.dat becomes /w/tests/s.dat.
            load_path = script.load[0] == '/' ? script.load
                                              : std::filesystem::path(script_path).parent_path().string() + "/" + script.load;
        }
        // The earlier tests of --record saw only the command line; a start or load that comes from
        // the script is known only now.
        if ((!script.start_map.empty() || !script.load.empty()) && !record_path.empty())
            return bad_usage("--record does not go with a script's start or load");
        steps = script.steps;
        expects = script.expects;
        script_shown = script_arg;
    } else {
        // The run ends when its script is over, so without --script it gets a single step of count
        // 1 that holds no keys.
        steps.push_back({1, {}, {}});
    }
    if (!shot_dir.empty() && !std::filesystem::is_directory(shot_dir)) {
        std::fprintf(stderr, "engine-tool run: --screenshots %s is not a folder\n", shot_dir.c_str());
        return 1;
    }
    if (!replay_path.empty()) {
        if (!trace_path.empty() && !open_trace(trace_path)) return 1;
        int status = replay_run(replay_path, quest, force, shot_dir, state_path);
        abandon_trace();   // closes what an early return left open
        return status;
    }
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool run: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    if (!trace_path.empty() && !open_trace(trace_path)) return 1;

    // The save folder has to be set before start_up_from and the main loop, so that no save of
    // such a run reaches the quest's.
    if (!opts.map.empty()) {
        // Saves of a run started elsewhere never land on the quest's.
        std::string folder, err;
        if (!make_scratch_folder("engine-run-saves", folder, err)) {
            std::fprintf(stderr, "engine-tool run: cannot make a temporary folder %s\n", err.c_str());
            abandon_trace();
            return 1;
        }
        set_save_folder(folder);
    }
    i_init_virtual();
    set_present_on_demand(true);
    i_set_script(steps);
    if (!record_path.empty()) {
        std::string err;
        // Recording begins before start_up_from, so start-up belongs to the recorded play.
        if (!start_recording_play(record_path.c_str(), opts, err)) {
            std::fprintf(stderr, "engine-tool run: cannot record: %s\n", err.c_str());
            abandon_trace();
            return 1;
        }
    }
    text_page_shown = after_page;
    start_up_from(opts);
    // Loading comes after start_up_from, so the saved game replaces the state that start-up left.
    if (!load_path.empty()) {
        SaveProblem why;
        if (load_game_from(load_path.c_str(), why) != SaveDone) {
            std::fprintf(stderr, "engine-tool run: cannot load %s: %s\n", load_path.c_str(), why.detail.c_str());
            abandon_trace();
            unload_assets();
            shut_down();
            return 1;
        }
    }
    {
        // Each expectation is tried against the state before the first pass, and after a load, so
        // a misspelt field stops the run at once instead of many steps later.
        nlohmann::json state = nlohmann::json::parse(game_state_json(0, false));
        for (const ScriptExpect& e : expects) {
            std::string why = expect_problem(e, state);
            if (why.empty()) continue;
            std::fprintf(stderr, "engine-tool run: %s: %s: %s\n", where(e).c_str(), e.text.c_str(), why.c_str());
            abandon_trace();
            unload_assets();
            shut_down();
            return 1;
        }
    }
    // Handles expectations placed ahead of the first step, those with at 0.
    check_due_expects(0, false);
    run_main_loop(after_pass);
    // Whatever did not fall due during the run is checked against the final state, so none goes
    // unchecked once the main loop has returned.
    check_due_expects(passes_run, true);
    if (expects_failed) output_failed = true;
    // Its reason is on stderr already.
    if (!finish_recording_play()) output_failed = true;
    // Last shots and the trace are finished before the status is computed, as either can still set
    // output_failed.
    end_shots();
    close_trace();

    int status = write_state(state_path) && !output_failed ? 0 : 1;
    unload_assets();
    shut_down();
    return status;
}
