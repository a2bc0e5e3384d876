/*
 * Wraps a late-bound user object that holds the service address and credentials and is passed into
 * every other request object. Each request creates its object by program id and calls a method
 * such as InitFromTsService or SaveToTsService. The returned response goes to Check, which throws
 * ServiceError with the response's code and text unless IsSuccess is true. Results are then read
 * from properties of the filled object, indexed per entry for lists and per student for a course.
 */
#include "station/engine/Service.h"

#include "station/grading/QuizLoader.h"

namespace station {

// The credentials are set on the user object and also kept in members, because Validate passes
// them again as arguments.
Service::Service(const std::string& url, const std::string& userName, const std::string& password)
    : user_(Remote::Create(u"TessalyLib.TsUser")), url_(url), userName_(userName), password_(password)
{
    user_.Put(u"ServerURL", Text(url));
    user_.Put(u"UserName", Text(userName));
    user_.Put(u"Password", Text(password));
}

void Service::Check(const Remote& response, const std::string& what) const
{
    // Only IsSuccess decides; code and text are read only to build the exception.
    if (response.Bool(u"IsSuccess"))
        return;
    int32_t code = response.Long(u"ErrorCode");
    std::string text = response.Text(u"ErrorText");
    // For what "cannot load course X", text "denied" and code 5, the message reads "cannot load
    // course X: denied (code 5)"; an empty text is replaced by a fixed phrase.
    throw ServiceError(code, what + ": " + (text.empty() ? "the service gave no reason" : text) + " (code " +
                                 std::to_string(code) + ")");
}

void Service::Validate() const
{
    Remote response = user_.Object(u"Validate", {Text(url_), Text(userName_), Text(password_)});
    Check(response, "cannot sign in to " + url_ + " as " + userName_);
}

QuizKey Service::LoadQuiz(const std::string& courseId, const std::string& quizId) const
{
    Remote quiz = Remote::Create(u"TessalyLib.TsQuiz");
    // The quiz object fills itself from the service through the user object; the key is then read
    // from the quiz object itself, not from the response.
    Remote response = quiz.Object(u"InitFromTsService", {Object(user_), Text(courseId), Text(quizId)});
    Check(response, "cannot load quiz " + quizId + " of course " + courseId);
    QuizKey key = LoadQuizKey(quiz.Get());
    // A successful response whose parsed key has no id is still treated as a failure, with code 0.
    if (key.id.empty())
        throw ServiceError(0, "quiz " + quizId + " of course " + courseId + " came back empty");
    return key;
}

std::vector<Student> Service::LoadClassList(const std::string& courseId) const
{
    Remote course = Remote::Create(u"TessalyLib.TsCourse");
    Remote response = course.Object(u"InitFromTsService", {Object(user_), Text(courseId)});
    Check(response, "cannot load course " + courseId);
    std::vector<Student> students;
    // Students are fetched one by one by zero-based index up to StudentCount; a count of zero or
    // less yields an empty list.
    int32_t count = course.Long(u"StudentCount");
    for (int32_t i = 0; i < count; ++i) {
        Remote s = course.Object(u"Student", {Long(i)});
        students.push_back({s.Text(u"Id"), s.Text(u"FirstName"), s.Text(u"LastName")});
    }
    return students;
}

std::vector<Offered> Service::List(std::u16string_view progId, const std::string& what,
                                   const std::function<Offered(const Remote&, int32_t)>& entry) const
{
    Remote list = Remote::Create(progId);
    // The list object fills itself from the service; Count then bounds the indexes passed to
    // entry, which reads the list's indexed properties.
    Check(list.Object(u"InitFromTsService", {Object(user_)}), "cannot list the " + what + " of " + userName_);
    std::vector<Offered> entries;
    const int32_t count = list.Long(u"Count");
    for (int32_t i = 0; i < count; ++i)
        entries.push_back(entry(list, i));
    return entries;
}

std::vector<Offered> Service::ListCourses() const
{
    return List(u"TessalyLib.TsCourseList", "courses", [](const Remote& list, int32_t i) {
        // Courses carry no quiz id, so the middle field stays empty.
        return Offered{list.Text(u"CourseId", {Long(i)}), "", list.Text(u"CourseTitle", {Long(i)})};
    });
}

std::vector<Offered> Service::ListQuizzes() const
{
    return List(u"TessalyLib.TsQuizList", "quizzes", [](const Remote& list, int32_t i) {
        return Offered{list.Text(u"CourseId", {Long(i)}), list.Text(u"QuizId", {Long(i)}), list.Text(u"QuizTitle", {Long(i)})};
    });
}

void Service::SaveResults(const std::string& courseId, const std::string& quizId,
                          const std::vector<ResultToSave>& results) const
{
    Remote set = Remote::Create(u"TessalyLib.TsQuizResults");
    set.Put(u"CourseId", Text(courseId));
    set.Put(u"QuizId", Text(quizId));
    // Each result repeats the course and quiz ids and is added to the set by a property call that
    // takes the result as its argument. Nothing is sent until the single SaveToTsService below, so
    // one Check covers the whole set.
    for (const ResultToSave& r : results) {
        Remote result = Remote::Create(u"TessalyLib.StudentQuizResult");
        result.Put(u"CourseId", Text(courseId));
        result.Put(u"QuizId", Text(quizId));
        result.Put(u"StudentId", Text(r.studentId));
        result.Put(u"Version", Text(r.version));
        // Answers and points are indexed by master question number, not by the number on the
        // sheet.
        for (const auto& [master, letters] : r.answers)
            result.Put(u"Answer", Text(letters), {Long(master)});
        for (const auto& [master, points] : r.points)
            result.Put(u"AnswerPoints", Long(points), {Long(master)});
        result.Put(u"CorrectAnswerCount", Long(r.correct));
        result.Put(u"TotalPoints", Long(r.total));
        result.Put(u"Percentage", Variant::FromDouble(r.percentage));
        set.Get(u"AddStudentQuizResult", {Object(result)});
    }
    Remote response = set.Object(u"SaveToTsService", {Object(user_)});
    Check(response, "the service did not store the results");
}

} // namespace station
