// The quiz service as the station reaches it: only through the TessalyLib
// objects (TsUser, TsQuiz, TsCourse, TsQuizResults, StudentQuizResult),
// created through the registry and late bound.
#pragma once

#include "station/engine/Automation.h"
#include "station/journal/Job.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// A failure the service reported (or no answer at all): code and text as
// the response object gives them.
class ServiceError : public std::runtime_error {
public:
    ServiceError(int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

// One graded sheet to store.
struct ResultToSave {
    std::string studentId;
    std::string version;
    std::vector<std::pair<int, std::string>> answers; // master number, letters
    std::vector<std::pair<int, int>> points;          // master number, points
    int correct = 0;
    int total = 0;
    double percentage = 0;
};

// A course or quiz the service offers the user, as its list object gives it.
struct Offered {
    std::string courseId;
    std::string id;    // the quiz's id; empty for a course
    std::string title;
};

class Service {
public:
    // The password lives in the TsUser object only, for this process.
    Service(const std::string& url, const std::string& userName, const std::string& password);

    // Signs in (TsUser.Validate); throws ServiceError when the service refuses or cannot be reached.
    void Validate() const;
    // Throw ServiceError with the service's words when it refuses or cannot be reached.
    QuizKey LoadQuiz(const std::string& courseId, const std::string& quizId) const;
    std::vector<Student> LoadClassList(const std::string& courseId) const;
    // The user's courses (TsCourseList) and quizzes (TsQuizList).
    std::vector<Offered> ListCourses() const;
    std::vector<Offered> ListQuizzes() const;
    // One SaveToTsService of every result; throws ServiceError when it is not confirmed.
    void SaveResults(const std::string& courseId, const std::string& quizId, const std::vector<ResultToSave>& results) const;

private:
    void Check(const Remote& response, const std::string& what) const;
    // Every entry of a list object that the service fills (InitFromTsService, Count).
    std::vector<Offered> List(std::u16string_view progId, const std::string& what,
                              const std::function<Offered(const Remote&, int32_t)>& entry) const;
    Remote user_;
    std::string url_, userName_, password_;
};

} // namespace station
