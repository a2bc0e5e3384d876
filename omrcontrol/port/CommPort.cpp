/*
 * Implements the serial port with POSIX calls. Data moves through a nonblocking, exclusively
 * locked tty descriptor configured from the protocol text, plus an eventfd that lets the control's
 * thread wake the watcher out of poll. The watcher thread fills the InputBuffer and calls notify.
 * The control's thread reads through Read, which wakes a parked watcher once there is room. Status
 * bits accumulate atomically from both threads, and TakeStatus drains them. Open must come before
 * StartWatcher, and Close joins the watcher before closing the descriptors it polls.
 */
#include "omrcontrol/port/CommPort.h"

#include "omrcontrol/port/SerialSettings.h"
#include "platform/ports/PortNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long a write may wait for room in the system's output queue.
constexpr int kWriteWaitMs = 5000;

} // namespace

// The one-byte buffer keeps buffer_ non-null for HasData, Purge and Close on a port that never
// opened; OpenDevice replaces it.
CCommPort::CCommPort(Framing framing, std::function<void()> notify)
    : framing_(framing), notify_(std::move(notify)), buffer_(std::make_unique<InputBuffer>(1))
{
}

CCommPort::~CCommPort() { Close(); }

bool CCommPort::Open(int portNumber, std::string_view protocol, int queueSize)
{
    if (IsOpen())
        return true;
    // Port numbers start at 1, so 0 or a negative number fails with CE_MODE without touching any
    // device.
    if (portNumber < 1) {
        status_ = CE_MODE;
        return false;
    }
    return OpenDevice(PortNames::DevicePath(portNumber), protocol, queueSize);
}

bool CCommPort::OpenDevice(const std::string& device, std::string_view protocol, int queueSize)
{
    if (IsOpen())
        return true;
    device_ = device;
    // Undoes whatever part of the opening has happened, so a failed open leaves both descriptors
    // at -1 and IsOpen false.
    auto fail = [this] {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        wakeFd_ = -1;
        status_ = CE_MODE;
        return false;
    };
    std::optional<SerialSettings> settings = SerialSettings::Parse(protocol);
    if (!settings)
        return fail();
    // O_NONBLOCK makes write report EAGAIN instead of blocking, which WriteBytes handles. O_NOCTTY
    // keeps the tty from becoming the process's controlling terminal.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return fail();
    // No sharing: a second opener (in this process or another) is refused.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd_, TIOCEXCL) != 0)
        return fail();
    termios attributes{};
    if (::tcgetattr(fd_, &attributes) != 0 || !settings->ApplyTo(attributes) ||
        ::tcsetattr(fd_, TCSANOW, &attributes) != 0)
        return fail();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        return fail();
    // A queueSize of 0 or less still gives a one-byte buffer. The pushed-back byte and the hang-up
    // flag from an earlier session are cleared.
    buffer_ = std::make_unique<InputBuffer>(static_cast<size_t>(std::max(queueSize, 1)));
    pushedBack_.reset();
    hungUp_ = false;
    status_ = 0;
    return true;
}

void CCommPort::Close()
{
    // The watcher polls fd_ and wakeFd_, so it is joined before either is closed.
    StopWatcher();
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
    // Lets a thread blocked in WaitForData return at once.
    buffer_->WakeWaiters();
}

