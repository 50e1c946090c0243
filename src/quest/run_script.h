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

// Returns false and fills err (naming the line) on a bad line.
bool parse_run_script(const std::string& text, std::vector<ScriptStep>& out, std::string& err);

// The script name of a key (Allegro scancode), or null for a key a script
// cannot hold.
const char* run_script_key_name(int scancode);
