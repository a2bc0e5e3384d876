#include "platform/control/MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr UINT kMessage = WM_USER + 7;
constexpr UINT kOther = WM_USER + 8;

// What a window's procedure saw, and on which thread.
struct Journal {
    struct Entry {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        DWORD thread;
    };
    std::vector<Entry> entries;
    std::function<void(const Entry&)> reaction;

    size_t Count(UINT message) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.message == message;
        return n;
    }
};

LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* journal = static_cast<Journal*>(GetWindowContext(window));
    Journal::Entry entry{window, message, wParam, lParam, GetCurrentThreadId()};
    journal->entries.push_back(entry);
    if (journal->reaction)
        journal->reaction(entry);
    return 0;
}

bool Readable(int fd, int timeoutMs)
{
    pollfd descriptor{fd, POLLIN, 0};
    return poll(&descriptor, 1, timeoutMs) == 1;
}

TEST(MessageQueueTest, PostsFromManyThreadsAllArriveOnTheOwnerThreadInEachSendersOrder)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    ASSERT_TRUE(window);
    constexpr int kSenders = 8;
    constexpr int kEach = 2000;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([=] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessageA(window, kMessage, static_cast<WPARAM>(s), i));
        });
    bool all = RunLocalLoop(window, kMessage, kMessage, INFINITE,
                            [&] { return journal.Count(kMessage) == kSenders * kEach; });
    for (std::thread& t : senders)
        t.join();
    EXPECT_TRUE(all);
    EXPECT_EQ(PumpMessages(), 0u) << "nothing more than was posted";

    std::map<WPARAM, LPARAM> next;
    for (const Journal::Entry& e : journal.entries) {
        if (e.message != kMessage)
            continue;
        EXPECT_EQ(e.thread, GetCurrentThreadId());
        EXPECT_EQ(e.lParam, next[e.wParam]++) << "sender " << e.wParam;
    }
    for (int s = 0; s < kSenders; ++s)
        EXPECT_EQ(next[static_cast<WPARAM>(s)], kEach);
    DestroyWindow(window);
}

TEST(MessageQueueTest, DestroyedWindowGetsNothingMoreAndLatePostsFail)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    ASSERT_TRUE(PostMessageA(window, kMessage, 1, 0));
    ASSERT_EQ(SetTimer(window, 5, 1, nullptr), 5u);
    // A sender keeps posting while the window goes.
    std::atomic<bool> stop{false};
    std::atomic<int> refusedAfterDestroy{0};
    std::atomic<bool> destroyed{false};
    std::thread sender([&] {
        while (!stop) {
            bool gone = destroyed.load();
            if (!PostMessageA(window, kMessage, 2, 0) && gone)
                ++refusedAfterDestroy;
        }
    });
    RunLocalLoop(window, kMessage, kMessage, INFINITE, [&] { return journal.Count(kMessage) >= 10; });
    EXPECT_TRUE(DestroyWindow(window));
    destroyed = true;
    size_t seen = journal.entries.size();
    while (refusedAfterDestroy < 100)
        std::this_thread::yield();
    stop = true;
    sender.join();

    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, kMessage, 3, 0));
    EXPECT_EQ(SetTimer(window, 5, 1, nullptr), 0u);
    EXPECT_FALSE(DestroyWindow(window));
    // Well past the timer's period: neither its messages nor the timer come.
    RunLocalLoop(nullptr, 0, 0, 30, [] { return false; });
    EXPECT_EQ(journal.entries.size(), seen);
    ASSERT_GE(journal.entries.size(), 2u);
    EXPECT_EQ(journal.entries[journal.entries.size() - 2].message, WM_DESTROY);
    EXPECT_EQ(journal.entries.back().message, WM_NCDESTROY);
}

