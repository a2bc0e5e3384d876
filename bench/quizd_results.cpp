// Saving and loading the results of 5,000 students with 100 answers each
// through the client objects (TsQuizResults of the registered TessalyLib,
// used through its interfaces) against tsquizd serving a temporary SQLite
// database, next to the client's own XML work for the same data, measured
// as bench/result_load measures it: building the putResults body, and
// parsing the getResults reply into the record.
//
// The raw POSTs of the same save body and load request to tsquizd (no client
// objects, no XML work on the client's side) show the service's own share.
//
// Goal: the save and the load through tsquizd each within 3x of the client's
// own XML work (the service must not be the bottleneck). All in real time:
// the service works in another process.
#include "bench/XmlComponentRegistry.h"
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "quizservice/QuizService.h"
#include "quizservice/SqliteStore.h"
#include "records/QuizResults.h"
#include "service/xml/XmlElements.h"
#include "service/xml/XmlStuff.h"
#include "tests/support/TsquizdProcess.h"
#include "typelib/TessalyLib.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kStudents = 5000;
constexpr int kAnswers = 100;
const char* const kCourse = "C100";
const char* const kQuiz = "Q7";

std::string StudentId(int student)
{
    char id[16];
    std::snprintf(id, sizeof id, "S%05d", student);
    return id;
}

// The putResults body of the whole set, as the service reads it.
std::string ResultsXml()
{
    std::string xml = std::string("<course id=\"") + kCourse + "\"><quiz id=\"" + kQuiz + "\">";
    char line[256];
    for (int student = 0; student < kStudents; ++student) {
        const std::string id = StudentId(student);
        std::snprintf(line, sizeof line,
                      "<results student_id=\"%s\" correct_answer_count=\"71\" total_points=\"80\" "
                      "percentage=\"71.5\" elapsed_time_seconds=\"1200\"/>",
                      id.c_str());
        xml += line;
        for (int number = 1; number <= kAnswers; ++number) {
            std::snprintf(line, sizeof line,
                          "<student_answer student_id=\"%s\" number=\"%d\" answer=\"%c\" points=\"1\" "
                          "version=\"A\"/>",
                          id.c_str(), number, 'A' + number % 5);
            xml += line;
        }
    }
    return xml + "</quiz></course>";
}

// The course, its students, the quiz and a first set of results, stored
// directly in a new database.
void Seed(const std::string& db)
{
    tsquiz::SqliteStore store(db);
    store.Begin();
    store.SetUser("teacher", "secret");
    tsquiz::ServedCourse course{kCourse, "Lecture Hall A", "teacher", {}};
    for (int student = 0; student < kStudents; ++student)
        course.students.push_back({StudentId(student), "Ann", "Lee", "", "", ""});
    store.SaveCourse(course);
    std::string quiz = std::string("<quiz id=\"") + kQuiz + "\" name=\"Cells\" question_count=\"" +
                       std::to_string(kAnswers) + "\" possible_points=\"" + std::to_string(kAnswers) +
                       "\" versions=\"1\">";
    for (int number = 1; number <= kAnswers; ++number)
        quiz += "<question number=\"" + std::to_string(number) +
                "\" text=\"t\" type=\"1\" points=\"1\" answer=\"A\" automatic_credit=\"false\" and_or=\"or\"/>";
    store.SaveQuiz(kCourse, *tsquiz::ParseXmlElement(quiz + "</quiz>"));
    const auto set = tsquiz::ParseXmlElement(ResultsXml());
    store.SaveResults(kCourse, kQuiz, tsquiz::ResultEntries(set->children.front()));
    store.Commit();
}

template <typename Interface>
ComPtr<Interface> Create(REFCLSID clsid)
{
    ComPtr<Interface> object;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Interface::iid, object.OutVoid())))
        throw std::runtime_error("cannot create an object of TessalyLib; is it registered?");
    return object;
}

// tsquizd on its database, the modules registered, a user object for it.
struct Service {
    std::string directory;
    std::unique_ptr<tstest::TsquizdProcess> process;
    ComPtr<ITsUser> user;

