// Feeds arbitrary requests to the quiz service's request handling (the XML
// reading, the shape checks and every operation) over data in memory.
// Besides memory and undefined-behaviour faults it checks that a request
// answered with a fault or an application error changes nothing.
//
// Input: the SOAPAction on the first line, then the request body.
#include "quizservice/MemoryStore.h"
#include "quizservice/QuizService.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The data as a text that a change would change.
std::string Snapshot(tsquiz::MemoryStore& store)
{
    std::string text;
    for (const auto& course : store.courses) {
        text += course.id + "|" + course.name + "|" + course.owner + ":";
        for (const auto& student : course.students)
            text += student.id + "," + student.firstName + "," + student.lastName + ";";
    }
    for (const auto& quiz : store.quizzes)
        text += quiz.courseId + tsquiz::XmlTextOf(quiz.quiz);
    for (const auto& results : store.results) {
        text += results.courseId + "|" + results.quizId;
        for (const auto& entry : results.entries)
            text += tsquiz::XmlTextOf(entry);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view action = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    tsquiz::MemoryStore store;
    store.passwords["teacher"] = "secret";
    store.courses.push_back({"C1", "Biology", "teacher", {{"S1", "Ann", "Lee", "", "", ""}}});
    store.quizzes.push_back(
        {"C1", *tsquiz::ParseXmlElement("<quiz id=\"Q1\" name=\"Cells\" question_count=\"0\" possible_points=\"0\" "
                                        "versions=\"1\"/>")});
    tsquiz::QuizService service(store);
    const std::string before = Snapshot(store);
    const tsquiz::QuizService::Reply reply = service.HandleBody(action, body);
    const bool refused = reply.status != 200 || reply.body.find("error_code=\"0\"") == std::string::npos;
    if (refused && Snapshot(store) != before)
        std::abort();
    return 0;
}
