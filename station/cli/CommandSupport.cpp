/*
 * Holds the helpers the commands share: locking and opening a job's journal, reading a whole file,
 * and printing a line at once. HoldJob keeps a fixed order: it checks that the journal opens,
 * takes the lock, and only then opens the journal for writing.
 */
#include "station/cli/CommandSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace station {

JobLock LockJob(const std::string& path, const std::string& command)
{
    std::string holder;
    std::optional<JobLock> lock = JobLock::Acquire(path, command, holder);
    // When Acquire fails it fills holder with the text that describes the holder, and that text
    // becomes the error.
    if (!lock)
        throw std::runtime_error(holder);
    return std::move(*lock);
}

HeldJob HoldJob(const std::string& path, const std::string& command)
{
    HeldJob job;
    // The journal must exist before a lock file is left beside it.
    job.journal = Journal::Open(path, true);
    // This open only proves that the journal is there. It is closed right away so that the
    // writable open happens under the lock.
    job.journal.reset();
    job.lock.emplace(LockJob(path, command));
    job.journal = Journal::Open(path, false);
    return job;
}

std::unique_ptr<Journal> ReadJob(const std::string& path) { return Journal::Open(path, true); }

std::string ReadTextFile(const std::string& path, const std::string& what)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + what + " \"" + path + "\": " + std::strerror(errno ? errno : ENOENT));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line makes progress show at once, even when standard output is a pipe.
    std::fflush(stdout);
}

} // namespace station
