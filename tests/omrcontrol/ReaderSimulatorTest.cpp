// The simulator itself, as far as the reader tests lean on it: bytes a test
// injects from its own thread while the simulator's thread takes the line
// down and brings it back go to the line as it is at that moment, never to
// a descriptor closed (or reused) meanwhile (ThreadSanitizer checks the
// rest), and a writer stuck on a full line lets go when it is unplugged.
#include "omrcontrol/simulator/ReaderSimulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ReaderSimulatorTest, InjectingWhileTheLineIsUnpluggedAndReplugged)
{
    ReaderSimulator simulator({.silent = true});
    std::atomic<bool> done{false};
    std::thread injector([&] {
        while (!done)
            simulator.Inject("SHEET\r");
    });
    for (int i = 0; i < 50; ++i) {
        simulator.Unplug();
        EXPECT_FALSE(simulator.Plugged());
        simulator.Replug();
        EXPECT_TRUE(simulator.Plugged());
    }
    done = true;
    // Nobody reads the line: the injector may be waiting for room on it.
    simulator.Unplug();
    injector.join();
}

} // namespace
