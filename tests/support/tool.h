// Running the built engine-tool from a test.
#pragma once

#include <string>

struct ToolResult {
    int status;          // exit status, or -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs engine-tool with `args` (a shell-quoted argument string).
ToolResult run_tool(const std::string& args);
// Reads a whole file into a string ("" when missing).
std::string slurp(const std::string& path);
