// The port side of the link: opening and closing, notifications, records,
// the reply waiter and the watchdog.
#include "omrcontrol/ReaderLink.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Pauses of the open sequence, and the silence that ends a record.
constexpr DWORD kOpenPauseMs = 100;
constexpr int kRecordSilenceMs = 200;
// The longest watchdog SetTimer can take in milliseconds.
constexpr uint32_t kLongestWatchdogSeconds = 0xFFFFFFFFu / 1000;

} // namespace

ReaderLink::ReaderLink(ReaderProperties& properties, ReaderHost& host) : properties_(properties), host_(host) {}

ReaderLink::~ReaderLink()
{
    upload_.reset();
    ClosePort(false);
}

void ReaderLink::ResetState()
{
    upload_.reset();
    prepareNeeded_ = true;
}

bool ReaderLink::OpenPort()
{
    if (open_)
        return true;
    CCommPort::Framing framing{static_cast<uint8_t>(properties_.eofChar & 0xFF),
                               static_cast<uint8_t>(properties_.eobChar & 0xFF), properties_.Leadin(),
                               static_cast<uint8_t>(properties_.errChar & 0xFF)};
    port_.reset(); // a port left by a failed open goes now
    HWND window = host_.EnsureNotificationWindow();
    if (!window)
        return false; // nowhere to notify: GetCommStatus reports CE_MODE
    port_ = std::make_unique<CCommPort>(framing, [window] { PostMessageA(window, WM_COMM_NOTIFY, 0, 0); });
    if (!port_->Open(properties_.comPort, properties_.protocol, properties_.bufferSize))
        return false;
    Sleep(kOpenPauseMs);
    // Unlike the watcher failing silently, a watcher that cannot start
    // fails the open: no record would ever be noticed.
    if (!port_->StartWatcher()) {
        port_->Close();
        port_->MarkOpenFailed();
        return false;
    }
    open_ = true;
    Sleep(kOpenPauseMs);
    if constexpr (!kLegacyControl) {
        if (properties_.omrType == kReaderUnknown)
            IdentifyReader();
    }
    return open_;
}

void ReaderLink::ClosePort(bool destroyWindow)
{
    if (!open_ || !port_)
        return;
    StopWatchdog();
    port_->StopWatcher();
    port_->Close();
    open_ = false;
    port_.reset();
    // An upload in progress ends here, with its one Upload(0).
    if (upload_)
        EndUpload(false);
    if (destroyWindow)
        host_.DestroyNotificationWindow();
}

bool ReaderLink::HandleMessage(UINT message)
{
    if (message == WM_COMM_NOTIFY) {
        ++notificationsHandled_;
        OnCommNotify();
        return true;
    }
    if (message == WM_TIMER) {
        OnWatchdog();
        return true;
    }
    return false;
}

uint32_t ReaderLink::GetCommStatus() { return port_ ? port_->TakeStatus() : CE_MODE; }

bool ReaderLink::SendASCII(int16_t value)
{
    return port_ && port_->WriteByte(static_cast<uint8_t>(value & 0xFF));
}

void ReaderLink::Flush()
{
    if (!port_)
        return;
    port_->Purge();
    input_.clear();
}

void ReaderLink::SetTimeout(int16_t seconds)
{
    timeout_ = std::clamp<int16_t>(seconds, 0, 60);
    // A time-out of 0 means none: no watchdog that would fire at once.
    if (timeout_ > 0)
        StartWatchdog(static_cast<uint32_t>(timeout_));
    else
        StopWatchdog();
}

void ReaderLink::StartWatchdog(uint32_t seconds)
{
    HWND window = host_.EnsureNotificationWindow();
    if (window != watchdogWindow_)
        StopWatchdog();
    uint32_t bounded = std::min(seconds, kLongestWatchdogSeconds);
    if (window && SetTimer(window, kWatchdogTimer, bounded * 1000, nullptr))
        watchdogWindow_ = window;
}

void ReaderLink::StopWatchdog()
{
    if (HWND window = std::exchange(watchdogWindow_, nullptr))
        KillTimer(window, kWatchdogTimer);
}