    Service()
    {
        if (!RegisterXmlComponent() || FAILED(RegisterServerModule(TS_TESSALYLIB_MODULE, false)))
            throw std::runtime_error("the modules could not be registered");
        char folder[] = "/tmp/tessaly-bench-quizd-XXXXXX";
        if (!mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        directory = folder;
        Seed(directory + "/quiz.db");
        process = std::make_unique<tstest::TsquizdProcess>(directory + "/quiz.db");
        if (process->Url().empty())
            throw std::runtime_error("tsquizd did not start");
        user = Create<ITsUser>(CLSID_TsUser);
        user->put_UserName(BStr(u"teacher").Get());
        user->put_Password(BStr(u"secret").Get());
        user->put_ServerURL(BStr(AnsiToWide(process->Url())).Get());
        // The whole set must go through in one exchange, however slow the machine.
        Create<ITsService>(CLSID_TsService)->put_TimeoutMs(-1);
    }
    ~Service()
    {
        process.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    static Service& Get()
    {
        static Service service;
        return service;
    }
};

// The outcome of a service call, or the reason it failed.
std::string Failure(ITsServiceResponse* response)
{
    VARIANT_BOOL success = 0;
    response->get_IsSuccess(&success);
    if (success)
        return {};
    BStr text;
    response->get_ErrorText(text.Out());
    return WideToAnsi(text.Get() ? text.Get() : u"");
}

ComPtr<ITsQuizResults> LoadThroughObjects(std::string& failure)
{
    auto results = Create<ITsQuizResults>(CLSID_TsQuizResults);
    ComPtr<ITsServiceResponse> response;
    if (FAILED(results->InitFromTsService(Service::Get().user.Get(), BStr(u"C100").Get(), BStr(u"Q7").Get(),
                                          response.Out())))
        failure = "InitFromTsService failed";
    else
        failure = Failure(response.Get());
    return results;
}

void Count(benchmark::State& state)
{
    state.counters["students"] = kStudents;
    state.counters["answers"] = kStudents * kAnswers;
}

void BM_SaveThroughTsquizd(benchmark::State& state)
{
    std::string failure;
    const ComPtr<ITsQuizResults> results = LoadThroughObjects(failure);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        ComPtr<ITsServiceResponse> response;
        results->SaveToTsService(Service::Get().user.Get(), response.Out());
        failure = Failure(response.Get());
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    Count(state);
}

void BM_LoadThroughTsquizd(benchmark::State& state)
{
    for (auto _ : state) {
        std::string failure;
        const ComPtr<ITsQuizResults> results = LoadThroughObjects(failure);
        LONG count = 0;
        results->get_Count(&count);
        if (!failure.empty() || count != kStudents) {
            state.SkipWithError(failure.empty() ? "the service sent the wrong number of results" : failure.c_str());
            return;
        }
    }
    Count(state);
}

std::string Envelope(const std::string& operation, const std::string& inner)
{
    return tsquiz::QuizService::Envelope("<ns1:" + operation +
                                         " xmlns:ns1=\"urn:tessalyResults\"><request user_name=\"teacher\" "
                                         "password=\"secret\"/>" +
                                         inner + "</ns1:" + operation + ">");
}

// The getResults reply exactly as tsquizd sends it.
const std::string& LoadReply()
{
    static const std::string reply =
        tstest::PostSoap(Service::Get().process->Url(), "\"urn:tessalyResults\"",
                         Envelope("getResults", std::string("<course id=\"") + kCourse + "\"><quiz id=\"" + kQuiz +
                                                    "\"/></course>"))
            .body;
    return reply;
}

// The service's own share: the same exchanges posted raw.
void BM_RawSaveToTsquizd(benchmark::State& state)
{
    const std::string body = Envelope("putResults", ResultsXml());
    const std::string url = Service::Get().process->Url();
    for (auto _ : state) {
        const auto answer = tstest::PostSoap(url, "\"urn:tessalyResults\"", body);
        if (answer.body.find("error_code=\"0\"") == std::string::npos) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

void BM_RawLoadFromTsquizd(benchmark::State& state)
{
    const std::string request =
        Envelope("getResults", std::string("<course id=\"") + kCourse + "\"><quiz id=\"" + kQuiz + "\"/></course>");
    const std::string url = Service::Get().process->Url();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto answer = tstest::PostSoap(url, "\"urn:tessalyResults\"", request);
        if (answer.body.find("error_code=\"0\"") == std::string::npos) {
            state.SkipWithError("the load failed");
            return;
        }
        size = answer.body.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The client's own XML work for the same data, as bench/result_load measures it.
void BM_ClientBuildSaveRequest(benchmark::State& state)
{
    Tessaly::QuizResults set;
    set.FromXmlNode(XmlStuff::SelectSingle(XmlStuff::LoadXmlText(LoadReply()), "//response"));
    for (auto _ : state) {
        const XmlStuff::DocumentPtr document = XmlStuff::CreateDocument();
        benchmark::DoNotOptimize(XmlStuff::XmlOf(set.ToXmlNodeDeep(document)));
    }
    Count(state);
}

void BM_ClientLoadReply(benchmark::State& state)
{
    const std::string& reply = LoadReply();
    for (auto _ : state) {
        Tessaly::QuizResults results;
        results.FromXmlNode(XmlStuff::SelectSingle(XmlStuff::LoadXmlText(reply), "//response"));
        if (results.EntryCount() != kStudents) {
            state.SkipWithError("the reply holds the wrong number of results");
            return;
        }
    }
    Count(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}

BENCHMARK(BM_ClientBuildSaveRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveThroughTsquizd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSaveToTsquizd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientLoadReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadThroughTsquizd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawLoadFromTsquizd)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
