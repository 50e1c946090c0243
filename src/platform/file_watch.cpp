// The real side's watch on the quest's folders: one inotify descriptor,
// read without blocking once a pass, so no thread waits on it.
#include "platform/i_driver.h"

#include "base/folder_watch.h"

namespace {

FolderWatch quest_watch;

}  // namespace

bool inotify_watch_folders(const std::vector<std::string>& folders, std::string& err) {
    for (const std::string& f : folders)
        if (!folder_watch_add(quest_watch, f, err)) return false;
    return true;
}

void inotify_changed_files(std::vector<std::string>& out) { folder_watch_take(quest_watch, out); }
