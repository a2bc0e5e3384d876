// Keeps the worker threads of calls that gave up on their send (time-out,
// failed status, ...) until those threads have ended, and the module the
// workers run in loaded while any of them runs.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace InetStuff {

class SendJob;

// Every worker thread holds a lock on its module from its start to its last
// step, so DllCanUnloadNow answers S_FALSE while one runs. A program that is
// not a module (a test, a tool) has no module state and nothing to hold.
void HoldModuleForWorker() noexcept;
void ReleaseModuleForWorker() noexcept;

// An abandoned worker is told to stop (SendJob::Abandon) and handed here; it
// ends within one poll turn, also in the middle of a name lookup, which is
// left to finish on its own. Its thread is joined by the next call that
// reaps, or at the latest when this registry is destroyed at exit (the
// module lock keeps the module from being unloaded before), which abandons
// and joins every worker still held.
class AbandonedWorkers {
public:
    static AbandonedWorkers& Instance();

    void Adopt(std::thread worker, std::shared_ptr<SendJob> job);
    // Joins the adopted workers whose transfer has ended.
    void ReapEnded();
    // Workers adopted and not yet joined.
    std::size_t Count() const;

    ~AbandonedWorkers();

private:
    AbandonedWorkers() = default;

    struct Worker {
        std::thread thread;
        std::shared_ptr<SendJob> job;
    };
    mutable std::mutex mutex_;
    std::list<Worker> workers_;
};

} // namespace InetStuff
