// The request workers: jobs in the order posted, and a stop that runs what
// was posted before it and refuses what comes after.
#include "quizservice/RequestWorkers.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(RequestWorkersTest, OneWorkerRunsJobsInOrderAndAStopRunsEveryPostedJobFirst)
{
    std::vector<int> ran;
    std::mutex mutex;
    std::latch release(1);
    tsquiz::RequestWorkers workers(1);
    // The first job holds the worker, so the others are all queued when Stop begins.
    ASSERT_TRUE(workers.Post([&] { release.wait(); }));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(workers.Post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(i);
        }));
    std::thread stopper([&] { workers.Stop(); });
    release.count_down();
    stopper.join();
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[i], i);
    EXPECT_FALSE(workers.Post([] {}));
}

} // namespace
