// CCommPort: one open serial port of a reader control, and its watcher
// thread (CommWatchThread).
//
// The watcher waits with poll on the port and on a wake-up descriptor. What
// arrives goes into the port's input buffer, and for every end-of-record
// byte among it the watcher calls `notify` once (the control posts
// WM_COMM_NOTIFY to its window). It also calls it once when the buffer fills
// up without an end-of-record byte, so that an overlong record is read in
// parts. The watcher never touches records; everything else runs on the
// control's thread.
//
// When the line hangs up (the reader is unplugged) the watcher stops
// waiting on the port, the status gets CE_IOE and writes fail; the port
// stays open until the control closes it.
#pragma once

#include "omrcontrol/port/InputBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Communication error bits of the accumulated status.
inline constexpr uint32_t CE_RXOVER = 0x0001;
inline constexpr uint32_t CE_TXFULL = 0x0100;
inline constexpr uint32_t CE_IOE = 0x0400;
inline constexpr uint32_t CE_MODE = 0x8000; // the port could not be opened

class CCommPort {
public:
    struct Framing {
        uint8_t eof = 13;
        uint8_t eob = 33;
        uint8_t leadin = 27;
        uint8_t err = 7;
    };
    using Clock = InputBuffer::Clock;

    CCommPort(Framing framing, std::function<void()> notify);
    ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    // Opens the device of `portNumber` with the settings text; `queueSize`
    // sizes the input buffer. True when open (also when it already was).
    bool Open(int portNumber, std::string_view protocol, int queueSize);
    // Opens a device by path (Open resolves the COM number to one).
    bool OpenDevice(const std::string& device, std::string_view protocol, int queueSize);
    // Stops the watcher (joined) and closes the port.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Device() const { return device_; }

    bool StartWatcher();
    // Returns only after the watcher thread has ended.
    void StopWatcher();
    bool WatcherRunning() const { return watcher_.joinable(); }

    bool WriteByte(uint8_t byte);
    // The text, then the end-of-record byte.
    bool WriteLine(std::string_view text);
    bool WriteBytes(const uint8_t* bytes, size_t count);

    // Delivers the pushed-back byte first, then what is buffered; never waits.
    size_t Read(uint8_t* out, size_t count);
    // One byte, waiting up to `waitMs` for it to arrive.
    std::optional<uint8_t> ReadByte(int waitMs);
    // Waits until something can be read or `until` passes.
    bool WaitForData(Clock::time_point until);
    void PushBack(uint8_t byte) { pushedBack_ = byte; }
    // Whether a notification finds work: a complete record (or a full
    // buffer, or a pushed-back byte) is waiting.
    bool HasRecord() const;
    bool HasData() const { return pushedBack_.has_value() || !buffer_->Empty(); }

    // Discards everything in both directions, here and in the system's queues.
    void Purge();
    uint32_t TakeStatus();
    void MarkOpenFailed() { status_ = CE_MODE; }
    bool HungUp() const { return hungUp_.load(); }

    const Framing& Chars() const { return framing_; }

    // A status request: the next record is its reply if it begins to arrive
    // on the line by `replyBy`. A record that was already waiting when the
    // request went out is no reply (the request stays pending for the next
    // one); a record that arrives after `replyBy` is an ordinary record and
    // ends the request, and so does a purge. Control's thread only.
    void RequestStatus(Clock::time_point replyBy);
    // Whether the record about to be handled is the reply; a reply or a
    // lapsed request ends the request.
    bool TakeStatusReply();
    void CancelStatusRequest() { statusReplyBy_.reset(); }
    bool StatusRequestPending() const { return statusReplyBy_.has_value(); }

private:
    void Watch();
    void Wake();
    void AddStatus(uint32_t bits) { status_.fetch_or(bits); }
    bool WaitWritable();

    const Framing framing_;
    const std::function<void()> notify_;
    std::string device_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::thread watcher_;
    std::atomic<bool> running_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> parked_{false}; // the watcher is not reading the line
    std::atomic<uint32_t> status_{0};
    std::unique_ptr<InputBuffer> buffer_;
    std::optional<uint8_t> pushedBack_;
    std::optional<Clock::time_point> statusReplyBy_;
    // When the first bytes since the last status request came off the line
    // (the watcher sets it once; 0: none yet).
    std::atomic<Clock::rep> firstArrival_{0};
};
