// The quiz service's data in a PostgreSQL database, through libpq: several
// tsquizd processes, on one machine or several, may serve one database.
// The schema is created and migrated in one transaction under an advisory
// lock (processes may start together on an empty database), versioned as
// the SQLite store's is (tsquiz_schema.version). Each request is one
// transaction at READ COMMITTED. A save of a course or quiz starts by
// upserting the row it replaces, which serialises saves of the same one; a
// save of results first takes a lock for each of its students, in one order
// for all saves, then upserts their rows. So two saves of different students
// lose nothing, two of the same student leave one of them whole, and saves
// that share students in any order wait for each other rather than deadlock.
// Statements have bound parameters only.
#pragma once

#include "quizservice/QuizStore.h"

#include <memory>
#include <string>
#include <unordered_map>

struct pg_conn;
struct pg_result;

namespace tsquiz {

// Whether `db` names a PostgreSQL database (a postgresql:// or postgres:// URI).
bool IsPostgresUri(const std::string& db);

class PgStore : public QuizStore {
public:
    // Connects and brings the schema up to date; throws StoreError.
    explicit PgStore(const std::string& uri);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    void Begin() override;
    void BeginReading() override;
    void Commit() override;
    void Rollback() override;

    void SetUser(const std::string& user, const std::string& password) override;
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

private:
    class Result;
    Result Run(const char* sql, std::initializer_list<const std::string*> parameters = {});
    // Takes the result; throws StoreError when the statement failed.
    Result Checked(pg_result* raw);
    void Migrate();

    pg_conn* connection_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // statement text -> name on this connection
    unsigned statementsPrepared_ = 0;
};

} // namespace tsquiz
