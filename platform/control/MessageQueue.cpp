#include "platform/control/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kMinimumTimerMs = 10;

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapseMs;
    Clock::time_point due;
};

// One thread's queue. Posted messages and timers are guarded by `mutex`;
// `signalled` says that the eventfd holds a count nobody has read yet, so
// that a burst of posts costs one write and one read.
struct ThreadQueue {
    explicit ThreadQueue(int descriptor) : wakeFd(descriptor) {}
    ~ThreadQueue() { close(wakeFd); }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // Caller holds `mutex`.
    void Signal()
    {
        if (signalled)
            return;
        signalled = true;
        uint64_t one = 1;
        ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written; // a full counter is still readable, which is all we need
    }
    // Caller holds `mutex`: whatever is queued now will be looked at.
    void ClearSignal()
    {
        if (!signalled)
            return;
        signalled = false;
        uint64_t count = 0;
        ssize_t got = read(wakeFd, &count, sizeof count);
        (void)got;
    }

    const int wakeFd;
    const DWORD ownerId = GetCurrentThreadId();
    std::mutex mutex;
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool signalled = false;
};

struct WindowEntry {
    std::shared_ptr<ThreadQueue> queue;
    WNDPROC procedure;
    void* context;
    std::string title;
    const void* moduleBase;
    // Calls of the procedure in progress on the owning thread, so that a
    // destroying thread can wait for them.
    std::mutex callMutex;
    std::condition_variable callsDone;
    int calls = 0;
    // Set (under the table's lock) when DestroyWindow begins: no more posts,
    // timers or dispatches; only WM_DESTROY and WM_NCDESTROY still arrive.
    bool destroying = false;
};

// Every live window of the process. Lock order: the table, then a queue.
struct WindowTable {
    std::shared_mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<WindowEntry>> windows;
    uintptr_t nextHandle = 0x10000;
};

WindowTable& Table()
{
    static WindowTable table;
    return table;
}

uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

std::shared_ptr<WindowEntry> FindWindow(HWND window)
{
    WindowTable& table = Table();
    std::shared_lock guard(table.mutex);
    auto it = table.windows.find(Key(window));
    return it == table.windows.end() ? nullptr : it->second;
}

void DropWindowFromQueue(ThreadQueue& queue, HWND window)
{
    std::lock_guard guard(queue.mutex);
    std::erase_if(queue.posted, [&](const MSG& m) { return m.hwnd == window; });
    std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
}

// The calling thread's queue, made on first use; when the thread ends, its
// remaining windows go with it (no messages are sent to them any more).
// Without a wake-up descriptor (the process has none left) there is no
// queue: Get answers null, and the next call tries again.
class QueueHolder {
public:
    ~QueueHolder()
    {
        if (!queue_)
            return;
        WindowTable& table = Table();
        std::unique_lock guard(table.mutex);
        std::erase_if(table.windows, [&](const auto& item) { return item.second->queue == queue_; });
    }
    ThreadQueue* Get() { return Shared().get(); }
    const std::shared_ptr<ThreadQueue>& Shared()
    {
        if (!queue_) {
            int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (descriptor >= 0)
                queue_ = std::make_shared<ThreadQueue>(descriptor);
        }
        return queue_;
    }

private:
    std::shared_ptr<ThreadQueue> queue_;
};

thread_local QueueHolder t_queue;

