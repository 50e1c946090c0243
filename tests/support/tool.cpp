#include "support/tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ToolResult run_tool(const std::string& args) {
    static int serial = 0;
    std::string base = "/tmp/engine-tool-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::string cmd = std::string("'") + ENGINE_TOOL_PATH + "' " + args + " >" + base + ".out 2>" + base + ".err";
    int raw = std::system(cmd.c_str());
    ToolResult r;
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}
