/*
 * Turns inotify events into a list of saved paths: add opens the descriptor and maps each watch to
 * its folder, wait blocks until events are there, take drains them, and close resets the struct
 * for a new add.
 */
#include "base/folder_watch.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

bool folder_watch_add(FolderWatch& w, const std::string& folder, std::string& err) {
    if (w.fd < 0) w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) {
        err = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    const int wd = inotify_add_watch(w.fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd >= 0) {
        w.folder_of[wd] = folder;
        return true;
    }
    // With IN_ONLYDIR a plain file gives ENOTDIR; neither case leaves an entry in folder_of.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    err = folder + ": cannot watch: " + std::strerror(errno);
    return false;
}

void folder_watch_take(FolderWatch& w, std::vector<std::string>& out) {
    if (w.fd < 0) return;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = read(w.fd, buf, sizeof buf);
        if (n <= 0) return;   // EAGAIN: nothing more now
        for (char* p = buf; p < buf + n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(p);
            auto it = w.folder_of.find(ev->wd);
            // An event of an unknown watch, such as a queue overflow with wd -1, names no folder
            // and is skipped.
            if (it != w.folder_of.end() && ev->len > 0 && !(ev->mask & IN_ISDIR))
                out.push_back(it->second + "/" + ev->name);
            // Records vary in size: the padded name follows the struct.
            p += sizeof(inotify_event) + ev->len;
        }
    }
}

bool folder_watch_wait(FolderWatch& w) {
    if (w.fd < 0) return false;
    pollfd p{w.fd, POLLIN, 0};
    return poll(&p, 1, -1) > 0;
}

void folder_watch_close(FolderWatch& w) {
    if (w.fd >= 0) close(w.fd);
    w = FolderWatch{};
}
