// Writing files. Two kinds: a file the game keeps (the saved game, the
// settings), replaced whole and never written through a link; and a file
// the user names (a tool's output, a screenshot, a recording), which may be
// a FIFO or a device and is written into then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A file the game keeps: a temporary beside it, synced, then renamed over
// the name. An interrupted write leaves the old file whole, and the name is
// replaced, never written through: a link of that name becomes the file,
// its target is untouched.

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

// A file the user names.

// A regular file, or a name that does not exist yet, is written to a
// temporary beside it (through links: the link stays and its file is
// replaced) and renamed over it once every byte is written, so a failed
// write leaves what was there. A FIFO, a device or a terminal is written
// into as it is and never replaced; a FIFO nobody reads is refused rather
// than waited for. A folder is refused.
struct OutputFile {
    std::string path;     // as named
    std::string target;   // what the temporary is renamed over
    std::string temp;     // "" when written in place
    int fd = -1;
    int error = 0;        // errno of the first write that failed
};

// In place (`in_place`): a regular file is truncated and written as it goes,
// for a recording that must keep what it holds when the program dies.
// False with `err` saying why, to follow "cannot write PATH: ".
bool output_open(OutputFile& out, const std::string& path, std::string& err, bool in_place = false);
// Every byte or a failure kept for output_close; false once a write failed.
bool output_write(OutputFile& out, const void* data, size_t size);
// Ends the writing: the temporary becomes the file. False with `err` when
// any write, the close or the rename failed; nothing of the temporary stays.
bool output_close(OutputFile& out, std::string& err);
// Stops without a file: the temporary is removed.
void output_abandon(OutputFile& out);

// The whole file at once, through the above.
bool write_output_file(const std::string& path, const void* data, size_t size, std::string& err);

// A folder of this run's own: "STEM-XXXXXX" under TMPDIR (else /tmp), made
// by mkdtemp (mode 0700), removed with what it holds when the program ends
// or at remove_scratch_folder. False with `err` ("PATTERN: REASON").
bool make_scratch_folder(const char* stem, std::string& out, std::string& err);
// Removes one such folder now (the links in it, never what they point to).
void remove_scratch_folder(const std::string& folder);
