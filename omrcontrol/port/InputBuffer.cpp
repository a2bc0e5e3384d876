/*
 * A bounded byte queue shared by the watcher thread, which appends, and the control's thread,
 * which takes. Every member holds the one mutex. New bytes and WakeWaiters both signal the
 * condition variable, so WaitForData returns on data, on an explicit wake, or at the deadline.
 * Bytes beyond capacity are cut off by Append, which returns how many it kept.
 */
#include "omrcontrol/port/InputBuffer.h"

#include <algorithm>

size_t InputBuffer::FreeSpace() const
{
    std::lock_guard lock(mutex_);
    return capacity_ - bytes_.size();
}

size_t InputBuffer::Append(const uint8_t* bytes, size_t count)
{
    size_t taken;
    {
        std::lock_guard lock(mutex_);
        // Example: capacity 8 with 6 held keeps 2 of 5 bytes.
        taken = std::min(count, capacity_ - bytes_.size());
        bytes_.insert(bytes_.end(), bytes, bytes + taken);
    }
    if (taken)
        arrived_.notify_all();
    return taken;
}

size_t InputBuffer::Take(uint8_t* out, size_t count)
{
    std::lock_guard lock(mutex_);
    size_t taken = std::min(count, bytes_.size());
    std::copy_n(bytes_.begin(), taken, out);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

bool InputBuffer::WaitForData(Clock::time_point until)
{
    std::unique_lock lock(mutex_);
    // The wakeup count is read under the lock, so only a WakeWaiters call made after this point
    // ends the wait without data.
    unsigned wakeups = wakeups_;
    arrived_.wait_until(lock, until, [&] { return !bytes_.empty() || wakeups != wakeups_; });
    return !bytes_.empty();
}

void InputBuffer::WakeWaiters()
{
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    arrived_.notify_all();
}

void InputBuffer::Clear()
{
    std::lock_guard lock(mutex_);
    bytes_.clear();
}

bool InputBuffer::Contains(uint8_t byte) const
{
    std::lock_guard lock(mutex_);
    return std::find(bytes_.begin(), bytes_.end(), byte) != bytes_.end();
}

bool InputBuffer::Full() const
{
    std::lock_guard lock(mutex_);
    return bytes_.size() >= capacity_;
}

bool InputBuffer::Empty() const
{
    std::lock_guard lock(mutex_);
    return bytes_.empty();
}
