/*
 * Loads a file into memory in chunks, refusing or cutting one that exceeds the caller's bound.
 */
#include "base/file_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/paths.h"

namespace {

bool fail(std::string* err, const std::string& msg) {
    if (err) *err = msg;
    return false;
}

}  // namespace

std::string size_limit_text(size_t limit) {
    constexpr size_t MIB = size_t(1) << 20;
    // Whole multiples read as MiB, so 67108864 becomes 64 MiB, while 300 stays in bytes.
    if (limit >= MIB && limit % MIB == 0) return "larger than " + std::to_string(limit / MIB) + " MiB";
    return "larger than " + std::to_string(limit) + " bytes";
}

bool read_whole_file(const char* path, size_t limit, std::vector<uint8_t>& out, std::string* err, OverLimit over) {
    if (!path || !*path) return fail(err, "no file name");
    // Cleared so that an older error is not reported; if it is still zero after a failed open, the
    // other message is used.
    errno = 0;
    FILE* f = open_data_file(path, "rb");
    if (!f) return fail(err, errno ? std::string("cannot be opened: ") + std::strerror(errno)
                                   : std::string("is not a regular file"));
    out.clear();
    uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        // Cutting never reads past the bound; refusing reads one chunk past
        // it at most, enough to know the file is longer.
        size_t want = sizeof buf;
        // out never grows past limit, so the subtraction cannot wrap around.
        if (over == OverLimit::KeepStart && limit - out.size() < want) want = limit - out.size();
        if (want == 0) break;
        size_t got = std::fread(buf, 1, want, f);
        if (got == 0) {
            if (std::ferror(f)) ok = fail(err, "read error");
            break;
        }
        // Tested before the insert, so out stays within the bound. On failure it keeps the chunks
        // already read.
        if (over == OverLimit::Refuse && out.size() + got > limit) {
            ok = fail(err, "file is " + size_limit_text(limit));
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    std::fclose(f);
    return ok;
}
