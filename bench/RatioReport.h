// Benchmarks measured side by side: after the usual table, one line per pair
// says how many times as long the first takes as the second (CPU time per
// iteration, the median when the runs are repeated), so that one run shows
// the ratio a speed goal is about.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bench {

struct Ratio {
    std::string slower;
    std::string faster;
    double goal; // at most this many times as long
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, as the library's own reporter does.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                times_[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[name] = medians_[name] = run.GetAdjustedCPUTime();
        }
    }

    void Print(const std::vector<Ratio>& ratios) const
    {
        for (const Ratio& ratio : ratios) {
            auto slower = times_.find(ratio.slower), faster = times_.find(ratio.faster);
            if (slower == times_.end() || faster == times_.end() || faster->second <= 0)
                continue; // one of them was filtered out
            const double times = slower->second / faster->second;
            std::printf("%s / %s: %.1fx (goal: at most %.0fx)%s\n", ratio.slower.c_str(), ratio.faster.c_str(), times,
                        ratio.goal, times <= ratio.goal ? "" : "  ABOVE THE GOAL");
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

// Runs the benchmarks the command line selects, then prints the ratios.
inline void RunWithRatios(const std::vector<Ratio>& ratios)
{
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    reporter.Print(ratios);
}

} // namespace bench
