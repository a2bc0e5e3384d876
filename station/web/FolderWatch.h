// Wakes a waiter when a journal in a folder is written: the journals' commits
// (the WAL file grows) reach the live sheet stream this way, whoever
// scans, without polling.
#pragma once

#include <string>

namespace station::web {

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits until something in the folder changed (true) or `milliseconds` passed (false).
    bool Await(int milliseconds);

private:
    int fd_ = -1;
};

} // namespace station::web
