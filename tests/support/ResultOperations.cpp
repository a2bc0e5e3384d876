#include "tests/support/ResultOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tstest {

namespace {

const char* const kResultsUrn = "urn:tessalyResults";

// The request's <course id> holding exactly one <quiz id>: the user's own
// course and a quiz it has.
struct CourseAndQuiz {
    std::string courseId;
    std::string quizId;
    const XmlElementView& quiz;
};

CourseAndQuiz ResultsRequest(ServiceStore& store, const OperationRequest& request)
{
    RequireChildren(request, {"course"});
    const XmlElementView& course = *request.children.front();
    RequireAttributes(course, {"id"});
    RequireOnlyChildren(course, "quiz");
    if (course.children.size() != 1)
        throw RequestFault("<course> must hold one <quiz>");
    const XmlElementView& quiz = course.children.front();
    RequireAttributes(quiz, {"id"});
    CourseAndQuiz found{*course.Attribute("id"), *quiz.Attribute("id"), quiz};
    OwnCourse(store, request.user, found.courseId);
    if (!store.FindQuiz(found.courseId, found.quizId))
        throw ApplicationError(kQuizNotFound, "Quiz " + found.quizId + " not found in course " + found.courseId);
    return found;
}

// Replaces the students that `quiz` holds results for; the results of
// other students stay. Throws RequestFault for what the client never writes
// (the service's own data may carry more: version_question_number).
enum class Shapes { Client, Service };
void Store(ServiceStore& store, const std::string& courseId, const std::string& quizId, const XmlElementView& quiz,
           Shapes shapes = Shapes::Client)
{
    std::vector<XmlElementView> sent;  // one per student, in the order first sent
    std::map<std::string, std::size_t> position;
    for (const XmlElementView& element : quiz.children) {
        if (element.name != "results")
            continue;
        if (shapes == Shapes::Client)
            RequireAttributes(element, {"student_id", "correct_answer_count", "total_points", "percentage",
                                        "elapsed_time_seconds"});
        RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        const std::string id = *element.Attribute("student_id");
        if (position.emplace(id, sent.size()).second)
            sent.push_back(element);
        else
            sent[position[id]].attributes = element.attributes;
    }
    for (const XmlElementView& element : quiz.children) {
        if (element.name == "results")
            continue;
        if (element.name != "student_answer")
            throw RequestFault("<quiz> may only hold <results> and <student_answer> (got <" + element.name + ">)");
        if (shapes == Shapes::Client)
            RequireAttributes(element, {"student_id", "number", "answer", "points", "version"});
        RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        const std::string id = *element.Attribute("student_id");
        const auto owner = position.find(id);
        if (owner == position.end())
            throw RequestFault("<student_answer> of student \"" + id + "\" without a <results> element");
        sent[owner->second].children.push_back(element);
    }

    ServedResults* stored = store.FindResults(courseId, quizId);
    if (!stored) {
        store.results.push_back({courseId, quizId, {}});
        stored = &store.results.back();
    }
    for (XmlElementView& entry : sent) {
        const std::string id = *entry.Attribute("student_id");
        const auto old = std::find_if(stored->entries.begin(), stored->entries.end(),
                                      [&](const XmlElementView& kept) { return kept.Attribute("student_id") == id; });
        if (old != stored->entries.end())
            *old = std::move(entry);
        else
            stored->entries.push_back(std::move(entry));
    }
}

std::string ResultsXml(const std::string& courseId, const std::string& quizId, const ServedResults* stored)
{
    std::string xml = "<course id=\"" + XmlEscape(courseId) + "\"><quiz id=\"" + XmlEscape(quizId) + "\">";
    if (stored) {
        for (const XmlElementView& entry : stored->entries) {
            XmlElementView scores = entry;
            scores.children.clear();
            xml += XmlTextOf(scores);
            for (const XmlElementView& answer : entry.children)
                xml += XmlTextOf(answer);
        }
    }
    return xml + "</quiz></course>";
}

} // namespace

void AddResultOperations(QuizServiceModel& model)
{
    model.AddOperation("getResults", kResultsUrn, [](ServiceStore& store, const OperationRequest& request) {
        const CourseAndQuiz wanted = ResultsRequest(store, request);
        RequireNoChildren(wanted.quiz);
        return ResultsXml(wanted.courseId, wanted.quizId, store.FindResults(wanted.courseId, wanted.quizId));
    });

    model.AddOperation("putResults", kResultsUrn, [](ServiceStore& store, const OperationRequest& request) {
        const CourseAndQuiz sent = ResultsRequest(store, request);
        Store(store, sent.courseId, sent.quizId, sent.quiz);
        return std::string();
    });
}

void AddResults(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                const std::string& inner)
{
    const std::optional<XmlElementView> quiz = QuizServiceDouble::ParseElement("<quiz>" + inner + "</quiz>");
    if (!quiz) {
        ADD_FAILURE() << "the results to store do not parse: " << inner;
        return;
    }
    model.With([&](ServiceStore& store) {
        try {
            Store(store, courseId, quizId, *quiz, Shapes::Service);
        } catch (const RequestFault& e) {
            ADD_FAILURE() << "the results to store are not as a client writes them: " << e.what();
        }
    });
}

std::string StoredResult(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                         const std::string& studentId)
{
    return model.With([&](ServiceStore& store) {
        const ServedResults* stored = store.FindResults(courseId, quizId);
        if (!stored)
            return std::string();
        for (const XmlElementView& entry : stored->entries) {
            if (entry.Attribute("student_id") != studentId)
                continue;
            std::string text = studentId + "[";
            for (std::size_t i = 0; i < entry.children.size(); ++i)
                text += (i ? " " : "") + entry.children[i].Attribute("number").value_or("?") + ":" +
                        entry.children[i].Attribute("answer").value_or("?");
            return text + "]";
        }
        return std::string();
    });
}

} // namespace tstest
