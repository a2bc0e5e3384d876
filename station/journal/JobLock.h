// One process holds a job at a time: an exclusive advisory lock (flock) on
// JOB.db.lock, taken without waiting, holding the holder's process id, host
// and command so another process can name it. The lock is a file of its own
// because closing any descriptor of the journal itself would drop SQLite's
// own locks on it. Readers (review, show, export, report) take no lock. The
// lock goes with the process, also when it is killed.
#pragma once

#include <optional>
#include <string>

namespace station {

class JobLock {
public:
    // Answers the lock, or nullopt with `holder` describing who has it (or
    // why the file cannot be locked).
    static std::optional<JobLock> Acquire(const std::string& journalPath, const std::string& command, std::string& holder);
    JobLock(JobLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    JobLock& operator=(JobLock&&) = delete;
    ~JobLock();

private:
    explicit JobLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace station
