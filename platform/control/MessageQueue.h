// Windows, posted messages and timers: the thread side of the control platform.
//
// Every thread that creates a window gets one message queue. Any thread may
// post to a window; the message waits in the queue of the window's thread and
// is handed to the window's procedure only there (GetMessageA/PeekMessageA,
// then DispatchMessageA). Timers belong to a window and are delivered as
// WM_TIMER by the owning thread's own wait; there is no timer thread.
// Destroying a window drops its queued messages and its timers, and handles
// are never reused, so a late post never reaches freed memory or another window.
//
// Waiting never polls: every wait blocks on the queue's wake-up descriptor
// (an eventfd) with a time-out of the next timer or the caller's deadline.
//
// A host with an event loop of its own (GLib, libuv, poll) pumps a thread's
// queue like this:
//   1. fd = GetQueueWakeFd() (on the thread that owns the windows);
//   2. wait until fd is readable, or for GetQueueTimeout() milliseconds
//      (-1: no timer pending; 0: something is ready now);
//   3. on wake-up, call PumpMessages() (or PeekMessageA/DispatchMessageA
//      until PeekMessageA answers FALSE), then go back to 2.
// The descriptor is readable when something was posted since the queue was
// last looked at; looking clears it. Do not read the descriptor yourself.
#pragma once

#include "platform/com/Types.h"

#include <cstdint>
#include <functional>

struct HWND__;
using HWND = HWND__*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // GetTickCount() when posted
    POINT pt;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr UINT PM_NOREMOVE = 0x0;
constexpr UINT PM_REMOVE = 0x1;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// A hidden window owned by the calling thread, whose messages go to
// `procedure`; `context` is kept for the procedure (GetWindowContext).
// WM_CREATE is sent before it returns. Null when procedure is null, or when
// the thread has no queue and none can be made (no file descriptor left).
HWND CreateMessageWindow(WNDPROC procedure, void* context, const char* title = "");
void* GetWindowContext(HWND window);
BOOL IsWindow(HWND window);
// The id of the thread that owns the window (0 for none) and of the caller.
DWORD GetWindowThreadId(HWND window);
DWORD GetCurrentThreadId();

// Sends WM_DESTROY and WM_NCDESTROY to the procedure, then forgets the
// window, its queued messages and its timers. Another thread may destroy a
// window too (a control released there for the last time): it waits until
// the owning thread has left the window's procedure, and the two messages
// are sent on the destroying thread. FALSE for a window that is gone.
BOOL DestroyWindow(HWND window);

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the procedure at once; only the owning thread may send (0 otherwise).
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// From any thread; FALSE when the window is gone.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_QUIT for the calling thread's GetMessageA, after everything posted before it.
void PostQuitMessage(int exitCode);

// The first message for `window` (null: any) with a number in [first, last]
// ([0, 0]: any). Posted messages come first, in order; then a due timer of
// a matching window as WM_TIMER (wParam the timer id). GetMessageA blocks
// until there is one and answers 0 for WM_QUIT, -1 when it cannot wait (the
// thread has no queue, or the wait itself fails); PeekMessageA answers at once.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Calls the procedure of the message's window (on its own thread only).
LRESULT DispatchMessageA(const MSG* message);

// Starts (or restarts) timer `id` of a window of the calling thread, every
// `elapseMs` milliseconds (at least 10). Timer procedures are not supported (must be null).
// Answers the id, or 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* timerProcedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Milliseconds since an arbitrary start, wrapping after 49.7 days.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// The wake-up descriptor of the calling thread's queue (see the top of this
// file); -1 when the thread has no queue and none can be made.
int GetQueueWakeFd();
// Milliseconds until the calling thread's next timer is due: -1 none, 0 now
// (also when a posted message is waiting).
int GetQueueTimeout();
// Dispatches every message and due timer of the calling thread's queue that
// is ready now; answers how many. WM_QUIT stays queued for GetMessageA.
size_t PumpMessages();

// The local wait loop: dispatches the messages of `window` (null: any window)
// numbered [first, last] ([0, 0]: any) as they come, leaving all others
// queued, until `done()` answers true (checked before each wait and after
// each message) or `timeoutMs` has passed (INFINITE: no limit). Answers true
// when done, false on time-out, when WM_QUIT is pending or when it cannot
// wait (as GetMessageA's -1). Blocks in between.
bool RunLocalLoop(HWND window, UINT first, UINT last, DWORD timeoutMs, const std::function<bool()>& done);

// Whether a window whose procedure lives in the module holding `address` is
// alive (a module with live windows or timers cannot be unloaded).
bool ModuleHasLiveWindows(const void* address);
