// Joining a fixed folder with a file name that came from a data file.
#pragma once

#include <cstddef>

constexpr int PATH_BUFFER_SIZE = 480;
constexpr int NAME_FIELD_SIZE = 80;

// Copies an 80-byte name field into a NUL-terminated string of at most 79
// characters (a field without a NUL inside is cut at 79).
void copy_name_field(char* dst, const char* field);

// True when `name` may be opened inside its folder: not empty, not absolute,
// no ".." part, no backslash or drive letter games.
bool name_is_safe(const char* name);

// dir + name into out (PATH_BUFFER_SIZE bytes). Returns false (and leaves out
// empty) when the name is unsafe: such a name is treated like a missing file.
bool join_data_path(char* out, const char* dir, const char* name);
