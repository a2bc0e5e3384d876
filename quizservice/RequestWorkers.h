// The threads that serve requests once they have arrived: a fixed number,
// taking jobs in the order posted. The HTTP server's own threads only move
// bytes; the work of a request (parsing, the password hash, the database)
// runs here. So a quick request never waits behind a slow one that happens
// to share its connection thread while a worker is free, and no more
// requests run at once than the machine can take.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tsquiz {

class RequestWorkers {
public:
    explicit RequestWorkers(unsigned count);
    // Stops as Stop does.
    ~RequestWorkers();
    RequestWorkers(const RequestWorkers&) = delete;
    RequestWorkers& operator=(const RequestWorkers&) = delete;

    // Queues the job, which must not throw. False once Stop has begun: the
    // job was not queued, and the caller runs it itself.
    bool Post(std::function<void()> job);
    // Runs every job already posted, then ends the threads.
    void Stop();

    // The default number of workers: enough to keep every core busy while
    // some requests wait for the database.
    static unsigned DefaultCount();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace tsquiz
