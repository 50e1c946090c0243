// Writing a whole file the game keeps (the saved game, the settings): a
// temporary beside it, synced, then renamed over the name. An interrupted
// write leaves the old file whole, and the name is replaced, never written
// through: a link of that name becomes the file, its target is untouched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Temporaries are ".NAME.tmp-XXXXXX" in the target's folder: hidden, and a
// name no player would give a file. This is the part before the six
// characters mkstemp fills in.
std::string temp_name_prefix(const std::string& name);
// Whether `entry` (a name inside a folder) is such a temporary of `name`.
bool is_temp_of(const std::string& entry, const std::string& name);
// Whether `entry` is `prefix` and the six letters or digits mkstemp puts
// after it (is_temp_of's rule for any prefix).
bool is_mkstemp_name(const std::string& entry, const std::string& prefix);

struct WriteFailure {
    std::string what;   // "cannot create a file in Maps", "cannot write ...", "cannot replace ..."
    int err = 0;        // errno
};

// Writes `bytes` as the file `path` (mode 0644). Temporaries an interrupted
// earlier write of the same name left are removed first; nothing else in
// the folder is touched. False with `why` on any failure, and the file that
// was there stays as it was.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, WriteFailure& why);
