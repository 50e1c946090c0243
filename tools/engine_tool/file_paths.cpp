/*
 * Turns paths into canonical, absolute or relative form, and reads files under a size limit. The
 * canonical form asks the file system and follows links; the absolute form tries that first and
 * falls back to editing the text of the path. Both that fallback and the relative form work on
 * lists of path steps.
 */
#include "tools/engine_tool/file_paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "base/file_read.h"

namespace {

// Empty steps are dropped, so "/a//b/" gives "a" and "b"; the leading slash is lost too, and
// callers must restore it.
std::vector<std::string> parts_of(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        if (slash > i) parts.push_back(path.substr(i, slash - i));
        i = slash + 1;
    }
    return parts;
}

}  // namespace

std::string canonical_path(const std::string& path) {
    char buf[PATH_MAX];
    if (!realpath(path.empty() ? "." : path.c_str(), buf)) return "";
    return buf;
}

std::string absolute_path(const std::string& path) {
    std::string c = canonical_path(path);
    if (!c.empty()) return c;
    std::string full = path;
    if (full.empty() || full[0] != '/') full = canonical_path(".") + "/" + full;
    std::vector<std::string> kept;
    for (const std::string& p : parts_of(full)) {
        if (p == ".") continue;
        if (p == "..") {
            // At the root ".." has nothing to remove and is ignored: "/../a" becomes "/a".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    std::string out;
    for (const std::string& p : kept) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string from_working_folder(const std::string& path) {
    if (path.empty() || path[0] == '/' || path == "-") return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

std::string relative_path(const std::string& from_dir, const std::string& to) {
    std::vector<std::string> a = parts_of(from_dir), b = parts_of(to);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    std::string rel;
    // One "../" for each step of from_dir past the shared part: from "/q/Maps" to "/q/Data/a"
    // gives "../Data/a". Equal paths give "".
    for (size_t i = common; i < a.size(); ++i) rel += "../";
    for (size_t i = common; i < b.size(); ++i) rel += b[i] + (i + 1 < b.size() ? "/" : "");
    return rel;
}

bool read_command_file(const std::string& path, std::string& out, std::string& err, size_t limit) {
    return read_whole_file(path.c_str(), limit, out, &err);
}
