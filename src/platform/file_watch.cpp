// The real side's watch on the quest's folders: one inotify descriptor,
// read without blocking once a pass, so no thread waits on it.
#include "platform/i_driver.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

int watch_fd = -1;
std::map<int, std::string> folder_of;   // watch descriptor -> folder

}  // namespace

bool inotify_watch_folders(const std::vector<std::string>& folders, std::string& err) {
    if (watch_fd < 0) watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0) {
        err = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    for (const std::string& f : folders) {
        // A folder the quest does not have is nothing to watch.
        int wd = inotify_add_watch(watch_fd, f.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (wd >= 0) folder_of[wd] = f;
        else if (errno != ENOENT && errno != ENOTDIR) {
            err = f + ": cannot watch: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void inotify_changed_files(std::vector<std::string>& out) {
    if (watch_fd < 0) return;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        ssize_t n = read(watch_fd, buf, sizeof buf);
        if (n <= 0) return;   // EAGAIN: nothing more now
        for (char* p = buf; p < buf + n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(p);
            auto it = folder_of.find(ev->wd);
            if (it != folder_of.end() && ev->len > 0 && !(ev->mask & IN_ISDIR))
                out.push_back(it->second + "/" + ev->name);
            p += sizeof(inotify_event) + ev->len;
        }
    }
}
