// Where the quiz service keeps its data: accounts, courses with their
// students, quizzes (kept as the element the client stored, with its
// questions and versions) and results (per course and quiz, one entry per
// student: the results element with the student's answer elements as its
// children). The service runs each request between Begin() (a request that
// writes) or BeginReading() and Commit(), or Rollback() when the request
// fails, and writes only after it has checked the whole request.
#pragma once

#include "quizservice/PasswordHash.h"
#include "quizservice/XmlElement.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tsquiz {

struct ServedStudent {
    std::string id;
    std::string firstName;
    std::string lastName;
    std::string initial;
    std::string phone;
    std::string comments;
};

struct ServedCourse {
    std::string id;
    std::string name;
    std::string owner;  // the account whose course list shows it
    std::vector<ServedStudent> students;
};

struct ServedQuiz {
    std::string courseId;
    XmlElement quiz;
};

// Storage failed (disk full, database locked past its wait, corruption).
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class QuizStore {
public:
    virtual ~QuizStore() = default;

    virtual void Begin() {}
    virtual void BeginReading() { Begin(); }
    virtual void Commit() {}
    virtual void Rollback() {}

    // Creates the account or gives it a new password (kept as a salted hash).
    virtual void SetUser(const std::string& user, const std::string& password) = 0;
    // The account's stored password hash (see PasswordHash.h), or nullopt.
    virtual std::optional<std::string> PasswordHashOf(const std::string& user) = 0;
    // Whether the password is the account's (runs the slow hash).
    bool CheckLogin(const std::string& user, const std::string& password)
    {
        const std::optional<std::string> stored = PasswordHashOf(user);
        return stored && VerifyPassword(password, *stored);
    }

    // The course with its students.
    virtual std::optional<ServedCourse> LoadCourse(const std::string& id) = 0;
    // The courses of one account in the order created (students may be left out).
    virtual std::vector<ServedCourse> ListCourses(const std::string& owner) = 0;
    // Creates the course or replaces its name and students.
    virtual void SaveCourse(const ServedCourse& course) = 0;

    virtual std::optional<XmlElement> LoadQuiz(const std::string& courseId, const std::string& quizId) = 0;
    // The quizzes of the account's courses, in the order first stored.
    virtual std::vector<ServedQuiz> ListQuizzes(const std::string& owner) = 0;
    // Creates the quiz or replaces the one with its identifier.
    virtual void SaveQuiz(const std::string& courseId, const XmlElement& quiz) = 0;

    // The entries in the order the students were first stored.
    virtual std::vector<XmlElement> LoadResults(const std::string& courseId, const std::string& quizId) = 0;
    // The same written as getResults sends them: each student's results
    // element, empty, followed by the student's answer elements.
    virtual void AppendResultsXml(std::string& xml, const std::string& courseId, const std::string& quizId)
    {
        for (const XmlElement& entry : LoadResults(courseId, quizId)) {
            AppendXmlText(xml, entry, true);
            for (const XmlElement& answer : entry.children)
                AppendXmlText(xml, answer);
        }
    }
    // Replaces the students' entries it is given and keeps the others.
    virtual void SaveResults(const std::string& courseId, const std::string& quizId,
                             const std::vector<XmlElement>& entries) = 0;
};

} // namespace tsquiz
