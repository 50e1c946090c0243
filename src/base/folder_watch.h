// Files saved into folders, as Linux inotify reports them: a file written
// and closed, or moved in (an editor that saves through a temporary).
#pragma once

#include <map>
#include <string>
#include <vector>

struct FolderWatch {
    int fd = -1;                              // the inotify descriptor, opened at the first add
    std::map<int, std::string> folder_of;     // watch descriptor -> folder
};

// Watches `folder` too. One that does not exist (or is not a folder) is
// nothing to watch and no failure. False with `err` ("cannot watch files:
// REASON" or "FOLDER: cannot watch: REASON").
bool folder_watch_add(FolderWatch& w, const std::string& folder, std::string& err);
// Appends "FOLDER/NAME" for each file saved since the last call, without
// waiting.
void folder_watch_take(FolderWatch& w, std::vector<std::string>& out);
// Waits for a save to take. False when a signal came first (or the watch
// is not open).
bool folder_watch_wait(FolderWatch& w);
void folder_watch_close(FolderWatch& w);