bool CCommPort::StartWatcher()
{
    if (!IsOpen())
        return false;
    if (watcher_.joinable())
        return true;
    // Set before the thread starts, so that Watch does not read false and exit. A failed thread
    // creation throws system_error and is reported as false.
    running_ = true;
    try {
        watcher_ = std::thread(&CCommPort::Watch, this);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

void CCommPort::StopWatcher()
{
    if (!watcher_.joinable())
        return;
    running_ = false;
    // The eventfd write makes poll return, and the loop then rereads running_.
    Wake();
    watcher_.join();
}

void CCommPort::Wake()
{
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        // The counter only has to be nonzero for poll to report it, so a failed write is ignored.
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

void CCommPort::Watch()
{
    uint8_t chunk[4096];
    while (running_.load()) {
        // A full buffer or a hung-up line is not waited on: the first would
        // wake at once for every byte the system holds, the second forever.
        // Parked is announced before the buffer is looked at, so that a
        // reader making room after that look always wakes the watcher.
        parked_ = true;
        bool watchLine = !hungUp_.load() && !buffer_->Full();
        if (watchLine)
            parked_ = false;
        // A descriptor left out is given as -1: poll reports a hang-up on
        // any descriptor it is given, asked or not.
        pollfd fds[2] = {{watchLine ? fd_ : -1, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // Waits with no timeout. Any error other than EINTR ends the watcher with CE_IOE; the
        // thread stays joinable for StopWatcher.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            AddStatus(CE_IOE);
            break;
        }
        // Reading the eventfd resets its counter to zero, so the next poll blocks again.
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
        // After a wake with the line unwatched, the loop checks again whether the buffer has room.
        if (!watchLine)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            // Only the control's thread removes bytes, so the room can only grow before Append,
            // and nothing read here is dropped.
            size_t room = std::min(sizeof chunk, buffer_->FreeSpace());
            ssize_t got = ::read(fd_, chunk, room);
            if (got > 0) {
                Clock::rep none = 0;
                // Stamps only the first arrival after RequestStatus reset the value to 0; later
                // exchanges fail.
                firstArrival_.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
                buffer_->Append(chunk, static_cast<size_t>(got));
                // Example: with eof 13, a chunk "AB\rC\r" holds two records and gives two
                // notifications.
                size_t records = std::count(chunk, chunk + got, framing_.eof);
                for (size_t i = 0; i < records; ++i)
                    notify_();
                // When an eof is already buffered, its notification was given earlier, so only a
                // full buffer with no eof gets the extra call.
                if (!records && buffer_->Full() && !buffer_->Contains(framing_.eof))
                    notify_();
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The other end is gone: writes fail from now on, and the
                // line is not watched again until the port is reopened.
                hungUp_ = true;
                AddStatus(CE_IOE);
                // Releases ReadByte waiters, which then see hungUp_ instead of sitting out their
                // whole wait.
                buffer_->WakeWaiters();
            }
        }
    }
}

bool CCommPort::WaitWritable()
{
    // Each EAGAIN waits up to kWriteWaitMs, and an interrupted poll starts the full wait again.
    pollfd fd{fd_, POLLOUT, 0};
    int ready;
    do
        ready = ::poll(&fd, 1, kWriteWaitMs);
    while (ready < 0 && errno == EINTR);
    // An error or hang-up counts as not writable, even with POLLOUT set.
    return ready > 0 && (fd.revents & POLLOUT) && !(fd.revents & (POLLERR | POLLHUP));
}

bool CCommPort::WriteBytes(const uint8_t* bytes, size_t count)
{
    if (!IsOpen()) {
        AddStatus(CE_IOE);
        return false;
    }
    // Partial writes advance the pointer: 10 bytes with 6 written leave 4 for the next write.
    while (count) {
        ssize_t written = ::write(fd_, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            if (WaitWritable())
                continue;
            // Bytes written before the queue stayed full remain sent.
            AddStatus(CE_TXFULL);
            return false;
        }
        AddStatus(CE_IOE);
        return false;
    }
    return true;
}

bool CCommPort::WriteByte(uint8_t byte) { return WriteBytes(&byte, 1); }

bool CCommPort::WriteLine(std::string_view text)
{
    // Copied so that the text and its eof go out in one WriteBytes call: "ABC" becomes "ABC\r"
    // with eof 13.
    std::string line(text);
    line.push_back(static_cast<char>(framing_.eof));
    return WriteBytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

size_t CCommPort::Read(uint8_t* out, size_t count)
{
    if (!count)
        return 0;
    size_t delivered = 0;
    if (pushedBack_) {
        // The pushed-back byte comes first, then up to count - 1 bytes from the buffer.
        out[delivered++] = *pushedBack_;
        pushedBack_.reset();
    }
    // Checking parked_ after Take pairs with Watch setting parked_ before its Full check. Either
    // the watcher sees the new room, or this side sees parked_ and wakes it.
    delivered += buffer_->Take(out + delivered, count - delivered);
    // The watcher stops reading while the buffer is full; room again wakes it.
    if (parked_.load() && !buffer_->Full())
        Wake();
    return delivered;
}

std::optional<uint8_t> CCommPort::ReadByte(int waitMs)
{
    uint8_t byte;
    if (Read(&byte, 1))
        return byte;
    // A zero wait, or a closed port, returns at once.
    if (waitMs <= 0 || !IsOpen())
        return std::nullopt;
    // WaitForData only reports that bytes exist, so the byte is taken with a second Read.
    if (WaitForData(Clock::now() + std::chrono::milliseconds(waitMs)) && Read(&byte, 1))
        return byte;
    return std::nullopt;
}

bool CCommPort::WaitForData(Clock::time_point until)
{
    if (HasData())
        return true;
    // Nothing more arrives on a hung-up line, so waiting could only time out.
    if (!IsOpen() || hungUp_.load())
        return false;
    return buffer_->WaitForData(until);
}

bool CCommPort::HasRecord() const
{
    // A full buffer counts as a record, matching the watcher's notification for an overlong one.
    return pushedBack_.has_value() || buffer_->Contains(framing_.eof) || buffer_->Full();
}

void CCommPort::Purge()
{
    // TCIOFLUSH drops both system queues. The emptied buffer then wakes a parked watcher, and the
    // flush also ends any pending status request.
    if (fd_ >= 0)
        ::tcflush(fd_, TCIOFLUSH);
    buffer_->Clear();
    if (parked_.load())
        Wake();
    pushedBack_.reset();
    status_ = 0;
    CancelStatusRequest();
}

void CCommPort::RequestStatus(Clock::time_point replyBy)
{
    // Cleared so that the watcher stamps the next arrival, which TakeStatusReply compares with
    // replyBy.
    firstArrival_ = 0;
    statusReplyBy_ = replyBy;
}

bool CCommPort::TakeStatusReply()
{
    if (!statusReplyBy_)
        return false;
    const Clock::time_point replyBy = *statusReplyBy_;
    const Clock::rep arrived = firstArrival_.load();
    // Example: a request at t with replyBy t+2s. Bytes first seen at t+1s make the reply; bytes
    // first seen at t+3s end the request as an ordinary record.
    if (!arrived) {
        // Nothing came since the request: this record was already waiting.
        if (Clock::now() > replyBy)
            CancelStatusRequest();
        return false;
    }
    CancelStatusRequest();
    return Clock::time_point(Clock::duration(arrived)) <= replyBy;
}

uint32_t CCommPort::TakeStatus()
{
    // The exchange clears the accumulated bits. A hang-up lasts until the port is reopened, so
    // CE_IOE is added on every call.
    uint32_t status = status_.exchange(0);
    if (hungUp_.load())
        status |= CE_IOE;
    return status;
}
