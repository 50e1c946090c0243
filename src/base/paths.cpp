/*
 * Leads from a name in a data file to an open file: name_problem refuses names that point out of
 * the folder, join_data_path builds a path only from names that pass, and open_data_file reports
 * each path to the watch before opening it.
 */
#include <allegro.h>

#include "base/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_read.h"

void copy_name_field(char* dst, const char* field) {
    size_t n = 0;
    while (n < (size_t)NAME_FIELD_SIZE - 1 && field[n]) ++n;
    std::memcpy(dst, field, n);
    dst[n] = '\0';
}

std::string name_problem(const char* name, const char* kind) {
    if (!name || !name[0]) return std::string("names no ") + kind;
    if (std::strchr(name, '\\')) return "uses '\\' as a folder separator: use '/'";
    if (name[0] == '/') return "names a file outside its folder";
    // Refuse any ".." path component.
    const char* p = name;
    while (*p) {
        const char* slash = std::strchr(p, '/');
        size_t len = slash ? (size_t)(slash - p) : std::strlen(p);
        // Only a whole component counts: "a..b" and "..." pass, "sub/../x" is refused.
        if (len == 2 && p[0] == '.' && p[1] == '.') return "names a file outside its folder";
        if (!slash) break;
        p = slash + 1;
    }
    return "";
}

bool name_is_safe(const char* name) { return name_problem(name, "file").empty(); }

bool join_data_path(char* out, const char* dir, const char* name) {
    out[0] = '\0';
    if (!name_is_safe(name)) return false;
    // The 2 covers a separator and the NUL, so a path that would be cut short is refused instead.
    if (std::strlen(dir) + std::strlen(name) + 2 > (size_t)PATH_BUFFER_SIZE) return false;
    // Names are 8-bit bytes. In Allegro's default UTF-8 format
    // append_filename turns every byte that is not UTF-8 into '^', so the
    // join is done in its 8-bit format, which copies bytes as they are.
    const int format = get_uformat();
    set_uformat(U_ASCII);
    append_filename(out, dir, name, PATH_BUFFER_SIZE);
    // The format is global to Allegro, so it is put back for the other callers.
    set_uformat(format);
    return true;
}

namespace {

void (*data_file_watch)(const char*) = nullptr;

}  // namespace

void set_data_file_watch(void (*watch)(const char* path)) { data_file_watch = watch; }

FILE* open_data_file(const char* path, const char* mode, std::string* err) {
    if (data_file_watch) data_file_watch(path);
    const int fd = open_regular_file(path, err);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        // close may change errno, so the reason is kept first and restored for the caller.
        const int e = errno;
        ::close(fd);
        if (err) *err = std::string("cannot be opened: ") + std::strerror(e);
        errno = e;
    }
    return f;
}
