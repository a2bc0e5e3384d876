// The reader link against the simulator on a pseudo-terminal: latency from
// the end-of-record byte on the line to the DataReady handler, CPU while the
// port is open and idle and after the line hung up, and a batch of 200
// sheets at 9600 baud.
#include "omrcontrol/ReaderLink.h"
#include "omrcontrol/StandaloneReaderHost.h"
#include "platform/ports/PortNames.h"
#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public StandaloneReaderHost {
public:
    std::vector<Clock::time_point> dataReady;
    int endOfBatch = 0;

    void DataReady() override { dataReady.push_back(Clock::now()); }
    void EndOfBatch() override { ++endOfBatch; }
    void Upload(int16_t) override {}
    void Timeout() override {}
    void QSTSReady() override {}
    void ScanError() override {}
};

// A simulator mapped as COM9 in a registry of the benchmark's own, and an open link.
struct Station {
    explicit Station(SimulatorOptions options)
    {
        dir = std::filesystem::temp_directory_path() / ("reader-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        setenv("TESSALY_REGISTRY", (dir / "registry.reg").c_str(), 1);
        options.link = (dir / "reader").string();
        simulator = std::make_unique<ReaderSimulator>(options);
        Registry::Update([&](Registry::Edit& edit) { edit.SetString(PortNames::kPortsKey, "COM9", options.link); });
        properties.comPort = 9;
        properties.omrType = kReaderPellora;
        link = std::make_unique<ReaderLink>(properties, host);
        host.link = link.get();
        open = link->OpenPort();
    }
    ~Station()
    {
        link.reset();
        simulator.reset();
        std::filesystem::remove_all(dir);
    }
    void Pump(DWORD ms, const std::function<bool()>& done = [] { return false; })
    {
        RunLocalLoop(nullptr, 0, 0, ms, done);
    }

    std::filesystem::path dir;
    std::unique_ptr<ReaderSimulator> simulator;
    ReaderProperties properties;
    BenchHost host;
    std::unique_ptr<ReaderLink> link;
    bool open = false;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Threads of the process now (the control's, the watcher, the simulator's
// and the benchmark's own sender).
double ThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return static_cast<double>(count);
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

void BM_EndOfRecordToDataReady(benchmark::State& state)
{
    Station station({.silent = true});
    if (!station.open) {
        state.SkipWithError("the port did not open");
        return;
    }
    const int records = static_cast<int>(state.range(0));
    std::vector<Clock::time_point> sent(static_cast<size_t>(records));
    for (auto _ : state) {
        station.host.dataReady.clear();
        std::thread reader([&] {
            for (int i = 0; i < records; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sent[static_cast<size_t>(i)] = Clock::now();
                station.simulator->Inject(ReaderSimulator::GeneratedSheet(i + 1, false) + "\r");
            }
        });
        station.Pump(60000, [&] { return station.host.dataReady.size() >= static_cast<size_t>(records); });
        state.counters["threads"] = ThreadCount();
        reader.join();
    }
    std::vector<double> latencies;
    for (size_t i = 0; i < station.host.dataReady.size(); ++i)
        latencies.push_back(std::chrono::duration<double, std::milli>(station.host.dataReady[i] - sent[i]).count());
    if (latencies.size() != static_cast<size_t>(records)) {
        state.SkipWithError("records were lost");
        return;
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_EndOfRecordToDataReady)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first half of that path alone: from the end-of-record byte written to
// the line to the watcher's notification (the pseudo-terminal's hand-over in
// the kernel and the watcher's wake-up). What BM_EndOfRecordToDataReady adds
// to it is the control's thread: the posted message, its wake-up, the read
// of the record and the handler.
void BM_EndOfRecordToWatcher(benchmark::State& state)
{
    ReaderSimulator simulator({.silent = true});
    const int records = static_cast<int>(state.range(0));
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Clock::time_point> notified;
    CCommPort port({}, [&] {
        std::lock_guard lock(mutex);
        notified.push_back(Clock::now());
        arrived.notify_all();
    });
    // Room for every record: nobody reads them here.
    if (!port.OpenDevice(simulator.DevicePath(), "9600,n,8,1", records * 100) || !port.StartWatcher()) {
        state.SkipWithError("the port did not open");
        return;
    }
    std::vector<Clock::time_point> sent(static_cast<size_t>(records));
    for (auto _ : state) {
        for (int i = 0; i < records; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sent[static_cast<size_t>(i)] = Clock::now();
            simulator.Inject(ReaderSimulator::GeneratedSheet(i + 1, false) + "\r");
        }
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(30), [&] { return notified.size() >= sent.size(); });
    }
    port.Close();
    std::vector<double> latencies;
    for (size_t i = 0; i < notified.size() && i < sent.size(); ++i)
        latencies.push_back(std::chrono::duration<double, std::milli>(notified[i] - sent[i]).count());
    if (latencies.size() != static_cast<size_t>(records)) {
        state.SkipWithError("records were lost");
        return;
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_EndOfRecordToWatcher)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU of the whole process (the control's thread and the watcher) over an
// idle stretch, as a share of one core; Arg 1: after the line hung up.
void BM_IdleCpu(benchmark::State& state)
{
    Station station({.silent = true});
    if (!station.open) {
        state.SkipWithError("the port did not open");
        return;
    }
    if (state.range(0)) {
        station.simulator->Unplug();
        station.Pump(200);
    }
    double share = 0;
    for (auto _ : state) {
        double cpu = CpuSeconds();
        auto start = Clock::now();
        station.Pump(3000);
        share = (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["cpu_percent_of_core"] = share * 100;
    state.counters["threads"] = ThreadCount();
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 sheets of 86 bytes paced at 9600 baud: the batch must take no longer
// than the line does, and arrive whole.
void BM_BatchAt9600Baud(benchmark::State& state)
{
    Station station({.baud = 9600, .generated = 200});
    if (!station.open) {
        state.SkipWithError("the port did not open");
        return;
    }
    double lineSeconds = 200.0 * 87 * 10 / 9600;
    for (auto _ : state) {
        station.host.dataReady.clear();
        auto start = Clock::now();
        station.link->SendCommand("READ");
        station.Pump(120000, [&] { return station.host.endOfBatch > 0; });
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["line_seconds"] = lineSeconds;
    state.counters["sheets"] = static_cast<double>(station.host.dataReady.size());
    if (station.host.dataReady.size() != 200)
        state.SkipWithError("sheets were lost");
}
BENCHMARK(BM_BatchAt9600Baud)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
