#include "tests/support/QuizOperations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tstest {

namespace {

const char* const kQuizListUrn = "urn:tessalyQuizList";
const char* const kQuizUrn = "urn:tessalyQuiz";

// An attribute of the stored quiz, written back for the list.
std::string ListAttribute(const XmlElementView& quiz, const char* name)
{
    const auto value = quiz.Attribute(name);
    return value ? std::string(" ") + name + "=\"" + XmlEscape(*value) + "\"" : std::string();
}

void CheckQuestion(const XmlElementView& question)
{
    RequireHasAttributes(question, {"number", "text", "type", "points", "answer", "automatic_credit", "and_or"});
    RequireOnlyChildren(question, "version");
    if (question.children.size() > 1)
        throw RequestFault("<question> holds more than one <version>");
    for (const XmlElementView& version : question.children) {
        RequireNoChildren(version);
        for (const auto& [name, value] : version.attributes) {
            if (name.size() != 1 || name[0] < 'A' || name[0] > 'E')
                throw RequestFault("<version> has the attribute " + name + "; only A to E are known");
        }
    }
}

void CheckQuiz(const XmlElementView& quiz)
{
    RequireAttributes(quiz, {"id", "name", "question_count", "possible_points", "versions"});
    RequireOnlyChildren(quiz, "question");
    if (*quiz.Attribute("question_count") != std::to_string(quiz.children.size()))
        throw RequestFault("<quiz> says question_count " + *quiz.Attribute("question_count") + " and holds " +
                           std::to_string(quiz.children.size()) + " questions");
    for (const XmlElementView& question : quiz.children)
        CheckQuestion(question);
}

// The request's <course id> holding exactly one <quiz>; the user's own course.
struct CourseAndQuiz {
    std::string courseId;
    const XmlElementView& quiz;
};

CourseAndQuiz UsersQuizRequest(ServiceStore& store, const OperationRequest& request)
{
    RequireChildren(request, {"course"});
    const XmlElementView& course = *request.children.front();
    RequireAttributes(course, {"id"});
    RequireOnlyChildren(course, "quiz");
    if (course.children.size() != 1)
        throw RequestFault("<course> must hold one <quiz>");
    CourseAndQuiz found{*course.Attribute("id"), course.children.front()};
    OwnCourse(store, request.user, found.courseId);
    return found;
}

void Store(ServiceStore& store, const std::string& courseId, const XmlElementView& quiz)
{
    const std::string id = quiz.Attribute("id").value_or("");
    if (ServedQuiz* stored = store.FindQuiz(courseId, id))
        stored->quiz = quiz;
    else
        store.quizzes.push_back({courseId, quiz});
}

} // namespace

void AddQuizOperations(QuizServiceModel& model)
{
    model.AddOperation("getQuizList", kQuizListUrn, [](ServiceStore& store, const OperationRequest& request) {
        RequireChildren(request, {});
        std::string inner;
        for (const ServedQuiz& served : store.quizzes) {
            const ServedCourse* course = store.FindCourse(served.courseId);
            if (!course || course->owner != request.user)
                continue;
            inner += "<quiz" + ListAttribute(served.quiz, "id") + ListAttribute(served.quiz, "name") +
                     " course_id=\"" + XmlEscape(served.courseId) + "\"" +
                     ListAttribute(served.quiz, "possible_points") + ListAttribute(served.quiz, "versions") +
                     ListAttribute(served.quiz, "question_count") + "/>";
        }
        return inner;
    });

    model.AddOperation("getQuiz", kQuizUrn, [](ServiceStore& store, const OperationRequest& request) {
        const CourseAndQuiz wanted = UsersQuizRequest(store, request);
        RequireAttributes(wanted.quiz, {"id"});
        RequireNoChildren(wanted.quiz);
        const std::string& courseId = wanted.courseId;
        const std::string quizId = *wanted.quiz.Attribute("id");
        const ServedQuiz* served = store.FindQuiz(courseId, quizId);
        if (!served)
            throw ApplicationError(kQuizNotFound, "Quiz " + quizId + " not found in course " + courseId);
        return "<course id=\"" + XmlEscape(courseId) + "\">" + XmlTextOf(served->quiz) + "</course>";
    });

    model.AddOperation("putQuiz", kQuizUrn, [](ServiceStore& store, const OperationRequest& request) {
        const CourseAndQuiz sent = UsersQuizRequest(store, request);
        CheckQuiz(sent.quiz);
        Store(store, sent.courseId, sent.quiz);
        return std::string();
    });
}

void AddQuiz(QuizServiceModel& model, const std::string& courseId, const std::string& quizXml)
{
    const std::optional<XmlElementView> quiz = QuizServiceDouble::ParseElement(quizXml);
    if (!quiz) {
        ADD_FAILURE() << "the quiz to store does not parse: " << quizXml;
        return;
    }
    model.With([&](ServiceStore& store) { Store(store, courseId, *quiz); });
}

} // namespace tstest
