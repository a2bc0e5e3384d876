// The reader: the Dextine control placed on a control site of the
// station's own (run mode), its events delivered to a sink of ours, and an
// event loop that owns the control's thread and waits on the platform's
// queue descriptor, so nothing runs while no byte comes.
//
// A lost reader is seen by the control's own means: the watchdog
// (SetTimeout, its Timeout event), GetCommStatus and a failed command. The
// session then closes the port and ends the batch with the reason; the
// records handled so far are the caller's.
#pragma once

#include "station/engine/Automation.h"
#include "platform/com/ControlInterfaces.h"

#include <functional>
#include <memory>
#include <string>

class ClientSite;

namespace station {

class ReaderSink;

class ReaderSession {
public:
    struct Handlers {
        // A data record, its exact bytes.
        std::function<void(const std::string& record)> sheet;
    };
    enum class End { Batch, ScanError, Lost, Interrupted };

    // Creates and places the control; throws AutomationError.
    ReaderSession(int comPort, int timeoutSeconds, Handlers handlers);
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    // Opens the port (the control identifies the reader); throws
    // std::runtime_error with the port's status when it cannot.
    void Open();
    // "READ", then the watchdog; runs the thread's queue until the batch
    // ends, the reader is lost, or `interrupted()` answers true after a wake-up.
    End Scan(int interruptFd);
    // Why the batch ended when it was not the end of the batch.
    const std::string& Reason() const { return reason_; }
    int ReaderType() const;
    void Close();

private:
    friend class ReaderSink;
    void OnEvent(long id);
    void LostReader(const std::string& what);

    int comPort_;
    int timeoutSeconds_;
    Handlers handlers_;
    Remote control_;
    ComPtr<ClientSite> site_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    bool ended_ = false;
    End end_ = End::Batch;
    std::string reason_;
};

} // namespace station
