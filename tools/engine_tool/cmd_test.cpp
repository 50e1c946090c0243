// engine-tool test QUEST: every runner script and recording under the
// quest's tests/ folder, each in a runner of its own, one line each.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/recording.h"
#include "tools/engine_tool/commands.h"

namespace {

// Runs a quest's tests by starting this same program once per test and judging it by exit status.
// cmd_test collects the regular files under tests/, sorts them, and builds a shell command for
// each recording or .txt script, quoted by shell_word; run_line runs it and catches its output.
// That output is shown, indented, for a test that fails. The status is 1 when a test failed or the
// folder could not be read, 2 for bad arguments.
const char* usage_text =
    "usage: engine-tool test [QUEST]\n"
    "\n"
    "Runs every test under QUEST/tests/ (default: the current folder's), in\n"
    "name order: a recording (a file that starts as one does) is replayed\n"
    "with 'run --replay', a script (a .txt file) is run with 'run --script';\n"
    "other files there (saved games a script loads) are left alone. Prints\n"
    "one line a test, what a failing one said, then 'N passed, N failed';\n"
    "exit status 1 when a test fails.\n";

std::string shell_word(const std::string& s) {
    // Single quotes stop the shell from interpreting what is inside, apart from a quote itself,
    // which has to close the word, add an escaped quote and open it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool is_recording(const std::string& path) {
    std::vector<uint8_t> head;
    std::string ignored;
    // Sixteen bytes are asked for, and KeepStart lets a longer file through with its start. A file
    // that cannot be read counts as no recording.
    if (!read_whole_file(path.c_str(), 16, head, &ignored, OverLimit::KeepStart)) return false;
    return looks_like_recording(head.data(), head.size());
}

// The status and the output (both streams) of a command line.
int run_line(const std::string& line, std::string& output) {
    FILE* p = popen((line + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    output.clear();
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // The pipe has been read to its end first, so a runner with much output does not block on a
    // full one. -1 stands for a command that did not exit by itself, for instance on a signal.
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

int cmd_test(int argc, char** argv) {
    std::string quest = ".";
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if ((!a.empty() && a[0] == '-') || ++given > 1) {
            std::fprintf(stderr, "engine-tool test: unexpected '%s'\n%s", a.c_str(), usage_text);
            return 2;
        }
        quest = a;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(quest) / "tests";
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "engine-tool test: %s is not a folder\n", folder.string().c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // A walk cut short by an error ends the command, so a partial list is not reported as a full
    // run.
    if (ec) {
        std::fprintf(stderr, "engine-tool test: cannot read %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    // Each test in a runner of its own: nothing one leaves behind reaches the next.
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the length.
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string tool = len > 0 ? std::string(self, (size_t)len) : std::string(argv[0]);
    int passed = 0, failed = 0;
    for (const fs::path& f : files) {
        std::string name = f.lexically_relative(quest).generic_string();
        std::string line;
        // The content is looked at before the name, so a recording whose name ends in .txt is
        // replayed and not run as a script.
        if (is_recording(f.string()))
            line = shell_word(tool) + " run --quest " + shell_word(quest) + " --replay " + shell_word(f.string());
        else if (f.extension() == ".txt")
            line = shell_word(tool) + " run --quest " + shell_word(quest) + " --script " + shell_word(f.lexically_normal().string());
        else
            continue;
        std::string output;
        int status = run_line(line, output);
        if (status == 0) {
            std::printf("ok   %s\n", name.c_str());
            ++passed;
            continue;
        }
        std::printf("FAIL %s (exit status %d)\n", name.c_str(), status);
        std::string indented;
        size_t at = 0;
        while (at < output.size()) {
            size_t nl = output.find('\n', at);
            if (nl == std::string::npos) nl = output.size();
            indented += "    " + output.substr(at, nl - at) + "\n";
            at = nl + 1;
        }
        std::fputs(indented.c_str(), stdout);
        ++failed;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
