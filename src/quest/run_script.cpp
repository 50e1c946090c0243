#include <allegro.h>

#include "quest/run_script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

struct KeyName { const char* name; int code; };
const KeyName key_names[] = {
    {"UP", KEY_UP}, {"DOWN", KEY_DOWN}, {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT},
    {"X", KEY_X}, {"Z", KEY_Z}, {"A", KEY_A}, {"S", KEY_S},
    {"F2", KEY_F2}, {"F3", KEY_F3}, {"F5", KEY_F5}, {"F9", KEY_F9}, {"ESC", KEY_ESC},
    {"ENTER", KEY_ENTER}, {"P", KEY_P},
};

// A pad name of a script line: sets it in `pad` and returns true.
bool parse_pad_name(const std::string& name, PadState& pad) {
    bool* flag = nullptr;
    if (name == "PAD_UP") flag = &pad.up;
    else if (name == "PAD_DOWN") flag = &pad.down;
    else if (name == "PAD_LEFT") flag = &pad.left;
    else if (name == "PAD_RIGHT") flag = &pad.right;
    else if (name == "PAD_START") flag = &pad.start;
    for (int b = 0; b < PAD_BUTTONS; ++b)
        if (name == "PAD_B" + std::to_string(b + 1)) flag = &pad.button[b];
    if (flag) {
        *flag = true;
        pad.present = true;
        return true;
    }
    if (name.rfind("STICK=", 0) != 0) return false;
    int x = 0, y = 0;
    char tail = 0;
    if (std::sscanf(name.c_str() + 6, "%d,%d%c", &x, &y, &tail) != 2) return false;
    if (x < -PAD_STICK_MAX || x > PAD_STICK_MAX || y < -PAD_STICK_MAX || y > PAD_STICK_MAX)
        return false;
    pad.stick_x = x;
    pad.stick_y = y;
    pad.present = true;
    return true;
}

}  // namespace

bool parse_run_script(const std::string& text, std::vector<ScriptStep>& out, std::string& err) {
    out.clear();
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::string count_word, keys_word, extra;
        if (!(ls >> count_word)) continue;   // blank or comment line
        char* end = nullptr;
        long count = std::strtol(count_word.c_str(), &end, 10);
        if (*end || count < 0 || count > 100000000) {
            err = "line " + std::to_string(line_no) + ": bad count '" + count_word + "'";
            return false;
        }
        if (!(ls >> keys_word)) keys_word = "-";
        if (ls >> extra) {
            err = "line " + std::to_string(line_no) + ": unexpected '" + extra + "'";
            return false;
        }
        ScriptStep st{(int)count, {}, {}, {}};
        if (keys_word != "-") {
            std::string name;
            std::istringstream ks(keys_word);
            while (std::getline(ks, name, '+')) {
                if (parse_pad_name(name, st.pad)) continue;
                // NAME* taps the key: down and up at the step's start.
                const bool tap = name.size() > 1 && name.back() == '*';
                const std::string key_name = tap ? name.substr(0, name.size() - 1) : name;
                int code = 0;
                for (const KeyName& kn : key_names)
                    if (key_name == kn.name) code = kn.code;
                if (!code) {
                    err = "line " + std::to_string(line_no) + ": unknown key '" + name + "'";
                    return false;
                }
                (tap ? st.taps : st.keys).push_back(code);
            }
        }
        out.push_back(st);
    }
    return true;
}

const char* run_script_key_name(int scancode) {
    for (const KeyName& kn : key_names)
        if (kn.code == scancode) return kn.name;
    return nullptr;
}
