// What the commands share: the job's journal opened for reading or held
// for writing, and text helpers.
#pragma once

#include "station/journal/JobLock.h"
#include "station/journal/Journal.h"

#include <memory>
#include <string>

namespace station {

// A job held by this process (lock first, then the journal).
struct HeldJob {
    std::optional<JobLock> lock;
    std::unique_ptr<Journal> journal;
};

// Takes the job's lock (or throws naming the holder) and opens its journal.
HeldJob HoldJob(const std::string& path, const std::string& command);
// Takes the lock only; throws naming the holder.
JobLock LockJob(const std::string& path, const std::string& command);
// Opens the journal without writing to it; no lock.
std::unique_ptr<Journal> ReadJob(const std::string& path);

// Reads a whole file; throws naming it when it cannot.
std::string ReadTextFile(const std::string& path, const std::string& what);

// Prints a line to standard output at once (a live line).
void Say(const std::string& line);

} // namespace station