TEST(MessageQueueTest, PeekFiltersByWindowAndRangeAndLeavesTheRestInOrder)
{
    Journal a, b;
    HWND first = CreateMessageWindow(&Record, &a);
    HWND second = CreateMessageWindow(&Record, &b);
    PostMessageA(first, kMessage, 1, 0);
    PostMessageA(second, kMessage, 2, 0);
    PostMessageA(first, kOther, 3, 0);
    PostMessageA(second, kOther, 4, 0);

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, second, kOther, kOther, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 4u);
    ASSERT_TRUE(PeekMessageA(&message, second, kOther, kOther, PM_REMOVE));
    EXPECT_EQ(message.wParam, 4u);
    EXPECT_FALSE(PeekMessageA(&message, second, kOther, kOther, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, kOther, kOther, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);

    std::vector<WPARAM> order;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        order.push_back(message.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST(MessageQueueTest, TimersArriveThroughTheOwnersWaitUntilKilled)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    ASSERT_EQ(SetTimer(window, 9, 0, nullptr), 9u) << "taken as the 10 ms minimum";
    EXPECT_GE(GetQueueTimeout(), 0);
    EXPECT_LE(GetQueueTimeout(), 10);
    ASSERT_TRUE(RunLocalLoop(window, 0, 0, INFINITE, [&] { return journal.Count(WM_TIMER) >= 3; }));
    for (const Journal::Entry& e : journal.entries)
        if (e.message == WM_TIMER) {
            EXPECT_EQ(e.wParam, 9u);
            EXPECT_EQ(e.thread, GetCurrentThreadId());
        }
    EXPECT_TRUE(KillTimer(window, 9));
    EXPECT_FALSE(KillTimer(window, 9));
    EXPECT_EQ(GetQueueTimeout(), -1);
    size_t ticks = journal.Count(WM_TIMER);
    RunLocalLoop(nullptr, 0, 0, 20, [] { return false; });
    EXPECT_EQ(journal.Count(WM_TIMER), ticks);
    DestroyWindow(window);
}

TEST(MessageQueueTest, LocalLoopHandlesOnlyItsMessagesAndEndsAtItsDeadline)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    PostMessageA(window, kOther, 1, 0);
    // Nothing it waits for comes: it ends at the deadline, the other message untouched.
    EXPECT_FALSE(RunLocalLoop(window, kMessage, kMessage, 10, [] { return false; }));
    EXPECT_EQ(journal.Count(kOther), 0u);
    // What it waits for comes from another thread while the other message waits.
    std::thread sender([=] { PostMessageA(window, kMessage, 2, 0); });
    EXPECT_TRUE(RunLocalLoop(window, kMessage, kMessage, INFINITE, [&] { return journal.Count(kMessage) == 1; }));
    sender.join();
    EXPECT_EQ(journal.Count(kOther), 0u);
    EXPECT_EQ(PumpMessages(), 1u);
    EXPECT_EQ(journal.Count(kOther), 1u);
    DestroyWindow(window);
}

TEST(MessageQueueTest, WakeDescriptorSignalsAPostAndPumpingClearsIt)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    int fd = GetQueueWakeFd();
    ASSERT_GE(fd, 0);
    PumpMessages();
    EXPECT_FALSE(Readable(fd, 0));
    std::thread sender([=] {
        for (int i = 0; i < 3; ++i)
            PostMessageA(window, kMessage, static_cast<WPARAM>(i), 0);
    });
    EXPECT_TRUE(Readable(fd, 10000));
    sender.join();
    EXPECT_EQ(GetQueueTimeout(), 0);
    EXPECT_EQ(PumpMessages(), 3u);
    EXPECT_FALSE(Readable(fd, 0));
    DestroyWindow(window);
}

TEST(MessageQueueTest, OnlyTheOwnerSendsSetsTimersAndDispatches)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    EXPECT_EQ(GetWindowThreadId(window), GetCurrentThreadId());
    std::thread([=] {
        EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 0u);
        EXPECT_FALSE(KillTimer(window, 1));
        EXPECT_EQ(SendMessageA(window, kMessage, 0, 0), 0);
        MSG message{window, kMessage, 0, 0, 0, {0, 0}};
        EXPECT_EQ(DispatchMessageA(&message), 0);
        EXPECT_TRUE(PostMessageA(window, kMessage, 0, 0));
    }).join();
    EXPECT_EQ(journal.Count(kMessage), 0u);
    EXPECT_EQ(PumpMessages(), 1u);
    EXPECT_EQ(journal.Count(kMessage), 1u);
    DestroyWindow(window);
}

// Whether a thread of this process is blocked (sleeping in the kernel), as
// a thread waiting on a condition variable is.
bool ThreadBlocked(DWORD thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name in parentheses.
    size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'S' || line[end + 2] == 'D');
}

// Another thread destroys the window while the owner is inside its
// procedure: the destruction waits for that call to end. The owner stays in
// its call until the destroyer has begun (posts fail) and then either
// finished (what must not happen) or blocked.
TEST(MessageQueueTest, DestroyFromAnotherThreadWaitsForTheOwnersCall)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    std::atomic<DWORD> destroyerThread{0};
    std::atomic<bool> destroyFinished{false};
    bool finishedWhileInside = true;
    std::thread destroyer;
    journal.reaction = [&](const Journal::Entry& e) {
        if (e.message != kMessage)
            return;
        destroyer = std::thread([&] {
            destroyerThread = GetCurrentThreadId();
            DestroyWindow(window);
            destroyFinished = true;
        });
        while (PostMessageA(window, kOther, 0, 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!destroyFinished && !ThreadBlocked(destroyerThread))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finishedWhileInside = destroyFinished.load();
    };
    PostMessageA(window, kMessage, 0, 0);
    PumpMessages();
    destroyer.join();
    EXPECT_FALSE(finishedWhileInside);
    EXPECT_TRUE(destroyFinished);
    EXPECT_EQ(journal.entries.back().message, WM_NCDESTROY);
    EXPECT_EQ(journal.Count(kOther), 0u) << "posts before the destruction went with the window";
}

