/*
 * Guards a job's journal with an exclusive advisory flock on a side file named after the journal
 * plus ".lock", and keeps a text naming the holder in that file. Acquire returns a JobLock owning
 * the descriptor, or nullopt with the reason in holder. The destructor empties the file and closes
 * it, which releases the lock.
 */
#include "station/journal/JobLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace station {

std::optional<JobLock> JobLock::Acquire(const std::string& journalPath, const std::string& command, std::string& holder)
{
    const std::string lockPath = journalPath + ".lock";
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        holder = "cannot open \"" + lockPath + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting; any
    // other error is reported with its cause.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            holder = "cannot lock \"" + lockPath + "\": " + std::strerror(error);
            return std::nullopt;
        }
        char text[512];
        // The holder's text is read from offset 0. Trailing newlines and NULs are trimmed, and an
        // empty text is reported as "another process".
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        std::string who(text, n > 0 ? static_cast<size_t>(n) : 0);
        while (!who.empty() && (who.back() == '\n' || who.back() == '\0'))
            who.pop_back();
        holder = "the job \"" + journalPath + "\" is held by " + (who.empty() ? "another process" : who);
        return std::nullopt;
    }
    // gethostname gets one byte less than the buffer, so the zero-initialised last byte stays a
    // terminator even if the name is truncated.
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    std::string who = "process " + std::to_string(::getpid()) + " on " + host + " (tsstation " + command + ")\n";
    // Truncating first drops any longer text an earlier holder left behind.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.data(), who.size(), 0) != static_cast<ssize_t>(who.size())) {
        // The lock holds all the same; only the name of the holder is missing.
    }
    return JobLock(fd);
}

JobLock::~JobLock()
{
    if (fd_ < 0)
        return;
    // Emptying the file before closing means a later reader finds no stale holder name; the close
    // itself releases the flock.
    if (::ftruncate(fd_, 0) != 0) {
    }
    ::close(fd_);
}

} // namespace station
