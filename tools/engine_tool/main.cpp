// engine-tool: the game maker's command-line tool.
#include <cstdio>
#include <cstring>

#include "tools/engine_tool/commands.h"

namespace {

// One row serves both dispatch and the usage list, so a new subcommand needs only its function
// declared in commands.h and a row here.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

// Names are matched whole, so the order of rows matters only to the printed list.
const Command commands[] = {
    {"run", cmd_run, "run a quest headless with scripted keys, or replay a recording"},
    {"test", cmd_test, "run every script and recording under a quest's tests/ folder"},
    {"replay-to-script", cmd_replay_to_script, "the runner script nearest to a recording"},
    {"map", cmd_map, "import, export and dump map files"},
    {"watch", cmd_watch, "import each Tiled map into the quest as it is saved"},
    {"lint", cmd_lint, "check a quest folder for problems"},
    {"render-map", cmd_render_map, "draw a whole map in one picture"},
    {"soak", cmd_soak, "play a quest on random keys, checking invariants"},
    {"scale", cmd_scale, "enlarge a picture with a 2x filter"},
    {"store", cmd_store, "compile store files from text and print them back"},
    {"text", cmd_text, "lay paragraphs out into pages, check how a text pages, draw its pages"},
    {"save", cmd_save, "look into a saved game"},
    {"new", cmd_new, "start a new quest that plays at once"},
    {"bundle", cmd_bundle, "pack a quest into one archive for players"},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: engine-tool COMMAND [ARGS...]\n\ncommands:\n");
    // The width fits the longest name, "replay-to-script" with 16 characters; a name over 17 would
    // push its summary out of line.
    for (const Command& c : commands) std::fprintf(out, "  %-17s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'engine-tool COMMAND --help' describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A missing command is an error, with usage on stderr and status 2; help that was asked for
    // goes to stdout with status 0.
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("engine-tool %s\n", ENGINE_VERSION);
        return 0;
    }
    // Shifting by one makes the subcommand's name its argv[0]: "engine-tool watch q" arrives as
    // argc 2 with "watch" and "q". Its return value becomes the exit status.
    for (const Command& c : commands)
        if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "engine-tool: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
