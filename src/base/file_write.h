// Writing a file the user names: a tool's output, a screenshot, a recording.
#pragma once

#include <cstddef>
#include <string>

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
