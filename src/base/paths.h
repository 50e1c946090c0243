// Joining a fixed folder with a file name that came from a data file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/sizes.h"

// Copies an 80-byte name field into a NUL-terminated string of at most 79
// characters (a field without a NUL inside is cut at 79).
void copy_name_field(char* dst, const char* field);

// Why `name` cannot be opened inside its folder, or "" when it can. `kind`
// says what the name stands for ("map", "tileset") and words the empty
// case: "names no map". ':' is an ordinary character of a Linux name; '\'
// is refused as a folder separator of another system.
std::string name_problem(const char* name, const char* kind);

// True when name_problem finds nothing wrong.
bool name_is_safe(const char* name);

// dir + name into out (PATH_BUFFER_SIZE bytes). Returns false (and leaves out
// empty) when the name is unsafe: such a name is treated like a missing file.
bool join_data_path(char* out, const char* dir, const char* name);

// fopen for a file a data file names, through open_regular_file: only a
// regular file opens, without waiting. A folder (".", "sub"), a FIFO or a
// device reads as a missing file. `mode` is a reading mode ("r", "rb").
FILE* open_data_file(const char* path, const char* mode, std::string* err = nullptr);
// Called with every path open_data_file is asked for, before it opens it
// (null: none). A replay checks the quest files the play reads with it.
void set_data_file_watch(void (*watch)(const char* path));
