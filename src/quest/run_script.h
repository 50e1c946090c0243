// The runner's key scripts: lines of "COUNT KEYS" that become the virtual
// side's timeline. KEYS is "-" or names joined by '+': keys (UP DOWN LEFT
// RIGHT X Z A S F2 F3 F5 F9 ESC ENTER P) and the pad (PAD_UP PAD_DOWN PAD_LEFT
// PAD_RIGHT for the d-pad, PAD_B1..PAD_B4, PAD_START, STICK=X,Y for the
// left stick at -128..128). A key name with '*' after it (Z*) taps the key
// at the step's start: a press that is never seen held; Z*+Z* taps it
// twice. '#' starts a comment.
#pragma once

#include <string>
#include <vector>

#include "platform/i_system.h"

// At the top of a script, before its first step, "start MAP COL ROW" sets
// where the run begins and "load SAVE" continues a saved game; anywhere,
// "expect FIELD OP VALUE" checks the state (the runner's state JSON, FIELD
// a path into it such as hero.gold or entities.1.hp) once the steps above
// it have been played. OP is == != < <= > >= for numbers, == != for
// strings; VALUE may be in double quotes.
struct ScriptExpect {
    int line = 0;           // in the script, from 1
    long at = 0;            // game ticks of the steps above it
    std::string field, op, value;
    std::string text;       // the line as written, without its comment
};

struct RunScript {
    std::vector<ScriptStep> steps;
    std::vector<ScriptExpect> expects;
    std::string start_map;   // "" to start where Engine.prj says
    int start_col = 0, start_row = 0;
    std::string load;        // "" for none; as written (relative to the script)
};

// Returns false and fills err (naming the line) on a bad line.
bool parse_run_script(const std::string& text, RunScript& out, std::string& err);
// The steps alone, for callers with no use for the rest.
bool parse_run_script(const std::string& text, std::vector<ScriptStep>& out, std::string& err);

// The script name of a key (Allegro scancode), or null for a key a script
// cannot hold.
const char* run_script_key_name(int scancode);
