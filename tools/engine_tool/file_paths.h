// Paths between the files a command writes and the files they point at.
#pragma once

#include <cstddef>
#include <string>

// The canonical absolute form of an existing path; "" when it does not exist.
std::string canonical_path(const std::string& path);
// The canonical form when the path exists, else the path made absolute from
// the working folder with "." and ".." steps taken out by their names.
std::string absolute_path(const std::string& path);
// `path` as named from the working folder, for a command that enters the
// quest folder before it opens its files: a relative path gets the working
// folder put before it, and nothing else changes (links and ".." are left
// for the open to follow). "-", the standard output, stays as it is.
std::string from_working_folder(const std::string& path);
// `to` (canonical) as seen from the folder `from_dir` (canonical), with
// "../" steps where needed.
std::string relative_path(const std::string& from_dir, const std::string& to);

// The whole file named on the command line, through the game's bounded
// read: a folder, a FIFO or a device is refused without waiting, and so is
// a file longer than `limit`. False with `err` saying why, to follow
// "cannot read FILE: ".
constexpr size_t COMMAND_FILE_MAX_BYTES = size_t(64) << 20;
bool read_command_file(const std::string& path, std::string& out, std::string& err,
                       size_t limit = COMMAND_FILE_MAX_BYTES);
