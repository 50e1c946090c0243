// engine-tool replay-to-script: the runner script nearest to a recording.
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/file_write.h"
#include "quest/replay_script.h"
#include "tools/engine_tool/commands.h"

namespace {

// Reads a recording into memory, has recording_to_script turn it into a runner script, and writes
// that script to the named file or to stdout. Each stage stops the command on failure, with its
// reason on stderr. The exit status is 2 for wrong arguments, 1 when reading, converting or
// writing fails, and 0 otherwise.
const char* usage_text =
    "usage: engine-tool replay-to-script FILE [OUT]\n"
    "\n"
    "Writes the runner script (whole game ticks, for engine-tool run --script)\n"
    "nearest to the recording FILE, to OUT or stdout. A comment at its top says\n"
    "whether it plays exactly as the recording did, and if not, why not.\n";

}  // namespace

int cmd_replay_to_script(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    const char* file = argv[1];
    std::vector<uint8_t> data;
    std::string err;
    if (!read_whole_file(file, size_t(1) << 30, data, &err)) {
        std::fprintf(stderr, "engine-tool replay-to-script: %s: %s\n", file, err.c_str());
        return 1;
    }
    ReplayScript s;
    if (!recording_to_script(data.data(), data.size(), s, err)) {
        std::fprintf(stderr, "engine-tool replay-to-script: %s: not a usable recording: %s\n", file, err.c_str());
        return 1;
    }
    bool ok = true;
    if (argc == 3) {
        ok = write_output_file(argv[2], s.script.data(), s.script.size(), err);
    } else {
        // fputs may only fill stdout's buffer, so a full disk or closed pipe can show up first in
        // fflush; both have to succeed.
        ok = std::fputs(s.script.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        if (!ok) err = "the write failed";
    }
    if (!ok) {
        std::fprintf(stderr, "engine-tool replay-to-script: cannot write %s: %s\n", argc == 3 ? argv[2] : "stdout",
                     err.c_str());
        return 1;
    }
    // These notes go to stderr, so a script sent to stdout stays usable, and they leave the status
    // at 0: an inexact script is still a result.
    for (const std::string& n : s.inexact) std::fprintf(stderr, "engine-tool replay-to-script: not exact: %s\n", n.c_str());
    return 0;
}
