/*
 * Writes files through a temporary in the target's folder that is renamed over the target, so a
 * failed write leaves the old contents in place. write_file_replacing does this in one call and
 * syncs to disk. The OutputFile functions do it in steps, open, write, then close or abandon, and
 * write straight to devices, FIFOs and, on request, the named file itself. An error in
 * output_write stays in the OutputFile until output_close reports it and drops the temporary. The
 * last part makes scratch folders and keeps a list of them, so that those left over are removed at
 * normal exit.
 */
#include "base/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t TEMP_SUFFIX = 6;   // mkstemp's XXXXXX

// A bare name gives "." and a file in the root gives "/", so the result can be opened as a folder;
// "a/b" gives "a".
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool fail(WriteFailure& why, std::string what, int err) {
    why.what = std::move(what);
    why.err = err;
    return false;
}

// Every byte, or false with errno (a write that takes nothing is ENOSPC).
bool write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        // A signal came before any byte was taken, so the same range is tried again. A short write
        // only advances done, and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// A write killed half-way leaves its temporary behind; the next write of the
// same name clears them. Only regular files of exactly that form go.
void remove_stale_temps(const std::string& folder, const std::string& name) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (!is_temp_of(e->d_name, name)) continue;
        const std::string path = in_folder(folder, e->d_name);
        struct stat st;
        // lstat does not follow links, so a symbolic link with a matching name is left alone.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(d);
}


bool fail(std::string& err, int e) {
    err = std::strerror(e);
    errno = e;
    return false;
}

// New files get the mode the user's umask gives; a replaced file keeps its own.
mode_t new_file_mode() {
    // The mask can only be read by setting it, hence the second call that puts it back. A mask of
    // 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool clear_nonblock(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

// For "a.sav" this is ".a.sav.tmp-". Both writers and is_temp_of build on it, so a change here
// also changes which leftovers are recognised.
std::string temp_name_prefix(const std::string& name) { return "." + name + ".tmp-"; }

bool is_temp_of(const std::string& entry, const std::string& name) {
    return is_mkstemp_name(entry, temp_name_prefix(name));
}

bool is_mkstemp_name(const std::string& entry, const std::string& prefix) {
    // The exact length leaves just the six suffix characters for the loop, so a longer name with
    // the same prefix does not match.
    if (entry.size() != prefix.size() + TEMP_SUFFIX || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, WriteFailure& why) {
    const std::string folder = folder_of(path);
    const std::string name = base_of(path);
    // Must run before the new temporary is made, which has the same form and would be removed too.
    remove_stale_temps(folder, name);

    // The temporary sits beside the target because rename cannot cross file systems.
    std::string temp = in_folder(folder, temp_name_prefix(name) + std::string(TEMP_SUFFIX, 'X'));
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return fail(why, "cannot create a file in " + folder, errno);
    temp = buf.data();
    // mkstemp makes the file private; these files are as readable as their quest.
    fchmod(fd, 0644);
    // The data is synced before the rename, so that after a crash the name does not point to
    // contents that never reached the disk.
    if (!write_all(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) {
        // Saved at once, since close and unlink may change errno.
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(why, "cannot write " + temp, err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(why, "cannot write " + temp, err);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(why, "cannot replace " + path, err);
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are not reported: the new file is already in place under its name.
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

bool output_open(OutputFile& out, const std::string& path, std::string& err, bool in_place) {
    out = OutputFile{};
    out.path = path;
    if (path.empty()) return fail(err, ENOENT);
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(err, errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(err, EISDIR);
    // Devices and FIFOs are written directly, as a rename would put a regular file in their place.
    // temp stays unset, so output_close has nothing to rename.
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
        // The path may have changed since stat, so the type is checked again on what was opened.
        struct stat opened;
        if (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || !clear_nonblock(fd)) {
            const int e = S_ISDIR(opened.st_mode) ? EISDIR : errno;
            ::close(fd);
            return fail(err, e);
        }
        out.fd = fd;
        return true;
    }
    // The old contents are gone as soon as this open succeeds, and a later failure leaves a
    // partial file, since there is no temporary to drop.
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
        // Following links here makes the rename replace the file a link points to and not the
        // link. If realpath fails, the path is used as given.
        if (realpath(path.c_str(), real)) out.target = real;
    }
    const size_t slash = out.target.rfind('/');
    // Keeps the slash: "a/b" gives "a/" and the pattern "a/.b.tmp-XXXXXX", while a bare name gives
    // "" and a temporary in the current folder.
    const std::string folder = slash == std::string::npos ? "" : out.target.substr(0, slash + 1);
    std::string pattern = folder + temp_name_prefix(out.target.substr(folder.size())) + "XXXXXX";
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
    // After the first error nothing more is written, so a caller may ignore the results and look
    // only at output_close.
    if (out.error) return false;
    if (out.fd < 0) {
        out.error = EBADF;
        return false;
    }
    if (write_all(out.fd, data, size)) return true;
    out.error = errno;
    return false;
}

bool output_close(OutputFile& out, std::string& err) {
    // The first error wins: a failed close counts only when no write failed. A file that is not
    // open, or is closed a second time, gives EBADF.
    int e = out.fd < 0 ? EBADF : out.error;
    if (out.fd >= 0 && ::close(out.fd) != 0 && !e) e = errno;
    // Reset even when close failed, so output_abandon does not close the same number again.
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
    // temp is empty for direct output and after a successful close, so a finished file is not
    // removed and a second call does nothing.
    if (!out.temp.empty()) ::unlink(out.temp.c_str());
    out.temp.clear();
}

bool write_output_file(const std::string& path, const void* data, size_t size, std::string& err) {
    OutputFile out;
    if (!output_open(out, path, err)) return false;
    // The result can be dropped because out.error holds the failure for output_close.
    output_write(out, data, size);
    return output_close(out, err);
}

namespace {

std::vector<std::string> scratch_folders;   // made and not yet removed

void remove_scratch_folders() {
    while (!scratch_folders.empty()) {
        // A copy, because remove_scratch_folder erases the list entry, which would end the life of
        // a reference to it. That erase is also what lets this loop finish.
        const std::string last = scratch_folders.back();
        remove_scratch_folder(last);
    }
}

}  // namespace

bool make_scratch_folder(const char* stem, std::string& out, std::string& err) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        err = pattern + ": " + std::strerror(errno);
        return false;
    }
    static bool at_exit = false;
    // Registered once per process; if atexit fails, the flag stays false and the next call tries
    // again.
    if (!at_exit) at_exit = std::atexit(remove_scratch_folders) == 0;
    out = name.data();
    scratch_folders.push_back(out);
    return true;
}

void remove_scratch_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // A folder that is not in the list is still deleted above; the list then stays as it is.
    for (size_t i = 0; i < scratch_folders.size(); ++i)
        if (scratch_folders[i] == folder) {
            scratch_folders.erase(scratch_folders.begin() + long(i));
            break;
        }
}
