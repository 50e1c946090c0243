// engine-tool lint: reports every problem of a quest folder.
#include <allegro.h>

#include <cstdio>
#include <string>

#include "platform/i_system.h"
#include "quest/lint.h"
#include "tools/engine_tool/commands.h"

namespace {

// Runs lint_quest on one folder and prints what it finds, as text or JSON. The findings go to
// stdout and the closing count to stderr, so redirected output holds findings only. Status 1 means
// at least one error, 2 a wrong command line, and warnings alone give 0.
const char* usage_text =
    "usage: engine-tool lint [--json] [--sources DIR] [DIR]\n"
    "\n"
    "Checks the quest in DIR (default: the current folder): the start file, every\n"
    "map, every file a map names, the fixed pictures, stores and music. Prints one\n"
    "line per finding; exits with status 1 when there is an error, 0 otherwise.\n"
    "  --json          print the findings as a JSON array\n"
    "  --sources DIR   also compare the Tiled maps (.tmx) under DIR with the compiled\n"
    "                  maps of the same name (those under the quest folder always are)\n";

}  // namespace

int cmd_lint(int argc, char** argv) {
    std::string dir = ".";
    std::string sources;
    bool json = false, have_dir = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--sources" && i + 1 < argc) {
            // The value is taken only when an argument follows; a --sources at the very end falls
            // to the next branch and is reported as an unknown option.
            sources = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "engine-tool lint: unknown option '%s'\n%s", a.c_str(), usage_text);
            return 2;
        } else if (!have_dir) {
            dir = a;
            have_dir = true;
        } else {
            std::fprintf(stderr, "engine-tool lint: one folder at a time\n%s", usage_text);
            return 2;
        }
    }
    i_init_virtual();
    set_color_depth(16);
    std::vector<LintFinding> findings = lint_quest(dir, sources);
    // The temporary strings live until fputs returns, so their c_str() pointers are valid for the
    // call.
    std::fputs(json ? (lint_json(findings) + "\n").c_str() : lint_text(findings).c_str(), stdout);
    int errors = 0, warnings = 0;
    // Whatever is not LintError is counted as a warning.
    for (const LintFinding& f : findings) (f.severity == LintError ? errors : warnings)++;
    if (!json) std::fprintf(stderr, "%d error(s), %d warning(s)\n", errors, warnings);
    return errors ? 1 : 0;
}
