// tsquizd under load: 1, 4 and 16 clients at once, each repeating what a
// station does for one class (load the course, load the quiz, save the
// results of 30 students with 25 answers each), against SQLite (one
// process) and PostgreSQL (a private cluster; one and two processes, the
// clients spread over them). Reported: requests per second and the p50 and
// p99 latency of a request.
//
// Goal on 2 cores: 4 clients give at least 1.6x the throughput of 1 client
// on either store, and p99 at 16 clients stays under 10x p50.
#include "quizservice/OpenStore.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/QuizRequests.h"
#include "tests/support/TsquizdProcess.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxClients = 16;
constexpr int kStudentsPerClient = 30;
constexpr int kAnswers = 25;
// Each run measures at least this many requests, so that p99 rests on a
// dozen or more of them; one untimed cycle per client goes first (the first
// login of each client runs the slow password hash).
constexpr int kRequestsPerRun = 1500;

const char* const kQuiz = "<quiz id=\"Q1\" name=\"Cells\" question_count=\"0\" possible_points=\"0\" versions=\"1\"/>";

// The database, seeded once, and its tsquizd processes.
struct Deployment {
    std::string db;
    std::vector<std::unique_ptr<tstest::TsquizdProcess>> processes;
};

void Seed(const std::string& db)
{
    const std::unique_ptr<tsquiz::QuizStore> store = tsquiz::OpenStore(db);
    store->Begin();
    store->SetUser("teacher", "secret");
    tsquiz::ServedCourse course{"C1", "Biology", "teacher", {}};
    for (int s = 0; s < kMaxClients * kStudentsPerClient; ++s)
        course.students.push_back({"S" + std::to_string(s), "Ann", "Lee", "", "", ""});
    store->SaveCourse(course);
    store->SaveQuiz("C1", *tsquiz::ParseXmlElement(kQuiz));
    store->Commit();
}

// 0: SQLite, one process; 1: PostgreSQL, one process; 2: PostgreSQL, two.
Deployment* Deploy(int kind)
{
    static std::map<int, std::unique_ptr<Deployment>> made;
    auto& slot = made[kind];
    if (slot)
        return slot.get();
    auto deployment = std::make_unique<Deployment>();
    if (kind == 0) {
        const auto folder = std::filesystem::temp_directory_path() / ("tsquizd-load-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        deployment->db = (folder / "quiz.db").string();
    } else {
        std::string why;
        tstest::PostgresCluster* cluster = tstest::PostgresCluster::Shared(why);
        if (!cluster)
            return nullptr;
        deployment->db = cluster->CreateDatabase();
    }
    Seed(deployment->db);
    for (int i = 0; i < (kind == 2 ? 2 : 1); ++i)
        deployment->processes.push_back(std::make_unique<tstest::TsquizdProcess>(deployment->db));
    slot = std::move(deployment);
    return slot.get();
}

void BM_Load(benchmark::State& state)
{
    Deployment* deployment = Deploy(static_cast<int>(state.range(0)));
    if (!deployment) {
        state.SkipWithError("PostgreSQL is not installed");
        return;
    }
    const int clients = static_cast<int>(state.range(1));
    const std::string getCourse = tstest::Envelope("getCourse", "urn:tessalyCourse", "<course id=\"C1\"/>");
    const std::string getQuiz =
        tstest::Envelope("getQuiz", "urn:tessalyQuiz", "<course id=\"C1\"><quiz id=\"Q1\"/></course>");
    std::vector<std::string> saves;
    for (int c = 0; c < clients; ++c)
        saves.push_back(tstest::ResultsBody(c * kStudentsPerClient, kStudentsPerClient, kAnswers));
    std::mutex mutex;
    std::vector<double> latencies;  // milliseconds
    std::size_t requests = 0;
    bool failed = false;
    const auto runClients = [&](int cycles, bool timed) {
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                const std::string& url = deployment->processes[c % deployment->processes.size()]->Url();
                std::vector<double> own;
                bool ok = true;
                for (int cycle = 0; cycle < cycles; ++cycle)
                    for (const auto& [action, body] : {std::pair<const char*, const std::string*>{"\"urn:tessalyCourse\"", &getCourse},
                                                       {"\"urn:tessalyQuiz\"", &getQuiz},
                                                       {"\"urn:tessalyResults\"", &saves[c]}}) {
                        const auto start = std::chrono::steady_clock::now();
                        const auto answer = tstest::PostSoap(url, action, *body);
                        own.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                        ok = ok && answer.body.find("error_code=\"0\"") != std::string::npos;
                    }
                std::lock_guard<std::mutex> lock(mutex);
                if (timed) {
                    latencies.insert(latencies.end(), own.begin(), own.end());
                    requests += own.size();
                }
                failed = failed || !ok;
            });
        for (auto& thread : threads)
            thread.join();
    };
    runClients(1, false);
    const int cycles = (kRequestsPerRun + 3 * clients - 1) / (3 * clients);
    for (auto _ : state)
        runClients(cycles, true);
    if (failed)
        state.SkipWithError("a request was not served");
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) { return latencies.empty() ? 0.0 : latencies[static_cast<std::size_t>(share * (latencies.size() - 1))]; };
    state.counters["requests/s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}

void Arguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"store", "clients"});
    for (int kind : {0, 1, 2})
        for (int clients : {1, 4, 16})
            benchmark->Args({kind, clients});
}

BENCHMARK(BM_Load)->Apply(Arguments)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// After the table, one line per deployment with the two goals, so that one run shows them.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    GoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            int kind = 0, clients = 0;
            if (std::sscanf(run.run_name.args.c_str(), "store:%d/clients:%d", &kind, &clients) != 2)
                continue;
            auto counter = [&](const char* name) {
                auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : it->second.value;
            };
            figures_[kind][clients] = {counter("requests/s"), counter("p50_ms"), counter("p99_ms")};
        }
    }

    void PrintGoals() const
    {
        static const char* const kNames[] = {"SQLite, one process", "PostgreSQL, one process", "PostgreSQL, two processes"};
        for (const auto& [kind, byClients] : figures_) {
            std::printf("%s:", kNames[kind]);
            auto one = byClients.find(1), four = byClients.find(4), sixteen = byClients.find(16);
            if (one != byClients.end() && four != byClients.end() && one->second.rate > 0) {
                const double gain = four->second.rate / one->second.rate;
                std::printf(" 4 clients give %.2fx the throughput of 1 (goal: at least 1.6x)%s;", gain,
                            gain >= 1.6 ? "" : " BELOW THE GOAL");
            }
            if (sixteen != byClients.end() && sixteen->second.p50 > 0) {
                const double spread = sixteen->second.p99 / sixteen->second.p50;
                std::printf(" p99 at 16 clients is %.1fx p50 (goal: under 10x)%s", spread, spread < 10 ? "" : " ABOVE THE GOAL");
            }
            std::printf("\n");
        }
    }

private:
    struct Figures {
        double rate = 0, p50 = 0, p99 = 0;
    };
    std::map<int, std::map<int, Figures>> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGoals();
    benchmark::Shutdown();
    return 0;
}
