// Loading a course from a getCourse reply: the text parsed by the XML
// document component, the course element found and read into the record
// with all its students, next to libxml2's bare parse of the same text.
//
// Goals: linear in the number of students (10,000 within 12 times 1,000)
// and within 3 times libxml2's bare parse.
#include "bench/XmlComponentRegistry.h"
#include "records/Course.h"
#include "service/xml/XmlElements.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const std::string& Reply(int students)
{
    static std::map<int, std::string> replies;
    std::string& text = replies[students];
    if (text.empty()) {
        text = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
               "<ns1:getCourseResponse xmlns:ns1=\"urn:tessalyCourse\"><response error_code=\"0\" error_text=\"OK\">"
               "<course id=\"C100\" name=\"Lecture Hall A\">";
        char line[256];
        for (int i = 0; i < students; ++i) {
            std::snprintf(line, sizeof line,
                          "<student id=\"S%05d\" first_name=\"Zo\xEB%d\" last_name=\"M\xFCller-%d\" initial=\"Q\" "
                          "phone1=\"555-%04d\"/>",
                          i, i, i, i % 10000);
            text += line;
        }
        text += "</course></response></ns1:getCourseResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }
    return text;
}

void BM_LibxmlReadMemory(benchmark::State& state)
{
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, "windows-1252", 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
}
BENCHMARK(BM_LibxmlReadMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CourseFromReply(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const int students = static_cast<int>(state.range(0));
    const std::string& reply = Reply(students);
    for (auto _ : state) {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(reply);
        Tessaly::Course course;
        course.FromXmlNode(XmlStuff::SelectSingle(XmlStuff::SelectSingle(document, "//response"), "course"));
        if (course.StudentCount() != static_cast<std::size_t>(students))
            state.SkipWithError("wrong number of students");
    }
}
BENCHMARK(BM_CourseFromReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The breakdown: the parse through the component alone.
void BM_LoadXmlTextOnly(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const std::string& reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(reply);
        benchmark::DoNotOptimize(document.Get());
    }
}
BENCHMARK(BM_LoadXmlTextOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
