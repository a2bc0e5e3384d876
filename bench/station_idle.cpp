// The CPU time of `tsstation scan` while it waits for the next sheet: a job
// continued on a reader (tsreadersim --silent) that takes the READ command
// and sends nothing; the time the station's threads ran over a few seconds
// of waiting, read from /proc. It should be none: the event loop
// sleeps on the platform queue's descriptor.
#include "station/journal/Journal.h"

#include "bench/RunRegistry.h"
#include "platform/com/Activation.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A child with a pipe on its standard input and one from its standard output.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (failed)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~Child()
    {
        CloseInput();
        close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    void CloseInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    // Reads standard output until `text` appears (or 30 s pass).
    void AwaitOutput(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (seen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no \"" + text + "\" in time; output so far: " + seen_);
            pollfd fd{output_, POLLIN, 0};
            if (poll(&fd, 1, 1000) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("the program ended; output: " + seen_);
            seen_.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string seen_;
};

// The time a process's threads have run so far, in seconds: the sum of
// /proc/PID/task/*/schedstat (nanoseconds, finer than the clock ticks of
// /proc/PID/stat).
double CpuSeconds(pid_t pid)
{
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns)
            seconds += static_cast<double>(ns) / 1e9;
    }
    return seconds;
}

void ScanWaitingForASheet(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    station::JobHeader header;
    header.courseId = "BIO101";
    header.quizId = "042";
    header.fixed25 = true;
    header.quiz.id = "042";
    header.quiz.versionCount = 1;
    const std::string journal = bench::RunFolder() + "/idle.db";
    station::Journal::Create(journal, header);

    double cpu = 0, waited = 0;
    for (auto _ : state) {
        Child reader({TSREADERSIM_PATH, "--silent", "--com", "7", "--link", bench::RunFolder() + "/reader"});
        reader.AwaitOutput("READY ");
        Child station({TSSTATION_PATH, "scan", "--journal", journal, "--com", "7", "--timeout", "60"});
        station.AwaitOutput("scanning");
        // The READ command goes out and finds no answer (the control waits 600 ms
        // for one); from then on the station only waits in its event loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double before = CpuSeconds(station.Pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        cpu += CpuSeconds(station.Pid()) - before;
        waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.counters["cpu_share_%"] = 100 * cpu / waited;
    std::printf("tsstation scan waiting %.1f s for a sheet used %.3f ms of CPU (%.4f%%)\n", waited, 1000 * cpu,
                100 * cpu / waited);
}
BENCHMARK(ScanWaitingForASheet)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The modules in the run's own registry; the programs it starts inherit it.
    if (!bench::RegisterForRun({TS_SCANNER_MODULE, TS_DEXTINE_MODULE}))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
