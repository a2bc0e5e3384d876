// The quiz service's data kept in memory: for tests, which read and change
// it directly through the public members.
#pragma once

#include "quizservice/QuizStore.h"

#include <map>
#include <string_view>

namespace tsquiz {

struct ServedResults {
    std::string courseId;
    std::string quizId;
    std::vector<XmlElement> entries;
};

class MemoryStore : public QuizStore {
public:
    std::map<std::string, std::string> passwords;  // account -> password
    std::vector<ServedCourse> courses;              // in the order created
    std::vector<ServedQuiz> quizzes;
    std::vector<ServedResults> results;

    ServedCourse* FindCourse(std::string_view id);
    ServedQuiz* FindQuiz(std::string_view courseId, std::string_view quizId);
    ServedResults* FindResults(std::string_view courseId, std::string_view quizId);

    void SetUser(const std::string& user, const std::string& password) override { passwords[user] = password; }
    // A hash of the kept password, made cheap: the data is for tests.
    std::optional<std::string> PasswordHashOf(const std::string& user) override;
    std::optional<ServedCourse> LoadCourse(const std::string& id) override;
    std::vector<ServedCourse> ListCourses(const std::string& owner) override;
    void SaveCourse(const ServedCourse& course) override;
    std::optional<XmlElement> LoadQuiz(const std::string& courseId, const std::string& quizId) override;
    std::vector<ServedQuiz> ListQuizzes(const std::string& owner) override;
    void SaveQuiz(const std::string& courseId, const XmlElement& quiz) override;
    std::vector<XmlElement> LoadResults(const std::string& courseId, const std::string& quizId) override;
    void SaveResults(const std::string& courseId, const std::string& quizId,
                     const std::vector<XmlElement>& entries) override;
};

} // namespace tsquiz
