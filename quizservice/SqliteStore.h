// The quiz service's data in one SQLite file (write-ahead log, so readers
// never wait for a save; versioned schema in PRAGMA user_version). Every
// statement is prepared with bound parameters. Begin() starts one
// transaction per request; Rollback() leaves the file as it was.
//
// Elements keep their attributes exactly (names, order, values): a quiz,
// its questions (each with its version element) and each student's results
// are rows whose attributes are packed into one text column; a student's
// answers are packed into one more column of the student's results row.
#pragma once

#include "quizservice/QuizStore.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace tsquiz {

class SqliteStore : public QuizStore {
public:
    // Opens or creates the database; throws StoreError when it cannot, or
    // when the file holds a schema newer than this program knows.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void Begin() override;          // BEGIN IMMEDIATE: the write lock at once
    void BeginReading() override;   // deferred: readers never wait
    void Commit() override;
    void Rollback() override;

    // Creates the account or gives it a new password (stored as a salted hash).
    void SetUser(const std::string& user, const std::string& password) override;

    std::optional<std::string> PasswordHashOf(const std::string& user) override;
    std::optional<ServedCourse> LoadCourse(const std::string& id) override;
    std::vector<ServedCourse> ListCourses(const std::string& owner) override;
    void SaveCourse(const ServedCourse& course) override;
    std::optional<XmlElement> LoadQuiz(const std::string& courseId, const std::string& quizId) override;
    std::vector<ServedQuiz> ListQuizzes(const std::string& owner) override;
    void SaveQuiz(const std::string& courseId, const XmlElement& quiz) override;
    std::vector<XmlElement> LoadResults(const std::string& courseId, const std::string& quizId) override;
    // Written straight from the stored rows, without elements in between.
    void AppendResultsXml(std::string& xml, const std::string& courseId, const std::string& quizId) override;
    void SaveResults(const std::string& courseId, const std::string& quizId,
                     const std::vector<XmlElement>& entries) override;

private:
    class Statement;
    Statement& Prepared(const char* sql);
    void Execute(const char* sql);
    void Migrate();
    void MigrateToVersion2();
    [[noreturn]] void Fail(const std::string& what);

    sqlite3* db_ = nullptr;
    // The writers of this process take turns here instead of in SQLite's
    // busy handler, which sleeps in growing steps: a queued save then starts
    // as the one before it commits. (Other processes still meet the busy timeout.)
    std::mutex* writers_ = nullptr;
    std::unique_lock<std::mutex> writing_;
    std::map<const char*, std::unique_ptr<Statement>> statements_;
};

} // namespace tsquiz
