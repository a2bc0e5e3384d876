// The control's side of a reader connection, on the control's thread: the
// port and its watcher, record reading and classification, the command
// protocol of both reader families, the reply waiter, the watchdog and the
// upload of command files.
//
// The control (or a test) provides a ReaderHost: the window that receives
// WM_COMM_NOTIFY and the watchdog timer, and the six events. It forwards
// those two messages of that window to HandleMessage. Every event may
// re-enter the link (a handler that sends a command, or closes the port):
// the link checks its state again after each one.
#pragma once

#include "omrcontrol/ReaderProperties.h"
#include "omrcontrol/UploadFiles.h"
#include "omrcontrol/port/CommPort.h"
#include "platform/control/MessageQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr UINT WM_COMM_NOTIFY = WM_USER + 100;
inline constexpr UINT_PTR kWatchdogTimer = 1;

class ReaderHost {
public:
    // The window for notifications and the watchdog: made on first use by
    // EnsureNotificationWindow (null when none can be made, as while the
    // control tears down); NotificationWindow never makes one.
    virtual HWND EnsureNotificationWindow() = 0;
    virtual HWND NotificationWindow() const = 0;
    virtual void DestroyNotificationWindow() = 0;
    virtual void DataReady() = 0;
    virtual void EndOfBatch() = 0;
    virtual void Upload(int16_t success) = 0;
    virtual void Timeout() = 0;
    virtual void QSTSReady() = 0;
    virtual void ScanError() = 0;

protected:
    ~ReaderHost() = default;
};

// A record could not be allocated (the control reports CTL_E_OUTOFMEMORY).
struct RecordOutOfMemory {};

class ReaderLink {
public:
    ReaderLink(ReaderProperties& properties, ReaderHost& host);
    ~ReaderLink();

    // -- port and records
    bool OpenPort();
    void ClosePort(bool destroyWindow = true);
    bool IsOpen() const { return open_; }
    bool HasPort() const { return port_ != nullptr; }
    CCommPort* Port() const { return port_.get(); }
    // True when the message was one of the link's.
    bool HandleMessage(UINT message);
    uint32_t GetCommStatus();
    bool SendASCII(int16_t value);
    void Flush();
    void SetTimeout(int16_t seconds);
    int16_t TimeoutSeconds() const { return timeout_; }

    const std::string& Input() const { return input_; }
    void SetInput(std::string text) { input_ = std::move(text); }

    // -- commands
    bool SendCommand(const std::string& command);
    void SendQSTS();
    int16_t GetThreshold();
    void SetThreshold(int16_t target);

    // -- upload; false when the reader type refuses uploads
    bool UploadFile(const std::string& argument);
    bool Uploading() const { return upload_ && upload_->reader; }

    // Reset with the properties: no upload, preparation needed.
    void ResetState();

    // The wait for a reply of the reader; WAIT_TIMEOUT or 0.
    DWORD WaitForReply(DWORD timeoutMs);

private:
    struct Upload {
        explicit Upload(std::string argument) : files(std::move(argument)) {}
        UploadFileList files;
        std::unique_ptr<UploadLineReader> reader; // the file being sent
    };
    struct ReplyWaiter {
        int completions = 0;
    };

    void OnCommNotify();
    bool HandleUnit();
    bool ReadRecord();
    void HandleRecord();
    void HandleDataRecord();
    void HandleStatusReply();
    void IdentifyReader();
    void SignalReply();
    void StartWatchdog(uint32_t seconds);
    void StopWatchdog();
    void OnWatchdog();

    bool SendCharacters(const std::string& text, int windowMs, size_t* collected = nullptr);
    bool SendByteAndCollect(uint8_t byte, int windowMs, size_t* collected);
    std::string Collect(int windowMs, int quietAfterDataMs, int quietAfterWindowMs);
    bool PortAlive() const { return port_ && port_->IsOpen() && !port_->HungUp(); }

    void StartUploadOfFile(const std::string& path);
    void UploadNext();
    void EndUpload(bool succeeded);
    void FireUpload(bool succeeded);

    ReaderProperties& properties_;
    ReaderHost& host_;
    std::unique_ptr<CCommPort> port_;
    bool open_ = false;
    std::string input_;
    int16_t timeout_ = 0;
    // The window the watchdog runs on (null: not running); it is killed
    // there, whatever window the host has by then.
    HWND watchdogWindow_ = nullptr;
    bool lastRecordComplete_ = true;
    unsigned notificationsHandled_ = 0;
    // Replies go to the innermost wait of this control only.
    std::vector<ReplyWaiter*> waiters_;
    bool identifying_ = false;
    bool revisionEmulation_ = false;
    bool prepareNeeded_ = true;
    std::unique_ptr<Upload> upload_;
};

// The Pellora-style texts built from Tessaly replies.
std::string EmulatedRevision(const std::string& reply);
std::string EmulatedStatus(const std::string& reply);
// The threshold in a reply holding "Thresh", or nullopt.
std::optional<int16_t> ParseThreshold(const std::string& reply);