void ReaderLink::OnWatchdog()
{
    StopWatchdog();
    host_.Timeout();
    if (Uploading())
        EndUpload(false);
}

void ReaderLink::SignalReply()
{
    if (!waiters_.empty())
        ++waiters_.back()->completions;
}

DWORD ReaderLink::WaitForReply(DWORD timeoutMs)
{
    HWND window = host_.NotificationWindow();
    if (!port_ || !window)
        return WAIT_TIMEOUT;
    ReplyWaiter waiter;
    waiters_.push_back(&waiter);
    // Only notifications are handled meanwhile; the wait blocks on the
    // queue. A handler that closes the port ends it.
    RunLocalLoop(window, WM_COMM_NOTIFY, WM_COMM_NOTIFY, timeoutMs,
                 [&] { return waiter.completions > 0 || !port_; });
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    return waiter.completions > 0 ? 0 : WAIT_TIMEOUT;
}

void ReaderLink::OnCommNotify()
{
    // A notification whose record was already taken (by a purge, a
    // collection window or a record handled with an earlier one) finds no
    // record and changes nothing, not even a running watchdog.
    if (!port_ || !port_->HasRecord())
        return;
    StopWatchdog();
    // Every complete record waiting is handled now, in order (a record cut
    // at BufferSize is followed by its tail at once): a notification whose
    // record an earlier one took must not leave a later record waiting.
    do
        HandleUnit();
    while (port_ && port_->HasRecord());
}

// Handles what starts the buffered data; false when it ended with a record
// cut at BufferSize (no end-of-record byte taken).
bool ReaderLink::HandleUnit()
{
    const CCommPort::Framing chars = port_->Chars();
    std::optional<uint8_t> first = port_->ReadByte(0);
    if (!first)
        return true;
    if (*first == chars.eof) {
        if (Uploading()) {
            UploadNext();
            return true;
        }
        first = port_->ReadByte(0);
        if (!first) {
            // A lone end-of-record byte acknowledges a command; the legacy
            // control has no waiter and drops it.
            if constexpr (!kLegacyControl)
                SignalReply();
            return true;
        }
        // What follows at once is classified as if it came first: an
        // acknowledgement and a notice read together stay a notice.
        if (*first == chars.eof) {
            port_->PushBack(*first);
            HandleRecord();
            return lastRecordComplete_;
        }
    }
    if (*first == chars.eob) {
        port_->Purge();
        host_.EndOfBatch();
        return true;
    }
    if (*first == chars.err) {
        port_->Purge();
        if (Uploading())
            EndUpload(false);
        else
            host_.ScanError();
        return true;
    }
    port_->PushBack(*first);
    HandleRecord();
    return lastRecordComplete_;
}

void ReaderLink::HandleRecord()
{
    if (port_->TakeStatusReply()) {
        HandleStatusReply();
    } else {
        HandleDataRecord();
    }
}

bool ReaderLink::ReadRecord()
{
    const size_t limit = properties_.RecordLimit();
    const uint8_t eof = port_->Chars().eof;
    std::string record;
    try {
        record.reserve(limit);
    } catch (const std::bad_alloc&) {
        throw RecordOutOfMemory{};
    }
    lastRecordComplete_ = false;
    while (record.size() < limit) {
        std::optional<uint8_t> byte = port_->ReadByte(kRecordSilenceMs);
        if (!byte)
            break;
        if (*byte == eof) {
            lastRecordComplete_ = true;
            break;
        }
        record.push_back(static_cast<char>(*byte));
    }
    // A record cut by silence is over too: what follows starts a new one.
    if (record.size() < limit)
        lastRecordComplete_ = true;
    // A record exactly BufferSize long keeps its end-of-record byte: left
    // behind, it would turn an end-of-batch or error notice that follows
    // into a data record, or pass for an acknowledgement on its own.
    if (!lastRecordComplete_) {
        if (std::optional<uint8_t> next = port_->ReadByte(kRecordSilenceMs)) {
            if (*next == eof)
                lastRecordComplete_ = true;
            else
                port_->PushBack(*next);
        }
    }
    input_ = std::move(record);
    return true;
}
