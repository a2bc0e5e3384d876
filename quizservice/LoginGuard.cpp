/*
 * Keeps, under one mutex, a failure count and a pause end for each (address, user) pair and for
 * each address alone. Failed counts against both records, and MayTry refuses while either record
 * is paused. A refused attempt counts against the paused records, so retrying during a pause
 * lengthens it. Succeeded erases only the (address, user) record, so the address's own count
 * stays. Forget prunes stale records once the map reaches forgetAt_.
 */
#include "quizservice/LoginGuard.h"

#include <algorithm>

namespace tsquiz {

namespace {

// Keys of the records for an address alone: no user name starts with NUL.
std::pair<std::string, std::string> AddressKey(const std::string& address)
{
    return {address, std::string(1, '\0')};
}

} // namespace

bool LoginGuard::MayTry(const std::string& address, const std::string& user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    // A key is paused only if it has a record whose until is still ahead. A record that has not
    // yet passed its free failures keeps the default until, the clock's epoch, so it never pauses.
    const auto paused = [&](const Key& key) {
        const auto found = records_.find(key);
        return found != records_.end() && now < found->second.until;
    };
    const bool userPaused = paused({address, user});
    const bool addressPaused = paused(AddressKey(address));
    if (!userPaused && !addressPaused)
        return true;
    // Only the records that are paused count the refused attempt; a record that is not paused is
    // left as it is.
    if (userPaused)
        Count({address, user}, kFreeFailuresPerUser, now);
    if (addressPaused)
        Count(AddressKey(address), kFreeFailuresPerAddress, now);
    return false;
}

int LoginGuard::Failures(const std::string& address, const std::string& user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = records_.find({address, user});
    return found == records_.end() ? 0 : found->second.failures;
}

void LoginGuard::Failed(const std::string& address, const std::string& user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    Count({address, user}, kFreeFailuresPerUser, now);
    Count(AddressKey(address), kFreeFailuresPerAddress, now);
    // Pruning runs only on failures, the one path besides MayTry that adds records.
    if (records_.size() >= forgetAt_)
        Forget(now);
}

void LoginGuard::Succeeded(const std::string& address, const std::string& user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase({address, user});
}

void LoginGuard::Count(const Key& key, int freeFailures, Clock::time_point now)
{
    Record& record = records_[key];
    ++record.failures;
    const int over = record.failures - freeFailures;
    if (over <= 0)
        return;
    // With 3 free failures per user, the 4th failure gives over 1 and a 2 s pause, the 5th 4 s and
    // the 6th 8 s. Capping the shift at 20 keeps it from overflowing. The 13th failure (over 10, 2
    // s times 512 = 1024 s) is the first capped at kLongestPause, 900 s.
    const auto pause = kFirstPause * (std::int64_t{1} << std::min(over - 1, 20));
    record.until = now + std::min<Clock::duration>(pause, kLongestPause);
}

void LoginGuard::Forget(Clock::time_point now)
{
    // Records whose pause is over and that are past a longest pause old are of no more use.
    std::erase_if(records_, [&](const auto& entry) { return entry.second.until + kLongestPause < now; });
    // The next prune waits until the map has doubled from what survived, and never comes before
    // 1024 records, so pruning stays cheap per failure.
    forgetAt_ = std::max<std::size_t>(1024, records_.size() * 2);
}

} // namespace tsquiz
