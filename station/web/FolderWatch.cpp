#include "station/web/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace station::web {

FolderWatch::FolderWatch(const std::string& folder)
{
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0)
        throw std::runtime_error("cannot watch the journal folder");
    if (::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(fd_);
        throw std::runtime_error("cannot watch the journal folder " + folder);
    }
}

FolderWatch::~FolderWatch() { ::close(fd_); }

bool FolderWatch::Await(int milliseconds)
{
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, milliseconds);
    if (ready <= 0)
        return false;
    // Many events come in a burst; one wake-up is enough for all of them.
    alignas(inotify_event) char buffer[8192];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    return true;
}

} // namespace station::web