bool Matches(HWND filter, UINT first, UINT last, HWND window, UINT message)
{
    if (filter && filter != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return message >= first && message <= last;
}

// Takes (or, without `remove`, copies) the first matching message or due
// timer. Caller holds queue.mutex.
bool TakeReady(ThreadQueue& queue, MSG* out, HWND window, UINT first, UINT last, bool remove)
{
    auto it = std::find_if(queue.posted.begin(), queue.posted.end(),
                           [&](const MSG& m) { return Matches(window, first, last, m.hwnd, m.message); });
    if (it != queue.posted.end()) {
        *out = *it;
        if (remove)
            queue.posted.erase(it);
        return true;
    }
    if (!queue.timers.empty() && Matches(nullptr, first, last, nullptr, WM_TIMER)) {
        Clock::time_point now = Clock::now();
        Timer* earliest = nullptr;
        for (Timer& t : queue.timers)
            if (t.due <= now && (!window || t.window == window) && (!earliest || t.due < earliest->due))
                earliest = &t;
        if (earliest) {
            *out = MSG{earliest->window, WM_TIMER, earliest->id, 0, GetTickCount(), {0, 0}};
            if (remove)
                earliest->due = now + std::chrono::milliseconds(earliest->elapseMs);
            return true;
        }
    }
    return false;
}

// The next moment a matching timer becomes due, or `limit`. Caller holds queue.mutex.
Clock::time_point NextTimer(const ThreadQueue& queue, HWND window, UINT first, UINT last, Clock::time_point limit)
{
    if (!Matches(nullptr, first, last, nullptr, WM_TIMER))
        return limit;
    for (const Timer& t : queue.timers)
        if ((!window || t.window == window) && t.due < limit)
            limit = t.due;
    return limit;
}

// Blocks until something is posted, `until` comes or a matching timer is
// due; false when the wait itself fails (it cannot be retried usefully).
bool WaitForWake(ThreadQueue& queue, Clock::time_point until)
{
    Clock::time_point now = Clock::now();
    if (until <= now)
        return true;
    int timeout = -1;
    if (until != Clock::time_point::max()) {
        // Rounded up, so that the wait never ends just before the moment.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        timeout = static_cast<int>(std::min<int64_t>(ms, 24 * 3600 * 1000));
    }
    pollfd descriptor{queue.wakeFd, POLLIN, 0};
    // Woken, timed out or interrupted by a signal: the caller looks again
    // and waits for what is left. Any other failure would recur at once.
    return poll(&descriptor, 1, timeout) >= 0 || errno == EINTR;
}

enum class Wait { Taken, Quit, TimedOut, Failed };

// Waits for a matching message up to `until`, taking it.
Wait WaitAndTake(MSG* out, HWND window, UINT first, UINT last, Clock::time_point until)
{
    ThreadQueue* queue = t_queue.Get();
    if (!queue)
        return Wait::Failed;
    for (;;) {
        Clock::time_point wakeAt;
        {
            std::lock_guard guard(queue->mutex);
            queue->ClearSignal();
            if (TakeReady(*queue, out, window, first, last, true))
                return Wait::Taken;
            if (queue->quit)
                return Wait::Quit;
            if (Clock::now() >= until)
                return Wait::TimedOut;
            wakeAt = NextTimer(*queue, window, first, last, until);
        }
        if (!WaitForWake(*queue, wakeAt))
            return Wait::Failed;
    }
}

Clock::time_point DeadlineAfter(DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

class CallGuard {
public:
    explicit CallGuard(WindowEntry& entry) : entry_(entry)
    {
        std::lock_guard guard(entry_.callMutex);
        ++entry_.calls;
    }
    ~CallGuard()
    {
        std::lock_guard guard(entry_.callMutex);
        if (--entry_.calls == 0)
            entry_.callsDone.notify_all();
    }

private:
    WindowEntry& entry_;
};

LRESULT CallProcedure(HWND window, const std::shared_ptr<WindowEntry>& entry, UINT message, WPARAM wParam,
                      LPARAM lParam)
{
    CallGuard guard(*entry);
    return entry->procedure(window, message, wParam, lParam);
}

// Calls the procedure of a live window of the calling thread. The call is
// counted while the table is still locked, so that a destroying thread that
// erased the window afterwards waits for it.
LRESULT CallOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<WindowEntry> entry;
    std::optional<CallGuard> guard;
    {
        WindowTable& table = Table();
        std::shared_lock tableGuard(table.mutex);
        auto it = table.windows.find(Key(window));
        if (it == table.windows.end() || it->second->destroying || it->second->queue->ownerId != GetCurrentThreadId())
            return 0;
        entry = it->second;
        guard.emplace(*entry);
    }
    return entry->procedure(window, message, wParam, lParam);
}

} // namespace

DWORD GetCurrentThreadId()
{
    thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

HWND CreateMessageWindow(WNDPROC procedure, void* context, const char* title)
{
    if (!procedure)
        return nullptr;
    std::shared_ptr<ThreadQueue> queue = t_queue.Shared();
    if (!queue)
        return nullptr; // a window whose posts could never wake its thread
    auto entry = std::make_shared<WindowEntry>();
    entry->queue = std::move(queue);
    entry->procedure = procedure;
    entry->context = context;
    entry->title = title ? title : "";
    Dl_info info{};
    entry->moduleBase = dladdr(reinterpret_cast<const void*>(procedure), &info) ? info.dli_fbase : nullptr;
    HWND window;
    {
        WindowTable& table = Table();
        std::unique_lock guard(table.mutex);
        window = reinterpret_cast<HWND>(table.nextHandle);
        table.nextHandle += 4;
        table.windows.emplace(Key(window), entry);
    }
    CallProcedure(window, entry, WM_CREATE, 0, 0);
    return window;
}

void* GetWindowContext(HWND window)
{
    auto entry = FindWindow(window);
    return entry ? entry->context : nullptr;
}

BOOL IsWindow(HWND window) { return FindWindow(window) != nullptr; }

DWORD GetWindowThreadId(HWND window)
{
    auto entry = FindWindow(window);
    return entry ? entry->queue->ownerId : 0;
}

BOOL DestroyWindow(HWND window)
{
    std::shared_ptr<WindowEntry> entry;
    WindowTable& table = Table();
    {
        std::unique_lock guard(table.mutex);
        auto it = table.windows.find(Key(window));
        if (it == table.windows.end() || it->second->destroying)
            return FALSE;
        entry = it->second;
        entry->destroying = true;
    }
    // From here no post reaches the window and no new dispatch to it starts.
    DropWindowFromQueue(*entry->queue, window);
    if (entry->queue->ownerId != GetCurrentThreadId()) {
        std::unique_lock guard(entry->callMutex);
        entry->callsDone.wait(guard, [&] { return entry->calls == 0; });
    }
    CallProcedure(window, entry, WM_DESTROY, 0, 0);
    CallProcedure(window, entry, WM_NCDESTROY, 0, 0);
    {
        std::unique_lock guard(table.mutex);
        table.windows.erase(Key(window));
    }
    DropWindowFromQueue(*entry->queue, window);
    return TRUE;
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_ERASEBKGND ? 1 : 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallOwnWindow(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowTable& table = Table();
    std::shared_lock guard(table.mutex);
    auto it = table.windows.find(Key(window));
    if (it == table.windows.end() || it->second->destroying)
        return FALSE;
    ThreadQueue& queue = *it->second->queue;
    std::lock_guard queueGuard(queue.mutex);
    queue.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}});
    queue.Signal();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue* queue = t_queue.Get();
    if (!queue)
        return;
    std::lock_guard guard(queue->mutex);
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->Signal();
}

BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    if (!message)
        return -1;
    switch (WaitAndTake(message, window, first, last, Clock::time_point::max())) {
    case Wait::Taken:
        return TRUE;
    case Wait::Quit:
        break;
    case Wait::TimedOut: // no deadline: cannot happen
    case Wait::Failed:
        return -1;
    }
    ThreadQueue& queue = *t_queue.Get();
    std::lock_guard guard(queue.mutex);
    *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, GetTickCount(), {0, 0}};
    queue.quit = false;
    return FALSE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!message)
        return FALSE;
    ThreadQueue* queue = t_queue.Get();
    if (!queue)
        return FALSE;
    std::lock_guard guard(queue->mutex);
    queue->ClearSignal();
    return TakeReady(*queue, message, window, first, last, (remove & PM_REMOVE) != 0);
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    return CallOwnWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* timerProcedure)
{
    if (timerProcedure || !window)
        return 0;
    WindowTable& table = Table();
    std::shared_lock guard(table.mutex);
    auto it = table.windows.find(Key(window));
    if (it == table.windows.end() || it->second->destroying || it->second->queue->ownerId != GetCurrentThreadId())
        return 0;
    ThreadQueue& queue = *it->second->queue;
    std::lock_guard queueGuard(queue.mutex);
    // As on the platform, a shorter period is taken as the minimum, so a
    // zero period cannot turn the owner's wait into a busy loop.
    elapseMs = std::max<UINT>(elapseMs, kMinimumTimerMs);
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapseMs);
    auto timer = std::find_if(queue.timers.begin(), queue.timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; });
    if (timer != queue.timers.end())
        *timer = Timer{window, id, elapseMs, due};
    else
        queue.timers.push_back(Timer{window, id, elapseMs, due});
    // A waiting owner recomputes its time-out.
    queue.Signal();
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    auto entry = FindWindow(window);
    if (!entry || entry->queue->ownerId != GetCurrentThreadId())
        return FALSE;
    ThreadQueue& queue = *entry->queue;
    std::lock_guard guard(queue.mutex);
    return std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window && t.id == id; }) ? TRUE
                                                                                                         : FALSE;
}

DWORD GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int GetQueueWakeFd()
{
    ThreadQueue* queue = t_queue.Get();
    return queue ? queue->wakeFd : -1;
}

int GetQueueTimeout()
{
    ThreadQueue* queue = t_queue.Get();
    if (!queue)
        return -1;
    std::lock_guard guard(queue->mutex);
    if (!queue->posted.empty() || queue->quit)
        return 0;
    Clock::time_point next = NextTimer(*queue, nullptr, 0, 0, Clock::time_point::max());
    if (next == Clock::time_point::max())
        return -1;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(ms, 0, 24 * 3600 * 1000));
}

size_t PumpMessages()
{
    size_t count = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

bool RunLocalLoop(HWND window, UINT first, UINT last, DWORD timeoutMs, const std::function<bool()>& done)
{
    Clock::time_point until = DeadlineAfter(timeoutMs);
    for (;;) {
        if (done && done())
            return true;
        MSG message;
        if (WaitAndTake(&message, window, first, last, until) != Wait::Taken)
            return false;
        DispatchMessageA(&message);
    }
}

bool ModuleHasLiveWindows(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fbase)
        return false;
    WindowTable& table = Table();
    std::shared_lock guard(table.mutex);
    return std::any_of(table.windows.begin(), table.windows.end(),
                       [&](const auto& item) { return item.second->moduleBase == info.dli_fbase; });
}
