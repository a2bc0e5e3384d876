// Loading a large reply: XmlStuff::LoadXmlText (narrow text -> UTF-16 ->
// the component -> UTF-8 -> libxml2) next to libxml2's bare parse of the
// same bytes, and XPath selections over the loaded document.
//
// The reply is a getResults answer of the service: 1,200 students with 100
// answers each, in the element shapes of the result records, about 10 MB.
#include "bench/ResultsReply.h"
#include "bench/XmlComponentRegistry.h"
#include "common/Exceptions.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "service/xml/XmlStuff.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kStudents = 1200;
constexpr int kAnswers = 100;

const std::string& Reply()
{
    static const std::string reply = MakeResultsReply(kStudents, kAnswers);
    return reply;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Reply().size()));
}

void BM_LibxmlReadMemory(benchmark::State& state)
{
    const std::string& reply = Reply();
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    SetBytes(state);
}
BENCHMARK(BM_LibxmlReadMemory)->Unit(benchmark::kMillisecond);

void BM_LoadXmlText(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const std::string& reply = Reply();
    for (auto _ : state) {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(reply);
        benchmark::DoNotOptimize(document.Get());
    }
    SetBytes(state);
}
BENCHMARK(BM_LoadXmlText)->Unit(benchmark::kMillisecond);

// The text conversions alone, for the breakdown: narrow -> UTF-16 -> UTF-8.
void BM_ConversionsOnly(benchmark::State& state)
{
    const std::string& reply = Reply();
    for (auto _ : state) {
        std::string utf8 = WideToUtf8(AnsiToWide(reply));
        benchmark::DoNotOptimize(utf8.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_ConversionsOnly)->Unit(benchmark::kMillisecond);

XmlStuff::DocumentPtr LoadedReply()
{
    static const XmlStuff::DocumentPtr document = [] {
        RegisterXmlComponent();
        return XmlStuff::LoadXmlText(Reply());
    }();
    return document;
}

void BM_SelectResponse(benchmark::State& state)
{
    XmlStuff::DocumentPtr document = LoadedReply();
    BStr query(u"//response");
    for (auto _ : state) {
        XmlStuff::NodePtr response;
        PlatformError::ThrowIfFailed(document->selectSingleNode(query.Get(), response.Out()));
        benchmark::DoNotOptimize(response.Get());
    }
}
BENCHMARK(BM_SelectResponse)->Unit(benchmark::kMillisecond);

// One student's answers, by the query the result records use.
void BM_SelectStudentAnswers(benchmark::State& state)
{
    XmlStuff::DocumentPtr document = LoadedReply();
    BStr query(u"//*/course[@id=\"C100\"]/quiz[@id=\"Q7\"]/student_answer[@student_id=\"S00600\"]");
    for (auto _ : state) {
        ComPtr<IXMLDOMNodeList> answers;
        PlatformError::ThrowIfFailed(document->selectNodes(query.Get(), answers.Out()));
        LONG length = 0;
        answers->get_length(&length);
        if (length != kAnswers)
            state.SkipWithError("wrong number of answers");
    }
}
BENCHMARK(BM_SelectStudentAnswers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
