/*
 * A fixed pool of threads shares one job queue under one mutex: Post appends and wakes a thread,
 * each thread takes jobs in posted order, and Stop lets them empty the queue before joining them.
 */
#include "quizservice/RequestWorkers.h"

#include <algorithm>

namespace tsquiz {

RequestWorkers::RequestWorkers(unsigned count)
{
    // A count of zero still starts one thread, so posted jobs run.
    count = std::max(count, 1u);
    threads_.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { Run(); });
    } catch (...) {
        // The destructor never runs when the constructor throws, so threads already started are
        // stopped and joined here.
        Stop();
        throw;
    }
}

RequestWorkers::~RequestWorkers() { Stop(); }

unsigned RequestWorkers::DefaultCount() { return std::clamp(std::thread::hardware_concurrency() * 2, 2u, 64u); }

bool RequestWorkers::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void RequestWorkers::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void RequestWorkers::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;  // stopping, and every posted job has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job runs unlocked, so others can post and take jobs meanwhile.
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace tsquiz
