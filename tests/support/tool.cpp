/*
 * Runs shell commands with their output caught in files under /tmp, and turns JSON state and trace
 * text into values a test can inspect. run_tool puts the quoted tool path in front and goes
 * through run_command; read_state and read_trace both end in parse_state, where bad JSON becomes a
 * test failure and a null value instead of an exception.
 */
#include "support/tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "support/fixture.h"

std::string slurp(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

ToolResult run_tool(const std::string& args) {
    return run_command(std::string("'") + ENGINE_TOOL_PATH + "' " + args);
}

ToolResult run_command(const std::string& command) {
    static int serial = 0;
    // The process id keeps test programs running side by side apart, the serial number the calls
    // within one.
    std::string base = "/tmp/engine-tool-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::string cmd = command + " >" + base + ".out 2>" + base + ".err";
    int raw = std::system(cmd.c_str());
    ToolResult r;
    // A death by signal has no exit code, so it gives -1 too.
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

nlohmann::json parse_state(const std::string& text, const std::string& what) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        ADD_FAILURE() << what << " is not JSON: " << text.substr(0, 200);
        return nullptr;
    }
    return j;
}

nlohmann::json read_state(const std::string& path) { return parse_state(slurp(path), path); }

std::vector<nlohmann::json> read_trace(const std::string& path) {
    std::vector<nlohmann::json> passes;
    std::ifstream in(path);
    if (!in) ADD_FAILURE() << path << " cannot be read";
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        passes.push_back(parse_state(line, path + " line " + std::to_string(n)));
    return passes;
}
