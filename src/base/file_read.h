// Reading a whole data file into memory, never more than a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class OverLimit {
    Refuse,     // a file longer than the bound is an error
    KeepStart,  // a file longer than the bound is cut to its first bytes
};

// Reads the regular file at `path` (a folder or a device reads as missing)
// into `out`, at most `limit` bytes. False when it cannot be opened or read,
// or, with OverLimit::Refuse, when it is longer than `limit`; `err` (when
// given) then says why, for the caller to put after the file's name.
bool read_whole_file(const char* path, size_t limit, std::vector<uint8_t>& out, std::string* err = nullptr,
                     OverLimit over = OverLimit::Refuse);

// "larger than 64 MiB", "larger than 300 bytes": the bound as a person reads it.
std::string size_limit_text(size_t limit);
