// engine-tool run: the whole game without a display, on the virtual clock
// and scripted keys, deterministic to the bit.
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/state.h"
#include "platform/i_system.h"
#include "quest/run_script.h"
#include "core/main_loop.h"
#include "base/png_support.h"
#include "core/save.h"
#include "core/startup.h"
#include "entities/talk.h"
#include "tools/engine_tool/commands.h"
#include "core/game_state.h"

namespace {

const char* usage_text =
    "usage: engine-tool run [--quest DIR] [--script FILE] [--filter N] [--depth 16|15|32|24]\n"
    "                       [--load SAVE] [--state FILE|-] [--trace FILE] [--shot PASS:FILE.bmp]...\n"
    "\n"
    "Runs the quest in DIR (default: the current folder) without a display.\n"
    "The script has one step a line, 'COUNT KEYS': KEYS is '-' or names joined\n"
    "with '+' from UP DOWN LEFT RIGHT X Z A S F2 F3 F5 F9 ESC, held for COUNT\n"
    "game ticks. '#' starts a comment. The run ends when the script is over.\n"
    "F5 and F9 save to and load from Save.dat in the quest folder.\n"
    "  --load SAVE    continue from a saved game after start-up and the first map\n"
    "  --state FILE   after the run, the game state as one JSON object ('-': stdout)\n"
    "  --trace FILE   the state as one JSON line after every pass\n"
    "  --shot P:FILE  save the presented picture after pass P (PNG when FILE ends\n"
    "                 in .png, else BMP)\n"
    "  --shot page:N:FILE  save the picture of the Nth text page the run shows\n"
    "                 (counted from 1 over the whole run), taken while the page\n"
    "                 waits for Z\n";

struct Shot {
    long pass;          // after this pass, or
    long page;          // of this text page (one of the two is 0)
    std::string file;
};

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/' || path == "-") return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

FILE* trace_file = nullptr;
std::vector<Shot> shots;

void after_pass(long pass) {
    if (trace_file) {
        std::string line = game_state_json(pass, false);
        std::fputs(line.c_str(), trace_file);
        std::fputc('\n', trace_file);
    }
    for (const Shot& s : shots) {
        if (s.pass != pass) continue;
        if (!save_picture(s.file.c_str(), i_present_target()))
            std::fprintf(stderr, "engine-tool run: cannot write %s\n", s.file.c_str());
    }
}

long pages_shown = 0;

void after_page() {
    ++pages_shown;
    for (const Shot& s : shots) {
        if (s.page != pages_shown) continue;
        if (!save_picture(s.file.c_str(), i_present_target()))
            std::fprintf(stderr, "engine-tool run: cannot write %s\n", s.file.c_str());
    }
}

int bad_usage(const char* what) {
    std::fprintf(stderr, "engine-tool run: %s\n%s", what, usage_text);
    return 2;
}

}  // namespace

int cmd_run(int argc, char** argv) {
    std::string quest = ".", script_path, state_path, trace_path, load_path;
    StartOptions opts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        if (a == "--quest" || a == "--script" || a == "--filter" || a == "--depth" ||
            a == "--state" || a == "--trace" || a == "--shot" || a == "--load") {
            v = value(a.c_str());
            if (!v) return bad_usage((a + " needs a value").c_str());
        } else {
            return bad_usage(("unknown argument '" + a + "'").c_str());
        }
        if (a == "--quest") quest = v;
        else if (a == "--script") script_path = absolute(v);
        else if (a == "--state") state_path = absolute(v);
        else if (a == "--trace") trace_path = absolute(v);
        else if (a == "--load") load_path = absolute(v);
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
            bool page = s.compare(0, 5, "page:") == 0;
            if (page) s.erase(0, 5);
            size_t colon = s.find(':');
            std::string number = colon == std::string::npos ? "" : s.substr(0, colon);
            char* end = nullptr;
            long n = number.empty() ? -1 : std::strtol(number.c_str(), &end, 10);
            if (n < 1 || *end || colon + 1 >= s.size())
                return bad_usage("--shot takes PASS:FILE or page:N:FILE, counting from 1");
            shots.push_back({page ? 0 : n, page ? n : 0, absolute(s.substr(colon + 1))});
        }
    }

    std::vector<ScriptStep> steps;
    if (!script_path.empty()) {
        std::ifstream in(script_path);
        if (!in) {
            std::fprintf(stderr, "engine-tool run: cannot read script %s\n", script_path.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string err;
        if (!parse_run_script(text.str(), steps, err)) {
            std::fprintf(stderr, "engine-tool run: %s: %s\n", script_path.c_str(), err.c_str());
            return 1;
        }
    } else {
        steps.push_back({1, {}, {}});
    }
    if (chdir(quest.c_str()) != 0) {
        std::fprintf(stderr, "engine-tool run: cannot enter quest folder %s\n", quest.c_str());
        return 1;
    }
    if (!trace_path.empty()) {
        trace_file = std::fopen(trace_path.c_str(), "w");
        if (!trace_file) {
            std::fprintf(stderr, "engine-tool run: cannot write %s\n", trace_path.c_str());
            return 1;
        }
    }

    i_init_virtual();
    i_set_script(steps);
    text_page_shown = after_page;
    start_up_from(opts);
    if (!load_path.empty()) {
        SaveProblem why;
        if (load_game_from(load_path.c_str(), why) != SaveDone) {
            std::fprintf(stderr, "engine-tool run: cannot load %s: %s\n", load_path.c_str(), why.detail.c_str());
            if (trace_file) std::fclose(trace_file);
            unload_assets();
            shut_down();
            return 1;
        }
    }
    run_main_loop(after_pass);

    int status = 0;
    if (!state_path.empty()) {
        std::string json = game_state_json(passes_run, true);
        if (state_path == "-") {
            std::fputs(json.c_str(), stdout);
            std::fputc('\n', stdout);
        } else {
            FILE* f = std::fopen(state_path.c_str(), "w");
            if (!f || std::fputs(json.c_str(), f) < 0) {
                std::fprintf(stderr, "engine-tool run: cannot write %s\n", state_path.c_str());
                status = 1;
            }
            if (f) {
                std::fputc('\n', f);
                std::fclose(f);
            }
        }
    }
    if (trace_file) std::fclose(trace_file);
    unload_assets();
    shut_down();
    return status;
}
