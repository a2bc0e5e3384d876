#include "station/web/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace station::web {

FolderWatch::FolderWatch(const std::string& folder)
{
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0)
        throw std::runtime_error("cannot watch the journal folder");
    // A commit writes (IN_MODIFY); a close is no change: the streams' own
    // read-only opens close the shared-memory file opened for writing.
    if (::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        throw std::runtime_error("cannot watch the journal folder " + folder);
    }
}

FolderWatch::~FolderWatch() { ::close(fd_); }

namespace {

// The shared-memory index and the lock file change when a journal is only
// read or held; neither is a commit.
bool IsCommit(const inotify_event& event)
{
    if (event.len == 0)
        return true;
    const std::string_view name(event.name, ::strnlen(event.name, event.len));
    auto endsWith = [&](std::string_view tail) {
        return name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail;
    };
    return !endsWith("-shm") && !endsWith(".lock");
}

} // namespace

bool FolderWatch::Await(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        // Many events come in a burst; one wake-up is enough for all of them.
        bool changed = false;
        alignas(inotify_event) char buffer[8192];
        ssize_t length;
        while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                changed = changed || IsCommit(*event);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (changed)
            return true;
    }
}

} // namespace station::web