// The queue's failures in a child process, whose limits are its own; each
// check that fails is printed and makes the exit status 1.
#define CHILD_CHECK(condition)                                                                                     \
    do {                                                                                                            \
        if (!(condition)) {                                                                                         \
            std::fprintf(stderr, "failed: %s\n", #condition);                                                        \
            std::_Exit(1);                                                                                          \
        }                                                                                                           \
    } while (0)

void SetLimit(int resource, rlim_t soft)
{
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    CHILD_CHECK(setrlimit(resource, &limit) == 0);
}

// A thread that cannot make its queue's wake-up descriptor (none left) has
// no queue: no window is made for it, since its posts could never wake it,
// and its waits fail at once instead of blocking for ever. Once a descriptor
// is free again the queue is made.
[[noreturn]] void WithoutADescriptorLeft()
{
    SetLimit(RLIMIT_NOFILE, 64);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    CHILD_CHECK(errno == EMFILE && !taken.empty());
    // The parent never made a queue for this thread, so the child has none either.
    Journal journal;
    CHILD_CHECK(CreateMessageWindow(&Record, &journal) == nullptr);
    CHILD_CHECK(GetQueueWakeFd() == -1);
    MSG message{};
    CHILD_CHECK(GetMessageA(&message, nullptr, 0, 0) == -1);
    CHILD_CHECK(!RunLocalLoop(nullptr, 0, 0, INFINITE, [] { return false; }));
    CHILD_CHECK(!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    close(taken.back());
    HWND window = CreateMessageWindow(&Record, &journal);
    CHILD_CHECK(window != nullptr && GetQueueWakeFd() >= 0);
    CHILD_CHECK(PostMessageA(window, kMessage, 0, 0));
    CHILD_CHECK(GetMessageA(&message, nullptr, 0, 0) == TRUE && message.message == kMessage);
    DestroyWindow(window);
    std::_Exit(0);
}

// A wait whose poll fails (here: a descriptor limit of 0 makes poll refuse
// even one descriptor) fails the call at once, GetMessageA with -1, instead
// of trying again in a busy loop. A busy loop would use up the CPU limit and
// end the child with SIGXCPU; a blocked wait uses none.
[[noreturn]] void WithAFailingWait()
{
    SetLimit(RLIMIT_CPU, 10);
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    CHILD_CHECK(window != nullptr);
    SetLimit(RLIMIT_NOFILE, 0);
    MSG message{};
    CHILD_CHECK(GetMessageA(&message, nullptr, 0, 0) == -1);
    CHILD_CHECK(!RunLocalLoop(window, 0, 0, INFINITE, [] { return false; }));
    // What is queued is still taken without waiting.
    CHILD_CHECK(PostMessageA(window, kMessage, 0, 0));
    CHILD_CHECK(GetMessageA(&message, nullptr, 0, 0) == TRUE && message.message == kMessage);
    std::_Exit(0);
}

TEST(MessageQueueDeathTest, FailuresToMakeTheQueueOrToWaitFailTheCall)
{
    // UndefinedBehaviorSanitizer's type check needs descriptors of its own
    // the first time it meets a type: it meets them all here, on a thread
    // of their own, before the children run out.
    std::thread([] {
        Journal journal;
        HWND window = CreateMessageWindow(&Record, &journal);
        PostMessageA(window, kMessage, 0, 0);
        RunLocalLoop(window, 0, 0, INFINITE, [&] { return journal.Count(kMessage) > 0; });
        DestroyWindow(window);
    }).join();
    EXPECT_EXIT(WithoutADescriptorLeft(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(WithAFailingWait(), testing::ExitedWithCode(0), "");
}

// A module is not unloadable while a window whose procedure it holds lives.
TEST(MessageQueueTest, LiveWindowsAreCountedForTheModuleOfTheirProcedure)
{
    Journal journal;
    EXPECT_FALSE(ModuleHasLiveWindows(reinterpret_cast<const void*>(&Record)));
    HWND window = CreateMessageWindow(&Record, &journal);
    EXPECT_TRUE(ModuleHasLiveWindows(reinterpret_cast<const void*>(&Readable)));
    EXPECT_FALSE(ModuleHasLiveWindows(reinterpret_cast<const void*>(&PostMessageA))) << "the platform's own module";
    DestroyWindow(window);
    EXPECT_FALSE(ModuleHasLiveWindows(reinterpret_cast<const void*>(&Record)));
}

// The windows of a thread that ends go with it.
TEST(MessageQueueTest, WindowsOfAnEndedThreadAreGone)
{
    Journal journal;
    HWND window = nullptr;
    std::thread([&] { window = CreateMessageWindow(&Record, &journal); }).join();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, kMessage, 0, 0));
}

TEST(MessageQueueTest, QuitEndsGetMessageAfterWhatWasPostedBefore)
{
    Journal journal;
    HWND window = CreateMessageWindow(&Record, &journal);
    PostMessageA(window, kMessage, 0, 0);
    PostQuitMessage(4);
    MSG message{};
    EXPECT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, kMessage);
    EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 4u);
    DestroyWindow(window);
}

} // namespace
