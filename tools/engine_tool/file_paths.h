// Paths between the files a command writes and the files they point at.
#pragma once

#include <string>

// The canonical absolute form of an existing path; "" when it does not exist.
std::string canonical_path(const std::string& path);
// The canonical form when the path exists, else the path made absolute from
// the working folder with "." and ".." steps taken out by their names.
std::string absolute_path(const std::string& path);
// `to` (canonical) as seen from the folder `from_dir` (canonical), with
// "../" steps where needed.
std::string relative_path(const std::string& from_dir, const std::string& to);

// The whole file named on the command line. False when it cannot be opened
// or a read fails.
bool read_command_file(const std::string& path, std::string& out);
