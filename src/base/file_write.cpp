#include "base/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool fail(std::string& err, int e) {
    err = std::strerror(e);
    errno = e;
    return false;
}

// New files get the mode the user's umask gives; a replaced file keeps its own.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool clear_nonblock(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool output_open(OutputFile& out, const std::string& path, std::string& err, bool in_place) {
    out = OutputFile{};
    out.path = path;
    if (path.empty()) return fail(err, ENOENT);
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(err, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(err, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // Never waits for a FIFO's reader: none there is ENXIO.
        int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENXIO) {
                err = "nobody reads the FIFO";
                errno = ENXIO;
                return false;
            }
            return fail(err, errno);
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || !clear_nonblock(fd)) {
            const int e = S_ISDIR(opened.st_mode) ? EISDIR : errno;
            ::close(fd);
            return fail(err, e);
        }
        out.fd = fd;
        return true;
    }
    if (in_place) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) return fail(err, errno);
        if (!clear_nonblock(fd)) {
            const int e = errno;
            ::close(fd);
            return fail(err, e);
        }
        out.fd = fd;
        return true;
    }
    out.target = path;
    if (exists) {
        char real[PATH_MAX];
        if (realpath(path.c_str(), real)) out.target = real;
    }
    std::string pattern = out.target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return fail(err, errno);
    fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    out.temp = name.data();
    out.fd = fd;
    return true;
}

bool output_write(OutputFile& out, const void* data, size_t size) {
    if (out.error) return false;
    if (out.fd < 0) {
        out.error = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(out.fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool output_close(OutputFile& out, std::string& err) {
    int e = out.fd < 0 ? EBADF : out.error;
    if (out.fd >= 0 && ::close(out.fd) != 0 && !e) e = errno;
    out.fd = -1;
    if (!e && !out.temp.empty() && std::rename(out.temp.c_str(), out.target.c_str()) != 0) e = errno;
    if (e) {
        output_abandon(out);
        return fail(err, e);
    }
    out.temp.clear();
    return true;
}

void output_abandon(OutputFile& out) {
    if (out.fd >= 0) ::close(out.fd);
    out.fd = -1;
    if (!out.temp.empty()) ::unlink(out.temp.c_str());
    out.temp.clear();
}

bool write_output_file(const std::string& path, const void* data, size_t size, std::string& err) {
    OutputFile out;
    if (!output_open(out, path, err)) return false;
    output_write(out, data, size);
    return output_close(out, err);
}
