/*
 * Opens data files and loads them whole into memory in chunks of up to 64 KiB. open_regular_file
 * checks the type of what it opened, and read_whole_file adds the size bound; its string form runs
 * on the vector form. A failure gives a message in err, when the caller passed one, and errno,
 * which is set last because cleanup calls may change it.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int open_regular_file(const char* path, std::string* err) {
    if (!path || !*path) {
        errno = ENOENT;
        fail(err, "no file name");
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        fail(err, std::string("cannot be opened: ") + std::strerror(e));
        errno = e;
        return -1;
    }
    // Looks at the descriptor, not the path, so the file cannot be swapped between this check and
    // the reads.
    struct stat st;
    int e = 0;
    if (fstat(fd, &st) != 0) e = errno;
    else if (S_ISDIR(st.st_mode)) e = EISDIR;
    else if (!S_ISREG(st.st_mode)) e = EINVAL;
    else {
        // F_SETFL replaces the whole set of status flags, so the present ones are read first and
        // kept.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) e = errno;
    }
    if (e) {
        ::close(fd);
        fail(err, e == EISDIR || e == EINVAL ? std::string("is not a regular file")
                                             : std::string("cannot be opened: ") + std::strerror(e));
        errno = e;
        return -1;
    }
    return fd;
}

std::string size_limit_text(size_t limit) {
    constexpr size_t MIB = size_t(1) << 20;
    if (limit >= MIB && limit % MIB == 0) return "larger than " + std::to_string(limit / MIB) + " MiB";
    return "larger than " + std::to_string(limit) + " bytes";
}

bool read_whole_file(const char* path, size_t limit, std::vector<uint8_t>& out, std::string* err, OverLimit over) {
    if (!path || !*path) {
        errno = ENOENT;
        return fail(err, "no file name");
    }
    FILE* f = open_data_file(path, "rb", err);
    if (!f) return false;
    // Cleared only once the file is open: after a failed open the caller's vector keeps its old
    // contents.
    out.clear();
    uint8_t buf[65536];
    bool ok = true;
    int e = 0;
    for (;;) {
        // Cutting never reads past the bound; refusing reads one chunk past
        // it at most, enough to know the file is longer.
        size_t want = sizeof buf;
        // With KeepStart and a limit of 100000, a long file is read as 65536 bytes, then 34464,
        // then want is 0 and the loop ends with ok still true.
        if (over == OverLimit::KeepStart && limit - out.size() < want) want = limit - out.size();
        if (want == 0) break;
        size_t got = std::fread(buf, 1, want, f);
        if (got == 0) {
            if (std::ferror(f)) {
                ok = fail(err, "read error");
                e = EIO;
            }
            break;
        }
        if (over == OverLimit::Refuse && out.size() + got > limit) {
            ok = fail(err, "file is " + size_limit_text(limit));
            e = EFBIG;
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    std::fclose(f);
    if (!ok) errno = e;
    return ok;
}

bool read_whole_file(const char* path, size_t limit, std::string& out, std::string* err, OverLimit over) {
    std::vector<uint8_t> bytes;
    const bool ok = read_whole_file(path, limit, bytes, err, over);
    // Assigned on failure too: empty after a failed open, the bytes read so far after a later
    // error.
    out.assign(bytes.begin(), bytes.end());
    return ok;
}
