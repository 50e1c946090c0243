// Running the built engine-tool from a test.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ToolResult {
    int status;          // exit status, or -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs engine-tool with `args` (a shell-quoted argument string).
ToolResult run_tool(const std::string& args);
// Runs a shell command line; its output is caught the same way.
ToolResult run_command(const std::string& command);
// Reads a whole file into a string ("" when missing).
std::string slurp(const std::string& path);

// The runner's state (--state), parsed; null, with a test failure, when the
// file is missing or not JSON.
nlohmann::json read_state(const std::string& path);
// The runner's trace (--trace): one state a line, one line a pass.
std::vector<nlohmann::json> read_trace(const std::string& path);
// `text` parsed, or null with a test failure naming `what`.
nlohmann::json parse_state(const std::string& text, const std::string& what);
