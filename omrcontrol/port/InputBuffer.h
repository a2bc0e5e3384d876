// The input queue of a port: bytes the watcher thread has read from the
// line, waiting for the control's thread. Its capacity is the control's
// BufferSize; what does not fit stays in the system's queue until the
// control has read enough.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class InputBuffer {
public:
    using Clock = std::chrono::steady_clock;

    explicit InputBuffer(size_t capacity) : capacity_(capacity ? capacity : 1) {}

    size_t Capacity() const { return capacity_; }
    size_t FreeSpace() const;
    // Appends what fits and answers how many bytes were taken.
    size_t Append(const uint8_t* bytes, size_t count);
    // Takes up to `count` bytes without waiting.
    size_t Take(uint8_t* out, size_t count);
    // Waits until a byte is there or `until` passes; true when one is.
    bool WaitForData(Clock::time_point until);
    // Ends every wait at once (the port hung up or closes).
    void WakeWaiters();
    void Clear();
    bool Contains(uint8_t byte) const;
    bool Full() const;
    bool Empty() const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<uint8_t> bytes_;
    unsigned wakeups_ = 0;
};
