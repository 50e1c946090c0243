// Reading a whole data file into memory, never more than a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens `path` for reading only when it is a regular file, and never waits
// on the way: the open does not block (a FIFO with no writer, a device), the
// type is checked on what was opened, and only then may reads block. -1
// otherwise, with errno set (EISDIR for a folder, EINVAL for any other file
// that is not regular) and `err` (when given) saying why, for the caller to
// put after the file's name. Every reader of a data file, a settings file or
// a file named on a command line opens through here.
int open_regular_file(const char* path, std::string* err = nullptr);

enum class OverLimit {
    Refuse,     // a file longer than the bound is an error
    KeepStart,  // a file longer than the bound is cut to its first bytes
};

// Reads the regular file at `path` (a folder or a device reads as missing)
// into `out`, at most `limit` bytes. False when it cannot be opened or read,
// or, with OverLimit::Refuse, when it is longer than `limit`; `err` (when
// given) then says why, for the caller to put after the file's name, and
// errno is set as open_regular_file sets it, EFBIG when the file is too
// long, EIO when a read failed.
bool read_whole_file(const char* path, size_t limit, std::vector<uint8_t>& out, std::string* err = nullptr,
                     OverLimit over = OverLimit::Refuse);
// The same, for a caller that wants the bytes as text.
bool read_whole_file(const char* path, size_t limit, std::string& out, std::string* err = nullptr,
                     OverLimit over = OverLimit::Refuse);

// "larger than 64 MiB", "larger than 300 bytes": the bound as a person reads it.
std::string size_limit_text(size_t limit);
