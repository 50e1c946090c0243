// A quest's bundle: a gzip-compressed tar of plain files and folders. The
// writer gives the same bytes for the same files (sorted names, one fixed
// time, owner and mode, a gzip header without name or time); the reader
// takes only what the writer can make and refuses the whole archive at the
// first entry that could reach outside its folder or is not a plain file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TarEntry {
    std::string name;            // relative, '/'-separated; a folder without the trailing '/'
    bool folder = false;
    std::vector<uint8_t> data;
};

// Largest archive the reader unpacks (all files together).
constexpr uint64_t TAR_MAX_BYTES = 512ull * 1024 * 1024;

// Why `name` may not be an entry ("" when it may): absolute, empty, with a
// "." or ".." part, a backslash or a control character.
std::string tar_name_problem(const std::string& name);

bool write_tar_gz(const std::string& path, std::vector<TarEntry> entries, std::string& err);
bool read_tar_gz(const std::string& path, std::vector<TarEntry>& out, std::string& err);
