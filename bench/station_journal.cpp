// The scan station's path of one sheet, from the complete record to its
// printed line: journaled (committed), decoded by the form object through
// the registry, graded, the grade committed, the line formatted; with and
// without the journal's fsync, so its share shows. And `tsstation replay`
// of 10,000 journaled sheets of the 50-question form, in sheets/s.
#include "station/engine/Decoder.h"
#include "station/engine/Job.h"
#include "station/engine/Replay.h"
#include "station/journal/Journal.h"

#include "platform/com/Activation.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Example(const std::string& name)
{
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/examples/forms/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first clean sheet of exam50's samples: id 4711000123, version E, 50 answers.
std::string Exam50Sheet()
{
    std::istringstream in(Example("sheets50.txt"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            return line.rfind("\\n", 0) == 0 ? "\n" + line.substr(2) : line;
    return {};
}

station::JobHeader Exam50Job()
{
    station::JobHeader job;
    job.courseId = "BIO101";
    job.quizId = "107";
    job.formText = Example("exam50.form");
    job.quiz.id = "107";
    job.quiz.versionCount = 5;
    for (int m = 1; m <= 50; ++m) {
        station::QuestionKey q;
        q.master = m;
        q.key = std::string(1, "ABCDE"[m % 5]);
        q.points = 2;
        q.versionNumbers = {m, 51 - m, m, 51 - m, m};
        job.quiz.questions.push_back(q);
    }
    job.classList = {{"4711000123", "Jonas", "Berg"}};
    return job;
}

struct TemporaryJournal {
    std::string path = "/tmp/ts-bench-journal-" + std::to_string(getpid()) + ".db";
    ~TemporaryJournal()
    {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    }
};

void RecordToLine(benchmark::State& state, bool sync)
{
    TemporaryJournal file;
    station::JobHeader header = Exam50Job();
    auto journal = station::Journal::Create(file.path, header);
    if (!sync)
        journal->Db().Exec("PRAGMA synchronous=OFF");
    station::Decoder decoder(header);
    station::Job job(*journal, decoder);
    const std::string record = Exam50Sheet();
    const std::map<std::string, std::vector<int64_t>> none;
    for (auto _ : state) {
        station::SheetRow row = job.Take(record);
        std::string line = station::SheetLine(row, none, header);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}

void RecordToLineWithFsync(benchmark::State& state) { RecordToLine(state, true); }
void RecordToLineWithoutFsync(benchmark::State& state) { RecordToLine(state, false); }
BENCHMARK(RecordToLineWithFsync)->UseRealTime();
BENCHMARK(RecordToLineWithoutFsync)->UseRealTime();

// `tsstation replay` of a job of 10,000 graded sheets of the 50-question
// form: every record read from the journal, decoded and graded again,
// compared with what the journal holds (nothing changes, nothing stored).
void Replay10000(benchmark::State& state)
{
    TemporaryJournal file;
    station::JobHeader header = Exam50Job();
    auto journal = station::Journal::Create(file.path, header);
    journal->Db().Exec("PRAGMA synchronous=OFF");
    station::Decoder decoder(header);
    const std::string record = Exam50Sheet();
    {
        const station::Decode decode = decoder.Read(record);
        const station::Assessment graded = station::Assess(station::Corrected(decode, {}), header);
        station::Transaction t(journal->Db());
        for (int i = 0; i < 10000; ++i) {
            const int64_t sequence = journal->AppendRaw(record);
            journal->StoreDecode(sequence, decode);
            journal->StoreAssessment(sequence, graded);
        }
        t.Commit();
    }
    size_t lines = 0;
    for (auto _ : state) {
        station::ReplayCount count =
            station::Replay(*journal, header, decoder, false, [&](const std::string&) { ++lines; });
        if (count.sheets != 10000 || count.changed != 0)
            state.SkipWithError("the replay found changes");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["sheets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(Replay10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A registry of the benchmark's own, holding just the form module.
    std::string registry = "/tmp/ts-bench-registry-" + std::to_string(getpid()) + ".reg";
    setenv("TESSALY_REGISTRY", registry.c_str(), 1);
    if (FAILED(RegisterServerModule(TS_SCANNER_MODULE, false)))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(registry.c_str());
    std::remove((registry + ".lock").c_str());
    return 0;
}
