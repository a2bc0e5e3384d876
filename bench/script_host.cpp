// Scripts as tshost runs them, timed as whole processes (start-up included):
// an arithmetic loop next to the same loop in python3, method calls on a
// script class next to method calls on a python3 class, and a loop of
// late-bound property reads of the mark grid.
#include "bench/RunRegistry.h"
#include "platform/com/Activation.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string WriteFile(const std::string& name, const std::string& text)
{
    std::string path = bench::RunFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs a program with its output thrown away; the seconds it took.
double RunTimed(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("running " + args[0] + " failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times a script and a python3 program one after the other in each round.
void CompareWithPython(benchmark::State& state, const std::string& vbs, const std::string& py)
{
    double tshost = 0, python = 0;
    for (auto _ : state) {
        double t = RunTimed({TSHOST_PATH, "run", vbs});
        tshost += t;
        python += RunTimed({PYTHON3_PATH, py});
        state.SetIterationTime(t);
    }
    double rounds = static_cast<double>(state.iterations());
    state.counters["tshost_ms"] = 1000 * tshost / rounds;
    state.counters["python3_ms"] = 1000 * python / rounds;
    state.counters["tshost/python3"] = tshost / python;
}

// The same loop in both languages.
void ArithmeticLoopTshostAndPython(benchmark::State& state)
{
    std::string vbs = WriteFile("loop.vbs", "For i = 1 To 1000000: s = s + i Mod 7: Next\nWScript.Echo s\n");
    std::string py = WriteFile("loop.py", "s = 0\nfor i in range(1, 1000001):\n    s = s + i % 7\nprint(s)\n");
    CompareWithPython(state, vbs, py);
}
BENCHMARK(ArithmeticLoopTshostAndPython)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 300,000 calls of a method that reads and writes a member of its instance.
void ClassMethodCallsTshostAndPython(benchmark::State& state)
{
    std::string vbs = WriteFile("method.vbs", "Class Counter\n"
                                              "  Private total\n"
                                              "  Public Function Add(n)\n"
                                              "    total = total + n\n"
                                              "    Add = total\n"
                                              "  End Function\n"
                                              "End Class\n"
                                              "Set c = New Counter\n"
                                              "For i = 1 To 300000: s = c.Add(i Mod 7): Next\n"
                                              "WScript.Echo s\n");
    std::string py = WriteFile("method.py", "class Counter:\n"
                                            "    def __init__(self):\n"
                                            "        self.total = 0\n"
                                            "    def add(self, n):\n"
                                            "        self.total = self.total + n\n"
                                            "        return self.total\n"
                                            "c = Counter()\n"
                                            "for i in range(1, 300001):\n"
                                            "    s = c.add(i % 7)\n"
                                            "print(s)\n");
    CompareWithPython(state, vbs, py);
}
BENCHMARK(ClassMethodCallsTshostAndPython)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 100,000 reads of the mark grid's Value(row, column), each through
// GetIDsOfNames and Invoke.
void MarkGridReadsFromScript(benchmark::State& state)
{
    std::string vbs = WriteFile("grid.vbs", "Set g = CreateObject(\"TsScannerLib.TsScannerData\")\n"
                                            "g.InitFromScannerData \"@AB@\", 12\n"
                                            "For i = 1 To 100000: v = g.Value(1, 2): Next\n"
                                            "WScript.Echo v\n");
    for (auto _ : state)
        state.SetIterationTime(RunTimed({TSHOST_PATH, "run", vbs}));
    state.counters["reads/s"] =
        benchmark::Counter(100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MarkGridReadsFromScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The modules in the run's own registry; the programs it starts inherit it.
    if (!bench::RegisterForRun({TS_SCANNER_MODULE}))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
