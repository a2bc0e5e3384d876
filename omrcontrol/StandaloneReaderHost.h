// A reader host with a message window of its own, for programs that drive
// a ReaderLink without a control around it (the tests and benchmarks): the
// window is made on first use on the calling thread, and its notifications
// and timer go to `link`.
#pragma once

#include "omrcontrol/ReaderLink.h"
#include "platform/control/MessageQueue.h"

#include <utility>

class StandaloneReaderHost : public ReaderHost {
public:
    ReaderLink* link = nullptr;

    HWND EnsureNotificationWindow() override
    {
        if (!window_)
            window_ = CreateMessageWindow(&Procedure, this, "GhostWin");
        return window_;
    }
    HWND NotificationWindow() const override { return window_; }
    void DestroyNotificationWindow() override
    {
        if (HWND window = std::exchange(window_, nullptr))
            DestroyWindow(window);
    }

protected:
    ~StandaloneReaderHost() { DestroyNotificationWindow(); }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<StandaloneReaderHost*>(GetWindowContext(window));
        if (self && self->link && self->link->HandleMessage(message))
            return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};
