/*
 * Reads the text of a runner script into steps of held and tapped keys, pad states and expected
 * values, and gives key names for scancodes. The parser goes line by line: optional start and load
 * lines first, then steps and expects in any order. A running total of ticks ties each expect to
 * its moment in the play. The first bad line ends the parse with its number in the error. One key
 * table serves both directions, so names written from a recording can be read back.
 */
#include <allegro.h>

#include "quest/run_script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

struct KeyName { const char* name; int code; };
// Names are matched exactly, in capitals. A key missing here can be neither used in a script nor
// named by run_script_key_name.
const KeyName key_names[] = {
    {"UP", KEY_UP}, {"DOWN", KEY_DOWN}, {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT},
    {"X", KEY_X}, {"Z", KEY_Z}, {"A", KEY_A}, {"S", KEY_S},
    {"F2", KEY_F2}, {"F3", KEY_F3}, {"F5", KEY_F5}, {"F9", KEY_F9}, {"ESC", KEY_ESC}, {"ENTER", KEY_ENTER},
};

// A pad name of a script line: sets it in `pad` and returns true.
bool parse_pad_name(const std::string& name, PadState& pad) {
    bool* flag = nullptr;
    if (name == "PAD_UP") flag = &pad.up;
    else if (name == "PAD_DOWN") flag = &pad.down;
    else if (name == "PAD_LEFT") flag = &pad.left;
    else if (name == "PAD_RIGHT") flag = &pad.right;
    else if (name == "PAD_START") flag = &pad.start;
    // Names count from 1 and the array from 0: PAD_B1 sets button[0].
    for (int b = 0; b < PAD_BUTTONS; ++b)
        if (name == "PAD_B" + std::to_string(b + 1)) flag = &pad.button[b];
    if (flag) {
        *flag = true;
        // Marks a pad as connected, even when the step names only one direction.
        pad.present = true;
        return true;
    }
    // rfind from position 0 tests only for the prefix.
    if (name.rfind("STICK=", 0) != 0) return false;
    int x = 0, y = 0;
    char tail = 0;
    // The extra %c catches anything after the second number: "STICK=3,4" reads 2 values and
    // passes, "STICK=3,4x" reads 3 and is refused.
    if (std::sscanf(name.c_str() + 6, "%d,%d%c", &x, &y, &tail) != 2) return false;
    if (x < -PAD_STICK_MAX || x > PAD_STICK_MAX || y < -PAD_STICK_MAX || y > PAD_STICK_MAX)
        return false;
    pad.stick_x = x;
    pad.stick_y = y;
    pad.present = true;
    return true;
}

bool is_expect_op(const std::string& op) {
    return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    // For a text of blanks alone both searches fail, so the empty result is returned before b is
    // used. The carriage return is trimmed for files with Windows line ends.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool parse_run_script(const std::string& text, RunScript& out, std::string& err) {
    out = RunScript{};
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    long ticks = 0;
    bool top = true;   // no step or expect yet
    // Returns false itself, so a caller can set the error and leave in one statement.
    auto bad = [&](const std::string& what) {
        err = "line " + std::to_string(line_no) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        // The comment is cut before anything else is read, so a # ends the line even inside a
        // quoted value.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::string count_word, keys_word, extra;
        if (!(ls >> count_word)) continue;   // blank or comment line
        if (count_word == "start" || count_word == "load") {
            if (!top) return bad("'" + count_word + "' goes at the top, before the first step");
            if (count_word == "start") {
                std::string map, col, row;
                int c = -1, r = -1;
                char* end = nullptr;
                if (!(ls >> map >> col >> row) || (ls >> extra)) return bad("start takes MAP COL ROW");
                c = (int)std::strtol(col.c_str(), &end, 10);
                // Must be kept before the next strtol overwrites end. A number followed by other
                // characters, such as "12x", leaves *end set and is refused.
                bool col_ok = !*end && !col.empty();
                r = (int)std::strtol(row.c_str(), &end, 10);
                if (!col_ok || *end || row.empty() || c < 0 || c > 255 || r < 0 || r > 255)
                    return bad("start takes MAP COL ROW, each of COL and ROW 0 to 255");
                if (!out.start_map.empty()) return bad("a second 'start'");
                out.start_map = map;
                out.start_col = c;
                out.start_row = r;
            } else {
                if (!(ls >> out.load) || (ls >> extra)) return bad("load takes the saved game's file");
            }
            continue;
        }
        if (count_word == "expect") {
            ScriptExpect e;
            e.line = line_no;
            // The ticks of the steps above it: after steps of 10 and 5 an expect stands at 15.
            e.at = ticks;
            e.text = trimmed(line);
            if (!(ls >> e.field >> e.op)) return bad("expect takes FIELD OP VALUE");
            std::string rest;
            // Takes the rest of the line and not one word, so that a quoted value can hold blanks.
            std::getline(ls, rest);
            rest = trimmed(rest);
            if (!is_expect_op(e.op)) return bad("'" + e.op + "' is not one of == != < <= > >=");
            // Quotes are removed only as a pair, and "" gives an empty value. Without quotes the
            // value must be one word holding no quote character.
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
            else if (rest.empty() || rest.find_first_of(" \t\"") != std::string::npos)
                return bad("expect takes one VALUE (in double quotes when it holds blanks)");
            e.value = rest;
            out.expects.push_back(e);
            top = false;
            continue;
        }
        top = false;
        char* end = nullptr;
        long count = std::strtol(count_word.c_str(), &end, 10);
        // The upper limit also keeps the count within an int for the cast below. A count of 0 is
        // accepted.
        if (*end || count < 0 || count > 100000000) return bad("bad count '" + count_word + "'");
        // A count alone means that nothing is held for that many ticks, the same as "-".
        if (!(ls >> keys_word)) keys_word = "-";
        if (ls >> extra) return bad("unexpected '" + extra + "'");
        ScriptStep st{(int)count, {}, {}, {}};
        if (keys_word != "-") {
            std::string name;
            std::istringstream ks(keys_word);
            while (std::getline(ks, name, '+')) {
                // Pad names are tried first and take no *, so "PAD_UP*" falls through to the key
                // table and is reported as unknown.
                if (parse_pad_name(name, st.pad)) continue;
                // NAME* taps the key: down and up at the step's start.
                const bool tap = name.size() > 1 && name.back() == '*';
                const std::string key_name = tap ? name.substr(0, name.size() - 1) : name;
                // 0 stands for not found, as Allegro's key codes start at 1.
                int code = 0;
                for (const KeyName& kn : key_names)
                    if (key_name == kn.name) code = kn.code;
                if (!code) return bad("unknown key '" + name + "'");
                (tap ? st.taps : st.keys).push_back(code);
            }
        }
        ticks += count;
        out.steps.push_back(st);
    }
    return true;
}

bool parse_run_script(const std::string& text, std::vector<ScriptStep>& out, std::string& err) {
    RunScript script;
    if (!parse_run_script(text, script, err)) return false;
    // Copied only after a full parse, so the caller's steps stay as they were on an error. Start,
    // load and expect lines are checked but dropped.
    out = script.steps;
    return true;
}

const char* run_script_key_name(int scancode) {
    for (const KeyName& kn : key_names)
        if (kn.code == scancode) return kn.name;
    // Null tells the caller that a script cannot name this key; the recording converter relies on
    // it to leave such keys out.
    return nullptr;
}
