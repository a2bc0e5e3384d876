// Quiz loads and question look-ups, each at two sizes ten times apart, so
// that the ratio of the two times shows whether they grow linearly:
//
//   - BM_QuizLoad/N: a getQuiz reply of N questions (every one with its
//     version child) parsed and read into a Quiz, as a load does;
//   - BM_QuizRead/N: the same, the reply parsed once (the reading alone);
//   - BM_QuizListLoad/N: a getQuizList reply of N quizzes of 50 questions
//     each, every quiz read with its own questions;
//   - BM_QuestionLookups/N: QuestionOrder for every question number of
//     every version and FindQuestion for every master number of a quiz of
//     N questions.
#include "bench/XmlComponentRegistry.h"
#include "common/Exceptions.h"
#include "records/Quiz.h"
#include "service/pipeline/ServiceRecordList.h"
#include "service/xml/XmlElements.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One question element: versions B to E reverse, rotate and shuffle the order.
std::string QuestionXml(int master, int count)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "<question number=\"%d\" text=\"Question %d of the quiz, with a text of ordinary length\" "
                  "type=\"1\" points=\"2\" answer=\"%c\" automatic_credit=\"false\" and_or=\"and\">"
                  "<version B=\"%d\" C=\"%d\" D=\"%d\" E=\"%d\"/></question>",
                  master, master, 'A' + master % 5, count + 1 - master, master % count + 1,
                  (master * 7) % count + 1, (master * 3) % count + 1);
    return text;
}

std::string QuizXml(const std::string& id, int questions)
{
    std::string xml = "<quiz id=\"" + id + "\" name=\"Quiz " + id + "\" course_id=\"C1\" question_count=\"" +
                      std::to_string(questions) + "\" possible_points=\"" + std::to_string(2 * questions) +
                      "\" versions=\"5\">";
    for (int master = 1; master <= questions; ++master)
        xml += QuestionXml(master, questions);
    return xml + "</quiz>";
}

std::string Reply(const std::string& inner)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<ns1:getQuizResponse xmlns:ns1=\"urn:tessalyQuiz\"><response error_code=\"0\" error_text=\"OK\">" +
           inner + "</response></ns1:getQuizResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

void BM_QuizLoad(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const int questions = static_cast<int>(state.range(0));
    const std::string reply = Reply("<course id=\"C1\">" + QuizXml("Q1", questions) + "</course>");
    for (auto _ : state) {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(reply);
        Tessaly::Quiz quiz;
        quiz.FromXmlNode(XmlStuff::SelectSingle(document, "//response"));
        if (quiz.QuestionCount() != static_cast<std::size_t>(questions))
            state.SkipWithError("the quiz did not read every question");
    }
    state.SetComplexityN(questions);
}
BENCHMARK(BM_QuizLoad)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same reply parsed once: the record's reading alone.
void BM_QuizRead(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const int questions = static_cast<int>(state.range(0));
    XmlStuff::DocumentPtr document =
        XmlStuff::LoadXmlText(Reply("<course id=\"C1\">" + QuizXml("Q1", questions) + "</course>"));
    XmlStuff::NodePtr response = XmlStuff::SelectSingle(document, "//response");
    for (auto _ : state) {
        Tessaly::Quiz quiz;
        quiz.FromXmlNode(response);
        if (quiz.QuestionCount() != static_cast<std::size_t>(questions))
            state.SkipWithError("the quiz did not read every question");
    }
}
BENCHMARK(BM_QuizRead)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_QuizListLoad(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    constexpr int kQuestionsEach = 50;
    const int quizzes = static_cast<int>(state.range(0));
    std::string inner;
    for (int i = 0; i < quizzes; ++i)
        inner += QuizXml("Q" + std::to_string(i), kQuestionsEach);
    const std::string reply = Reply(inner);
    for (auto _ : state) {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(reply);
        std::vector<Ptr<Tessaly::Quiz>> list;
        Tessaly::PtrRecordList<Tessaly::Quiz, std::vector<Ptr<Tessaly::Quiz>>> records(list);
        // What GetQuizList does with a successful reply.
        for (const XmlStuff::NodePtr& node : XmlStuff::SelectAll(XmlStuff::SelectSingle(document, "//response"), "quiz"))
            records.AppendFilled([&node](XmlStuff::XmlSerializer& record) { record.FromXmlNode(node); });
        if (list.size() != static_cast<std::size_t>(quizzes) || list.back()->QuestionCount() != kQuestionsEach)
            state.SkipWithError("the list did not read every quiz with its own questions");
    }
    state.SetComplexityN(quizzes);
}
BENCHMARK(BM_QuizListLoad)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_QuestionLookups(benchmark::State& state)
{
    if (!RegisterXmlComponent()) {
        state.SkipWithError("the XML document component could not be registered");
        return;
    }
    const int questions = static_cast<int>(state.range(0));
    Tessaly::Quiz quiz;
    {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(QuizXml("Q1", questions));
        quiz.FromXmlNode(XmlStuff::SelectSingle(document, "/quiz"));
    }
    for (auto _ : state) {
        long sum = 0;
        for (const char* version : {"A", "B", "C", "D", "E"}) {
            for (int n = 1; n <= questions; ++n)
                sum += quiz.MasterOfVersionQuestion(version, n);
        }
        for (int master = 1; master <= questions; ++master)
            sum += quiz.FindQuestion(master) != nullptr;
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(questions);
}
BENCHMARK(BM_QuestionLookups)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
