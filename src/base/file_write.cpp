#include "base/file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t TEMP_SUFFIX = 6;   // mkstemp's XXXXXX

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

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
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
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(d);
}

}  // namespace

std::string temp_name_prefix(const std::string& name) { return "." + name + ".tmp-"; }

bool is_temp_of(const std::string& entry, const std::string& name) {
    return is_mkstemp_name(entry, temp_name_prefix(name));
}

bool is_mkstemp_name(const std::string& entry, const std::string& prefix) {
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
    remove_stale_temps(folder, name);

    std::string temp = in_folder(folder, temp_name_prefix(name) + std::string(TEMP_SUFFIX, 'X'));
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return fail(why, "cannot create a file in " + folder, errno);
    temp = buf.data();
    // mkstemp makes the file private; these files are as readable as their quest.
    fchmod(fd, 0644);
    if (!write_all(fd, bytes) || fsync(fd) != 0) {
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
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}
