// The control platform's message queue: how long a message posted on another
// thread takes to reach its window procedure while the owner blocks in its
// wait (median and 99th percentile), and what a thread costs while it waits
// with a control placed and its timer running (CPU time over the wait).
#include "bench/RunRegistry.h"
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/control/ClientSite.h"
#include "platform/control/MessageQueue.h"
#include "typelib/TsTestControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

struct LatencyProbe {
    std::vector<double> samplesUs;
    bool arrived = false;
};

LRESULT Measure(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_USER) {
        auto* probe = static_cast<LatencyProbe*>(GetWindowContext(window));
        probe->samplesUs.push_back(static_cast<double>(Now() - lParam) / 1000.0);
        probe->arrived = true;
    }
    return 0;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

// One post per iteration from a sender thread that first lets the owner
// settle into its blocking wait, so each sample includes the wake-up.
void BM_PostToHandlerLatency(benchmark::State& state)
{
    LatencyProbe probe;
    HWND window = CreateMessageWindow(&Measure, &probe);
    std::mutex mutex;
    std::condition_variable go;
    int requested = 0;
    bool stop = false;
    std::thread sender([&] {
        int served = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                go.wait(lock, [&] { return stop || requested > served; });
                if (stop)
                    return;
                ++served;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            PostMessageA(window, WM_USER, 0, static_cast<LPARAM>(Now()));
        }
    });
    for (auto _ : state) {
        probe.arrived = false;
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        go.notify_one();
        RunLocalLoop(window, WM_USER, WM_USER, INFINITE, [&] { return probe.arrived; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    go.notify_one();
    sender.join();
    DestroyWindow(window);
    state.counters["median_us"] = Percentile(probe.samplesUs, 0.5);
    state.counters["p99_us"] = Percentile(probe.samplesUs, 0.99);
    state.counters["max_us"] = Percentile(probe.samplesUs, 1.0);
}
BENCHMARK(BM_PostToHandlerLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The test control placed in a site, its message window made (a 1-second
// timer keeps it busy now and then), then the thread waits as WScript.Sleep
// does for `range(0)` milliseconds.
void BM_IdleWaitWithControlPlaced(benchmark::State& state)
{
    if (!bench::RegisterForRun({TS_TEST_CONTROL_MODULE})) {
        state.SkipWithError("cannot register the test control");
        return;
    }
    ComPtr<IDispatch> control;
    CoCreateInstance(CLSID_TestControl, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, control.OutVoid());
    ComPtr<ClientSite> site = ClientSite::Create(true, u"Reader", nullptr);
    site->Place(control.Get());
    DISPID id = 13; // StartTimer
    VARIANT period;
    period.vt = VT_I4;
    period.lVal = 1000;
    DISPPARAMS params{&period, nullptr, 1, 0};
    control->Invoke(id, GUID_NULL, LOCALE_EN_US, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    double cpuMs = 0;
    for (auto _ : state) {
        double before = ThreadCpuMs();
        RunLocalLoop(nullptr, 0, 0, static_cast<DWORD>(state.range(0)), [] { return false; });
        cpuMs += ThreadCpuMs() - before;
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    ClientSite::Remove(control.Get());
    control.Reset();
}
BENCHMARK(BM_IdleWaitWithControlPlaced)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU time (user + system) of one `tshost run` with the test control placed,
// running `script`.
double TshostCpuMs(const std::string& script)
{
    pid_t child = fork();
    if (child == 0) {
        execl(TSHOST_PATH, TSHOST_PATH, "run", "--control", "Reader=TsTestControl.TestControl", script.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The whole host: `WScript.Sleep 10000` with a control placed, less the same
// script sleeping 0 ms (start-up, loading, placing).
void BM_TshostSleepWithControlPlaced(benchmark::State& state)
{
    if (!bench::RegisterForRun({TS_TEST_CONTROL_MODULE})) {
        state.SkipWithError("cannot register the test control");
        return;
    }
    const std::string& dir = bench::RunFolder();
    std::ofstream(dir + "/wait.vbs") << "Reader.StartTimer 1000\nWScript.Sleep " << state.range(0) << "\n";
    std::ofstream(dir + "/none.vbs") << "Reader.StartTimer 1000\nWScript.Sleep 0\n";
    double waitMs = 0, baseMs = 0;
    for (auto _ : state) {
        waitMs = TshostCpuMs(dir + "/wait.vbs");
        baseMs = TshostCpuMs(dir + "/none.vbs");
    }
    if (waitMs < 0 || baseMs < 0)
        state.SkipWithError("tshost failed");
    state.counters["cpu_ms_total"] = waitMs;
    state.counters["cpu_ms_over_wait"] = waitMs - baseMs;
}
BENCHMARK(BM_TshostSleepWithControlPlaced)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
