// Loading and saving quiz result sets of 500, 1,000 and 5,000 students with
// 100 answers each.
//
// Load: reply text -> QuizResults (LoadXmlText, then FromXmlNode on the
// response element), next to libxml2's bare parse of the same text and to
// the per-student-query load it replaced (one XPath query over the whole
// reply per student; quadratic, so only run at 500 and 1,000).
//
// Save: the putResults body (the result set's element tree built in a new
// document of the XML component and serialised by it), next to libxml2
// serialising the same tree.
//
// Goals: the load linear (5,000 within 12x of 500), at 1,000 at least 20x
// faster than the per-student queries and within 3x of the bare parse; the
// save body within 3x of libxml2's serialisation.
#include "bench/ResultsReply.h"
#include "bench/XmlComponentRegistry.h"
#include "records/QuizResults.h"
#include "service/xml/XmlElements.h"
#include "service/xml/XmlStuff.h"
#include "tests/support/PerStudentQueryLoad.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kAnswers = 100;

std::string MakeReply(int students) { return MakeResultsReply(students, kAnswers); }

const std::string& Reply(int students)
{
    static std::map<int, std::string> replies;
    auto found = replies.find(students);
    if (found == replies.end())
        found = replies.emplace(students, MakeReply(students)).first;
    return found->second;
}

XmlStuff::NodePtr ResponseOf(const XmlStuff::DocumentPtr& document)
{
    return XmlStuff::SelectSingle(document, "//response");
}

void Count(benchmark::State& state, std::size_t entries, std::size_t answers)
{
    state.counters["students"] = static_cast<double>(entries);
    state.counters["answers"] = static_cast<double>(answers);
}

void BM_LibxmlParse(benchmark::State& state)
{
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

void BM_LoadResults(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    std::size_t entries = 0, answers = 0;
    for (auto _ : state) {
        Tessaly::QuizResults results;
        results.FromXmlNode(ResponseOf(XmlStuff::LoadXmlText(reply)));
        entries = results.EntryCount();
        answers = results.EntryAt(entries - 1)->AnswerCount();
    }
    Count(state, entries, answers);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

// The breakdown: the parse through the component alone, and the records'
// part alone (FromXmlNode on a document already loaded).
void BM_LoadXmlTextOnly(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlStuff::LoadXmlText(reply).Get());
}

void BM_FromXmlNodeOnly(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const XmlStuff::NodePtr response = ResponseOf(XmlStuff::LoadXmlText(Reply(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        Tessaly::QuizResults results;
        results.FromXmlNode(response);
        benchmark::DoNotOptimize(results.EntryCount());
    }
}

// The reference: one query per student over the whole reply.
void BM_LoadPerStudentQueries(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    std::size_t entries = 0, answers = 0;
    for (auto _ : state) {
        const auto loaded = tstest::LoadByPerStudentQueries(ResponseOf(XmlStuff::LoadXmlText(reply)));
        entries = loaded.size();
        answers = loaded.back().answers.size();
    }
    Count(state, entries, answers);
}

const Tessaly::QuizResults& LoadedSet(int students)
{
    static std::map<int, Tessaly::QuizResults> sets;
    auto found = sets.find(students);
    if (found == sets.end()) {
        Tessaly::QuizResults results;
        results.FromXmlNode(ResponseOf(XmlStuff::LoadXmlText(Reply(students))));
        found = sets.emplace(students, std::move(results)).first;
    }
    return found->second;
}

// What putResults sends: the set's tree in a new document, serialised.
void BM_BuildSaveRequest(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    Tessaly::QuizResults set = LoadedSet(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const XmlStuff::DocumentPtr document = XmlStuff::CreateDocument();
        const std::string body = XmlStuff::XmlOf(set.ToXmlNodeDeep(document));
        size = body.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The breakdown: the tree alone, without taking its text.
void BM_BuildSaveTreeOnly(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    Tessaly::QuizResults set = LoadedSet(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(set.ToXmlNodeDeep(XmlStuff::CreateDocument()).Get());
}

// libxml2 serialising the same tree (parsed once from the body the save
// builds) to memory.
void BM_LibxmlSerialise(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    Tessaly::QuizResults set = LoadedSet(static_cast<int>(state.range(0)));
    const std::string body = XmlStuff::XmlOf(set.ToXmlNodeDeep(XmlStuff::CreateDocument()));
    xmlDocPtr tree = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, 0);
    for (auto _ : state) {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, tree, xmlDocGetRootElement(tree), 0, 0);
        benchmark::DoNotOptimize(xmlBufferContent(buffer));
        xmlBufferFree(buffer);
    }
    xmlFreeDoc(tree);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

BENCHMARK(BM_LibxmlParse)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadResults)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadXmlTextOnly)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromXmlNodeOnly)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPerStudentQueries)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSaveRequest)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSaveTreeOnly)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlSerialise)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
