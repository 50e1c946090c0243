#include <allegro.h>

#include "core/paths.h"

#include <cstring>

void copy_name_field(char* dst, const char* field) {
    size_t n = 0;
    while (n < (size_t)NAME_FIELD_SIZE - 1 && field[n]) ++n;
    std::memcpy(dst, field, n);
    dst[n] = '\0';
}

bool name_is_safe(const char* name) {
    if (!name || !name[0]) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, '\\') || std::strchr(name, ':')) return false;
    // Refuse any ".." path component.
    const char* p = name;
    while (*p) {
        const char* slash = std::strchr(p, '/');
        size_t len = slash ? (size_t)(slash - p) : std::strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!slash) break;
        p = slash + 1;
    }
    return true;
}

bool join_data_path(char* out, const char* dir, const char* name) {
    out[0] = '\0';
    if (!name_is_safe(name)) return false;
    if (std::strlen(dir) + std::strlen(name) + 2 > (size_t)PATH_BUFFER_SIZE) return false;
    // Names are 8-bit bytes. In Allegro's default UTF-8 format
    // append_filename turns every byte that is not UTF-8 into '^', so the
    // join is done in its 8-bit format, which copies bytes as they are.
    const int format = get_uformat();
    set_uformat(U_ASCII);
    append_filename(out, dir, name, PATH_BUFFER_SIZE);
    set_uformat(format);
    return true;
}
