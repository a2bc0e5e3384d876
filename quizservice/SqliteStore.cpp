/*
 * Implements the quiz store on one SQLite connection. The constructor turns on WAL, full sync and
 * foreign keys, then migrates the schema up to kSchemaVersion inside one immediate transaction.
 * Queries go through Prepared, which caches one Statement per SQL string pointer for the
 * connection's lifetime; Statement turns any SQLite error into StoreError after resetting itself.
 * Writers of one file in this process queue on a shared mutex that Begin takes and Commit or
 * Rollback releases. Each save upserts its parent row, looks up its seq, deletes the child rows
 * and reinserts them from position 0.
 */
#include "quizservice/SqliteStore.h"

#include "quizservice/AttributePacking.h"
#include "quizservice/PasswordHash.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>

namespace tsquiz {

namespace {

const int kSchemaVersion = 2;

// The first schema: every answer a row of its own.
const char* const kSchemaVersion1 = R"sql(
CREATE TABLE users (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL
);
CREATE TABLE courses (
    seq INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    owner TEXT NOT NULL
);
CREATE TABLE students (
    course_seq INTEGER NOT NULL REFERENCES courses(seq) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    id TEXT NOT NULL,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    initial TEXT NOT NULL,
    phone TEXT NOT NULL,
    comments TEXT NOT NULL,
    PRIMARY KEY (course_seq, position)
);
CREATE TABLE quizzes (
    seq INTEGER PRIMARY KEY,
    course_id TEXT NOT NULL,
    quiz_id TEXT NOT NULL,
    name TEXT NOT NULL,
    attributes TEXT NOT NULL,
    UNIQUE (course_id, quiz_id)
);
CREATE TABLE questions (
    quiz_seq INTEGER NOT NULL REFERENCES quizzes(seq) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    attributes TEXT NOT NULL,
    version TEXT,
    PRIMARY KEY (quiz_seq, position)
);
CREATE TABLE results (
    seq INTEGER PRIMARY KEY,
    course_id TEXT NOT NULL,
    quiz_id TEXT NOT NULL,
    student_id TEXT NOT NULL,
    attributes TEXT NOT NULL,
    UNIQUE (course_id, quiz_id, student_id)
);
CREATE TABLE answers (
    result_seq INTEGER NOT NULL REFERENCES results(seq) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    attributes TEXT NOT NULL,
    PRIMARY KEY (result_seq, position)
);
)sql";

// Version 2 keeps a student's answers in the student's results row (each
// answer's packed attributes followed by GS): a save of thousands of
// students writes thousands of rows, not a row per answer. Courses are
// listed by owner through an index. MigrateToVersion2 moves the answers.
const char* const kAddAnswersColumn = "ALTER TABLE results ADD COLUMN answers TEXT NOT NULL DEFAULT ''";
// Run only after MigrateToVersion2 has packed every answer into its results row, as the last step
// of that migration.
const char* const kDropAnswersTable = "DROP TABLE answers; CREATE INDEX courses_by_owner ON courses(owner);";

} // namespace

// Owns one prepared statement and finalizes it when destroyed. Every bind and step failure goes
// through Check, which resets the statement before throwing, so a cached statement stays usable
// after an error.
class SqliteStore::Statement {
public:
    Statement(SqliteStore& store, sqlite3_stmt* statement) : store_(store), statement_(statement) {}
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
        // step.
        Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, sqlite3_int64 value)
    {
        Check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Statement& BindNull(int index)
    {
        Check(sqlite3_bind_null(statement_, index));
        return *this;
    }
    // Steps once: true while there is a row.
    bool Step()
    {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        // Any code other than ROW or DONE is an error and throws through Check.
        if (rc != SQLITE_DONE)
            Check(rc);
        return false;
    }
    // Steps through a statement that returns no rows, then resets it.
    void Run()
    {
        while (Step()) {
        }
        // Resetting after the last step ends the statement's hold on the database and clears its
        // bindings, so the cached statement starts clean on its next use.
        Reset();
    }
    void Reset()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    std::string Text(int column)
    {
        // A NULL column gives a null pointer and so an empty string; IsNull is the way to tell
        // NULL from empty text.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string();
    }
    // The column's text, valid until the statement steps or resets.
    std::string_view View(int column)
    {
        // Points into SQLite's own buffer without copying, which keeps reads of large packed
        // columns cheap.
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text ? std::string_view(reinterpret_cast<const char*>(text),
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string_view();
    }
    bool IsNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    sqlite3_int64 Int(int column) { return sqlite3_column_int64(statement_, column); }

private:
    void Check(int rc)
    {
        if (rc != SQLITE_OK) {
            Reset();
            // The reset comes first so the cached statement can be reused once the exception has
            // unwound.
            store_.Fail("database statement failed");
        }
    }

    SqliteStore& store_;
    sqlite3_stmt* statement_;
};

// Resets a statement when the scope that reads its rows ends.
struct Resetting {
    // Captures the statement by reference, so the statement must outlive the guard; the reset then
    // runs on every exit, including an exception while a row is converted.
    explicit Resetting(auto& statement) : reset([&statement] { statement.Reset(); }) {}
    ~Resetting() { reset(); }
    std::function<void()> reset;
};

namespace {

// One lock per database file for all the connections of this process.
std::mutex& WritersOf(const std::string& path)
{
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> writers;
    std::error_code ignored;
    // weakly_canonical maps different spellings of one path to one key, so stores opened on the
    // same file through different paths share a mutex.
    const std::string key = std::filesystem::weakly_canonical(path, ignored).string();
    std::lock_guard lock(guard);
    // When canonicalisation fails the key is empty and the path as given is used instead.
    std::unique_ptr<std::mutex>& writer = writers[key.empty() ? path : key];
    if (!writer)
        writer = std::make_unique<std::mutex>();
    return *writer;
}

} // namespace

SqliteStore::SqliteStore(const std::string& path) : writers_(&WritersOf(path))
{
    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection locking, so each connection must be used
    // by one thread at a time, as a StorePool lease gives.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // A handle may come back even on failure; it is closed here because no destructor runs for
        // a constructor that throws.
        sqlite3_close(db_);
        throw StoreError("cannot open " + path + ": " + message);
    }
    try {
        // Waits up to ten seconds on locks held by other processes before a statement fails with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 10000);
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=FULL");
        Execute("PRAGMA foreign_keys=ON");
        Migrate();
    } catch (...) {
        // Cached statements are finalized before the connection is closed, since sqlite3_close
        // refuses with SQLITE_BUSY while prepared statements remain.
        statements_.clear();
        sqlite3_close(db_);
        throw;
    }
}

SqliteStore::~SqliteStore()
{
    // Statements first, as in the constructor's failure path, so that the close succeeds.
    statements_.clear();
    sqlite3_close(db_);
}

void SqliteStore::Fail(const std::string& what)
{
    throw StoreError(what + ": " + sqlite3_errmsg(db_));
}

void SqliteStore::Execute(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(message);
    }
}

SqliteStore::Statement& SqliteStore::Prepared(const char* sql)
{
    // Keyed by the pointer, not the text: each call site passes a literal and gets its own cached
    // statement, while equal text at another address is prepared again.
    auto& slot = statements_[sql];
    if (!slot) {
        sqlite3_stmt* statement = nullptr;
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            // The empty slot is removed so a later call retries the preparation instead of finding
            // a null statement.
            statements_.erase(sql);
            Fail("cannot prepare a statement");
        }
        slot = std::make_unique<Statement>(*this, statement);
    }
    return *slot;
}

void SqliteStore::Migrate()
{
    // The write lock is taken before user_version is read, so two processes opening a fresh file
    // cannot both create the schema.
    Execute("BEGIN IMMEDIATE");
    try {
        Statement& version = Prepared("PRAGMA user_version");
        version.Step();
        const auto current = version.Int(0);
        version.Reset();
        // For example, a version 3 file is refused here, a new file reads 0 and runs both steps,
        // and a version 1 file runs only MigrateToVersion2.
        if (current > kSchemaVersion)
            throw StoreError("the database has schema version " + std::to_string(current) +
                             "; this program knows up to " + std::to_string(kSchemaVersion));
        if (current < 1)
            Execute(kSchemaVersion1);
        if (current < 2)
            MigrateToVersion2();
        if (current < kSchemaVersion)
            Execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        Execute("COMMIT");
    } catch (...) {
        // Rolls back the partly created or migrated schema, since SQLite's schema changes are
        // transactional, before rethrowing.
        Execute("ROLLBACK");
        throw;
    }
}

void SqliteStore::MigrateToVersion2()
{
    // The column defaults to the empty text, which is what a results row without answers keeps.
    Execute(kAddAnswersColumn);
    {
        // Statements of their own, finalized before the table they read goes.
        auto prepare = [this](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
                Fail("cannot prepare a statement");
            return std::make_unique<Statement>(*this, statement);
        };
        // Ordering by result_seq, then position, groups each result's answers together in their
        // original order, so one pass can pack them.
        const auto answers = prepare("SELECT result_seq, attributes FROM answers ORDER BY result_seq, position");
        const auto update = prepare("UPDATE results SET answers = ?2 WHERE seq = ?1");
        // seq 0 stands for no result yet; flush with nothing gathered writes nothing.
        sqlite3_int64 seq = 0;
        std::string packed;
        // Writes the answers gathered for the current seq. A result that has no answers rows gets
        // no update and keeps the empty default.
        auto flush = [&] {
            if (!packed.empty())
                update->Bind(1, seq).Bind(2, packed).Run();
            packed.clear();
        };
        while (answers->Step()) {
            // For example, rows (5,a), (5,b), (7,c) give results 5 the text a, b each followed by
            // kPackedAnswerEnd, written when seq changes to 7. Results 7 gets c followed by
            // kPackedAnswerEnd, written after the loop.
            if (answers->Int(0) != seq) {
                flush();
                seq = answers->Int(0);
            }
            packed += answers->View(1);
            packed += kPackedAnswerEnd;
        }
        flush();
    }
    // Still inside Migrate's transaction, so a failure here also undoes the new column and the
    // packed answers.
    Execute(kDropAnswersTable);
}

void SqliteStore::Begin()
{
    // If BEGIN throws, turn releases the mutex as it unwinds; only a started transaction hands the
    // lock to writing_, which Commit or Rollback releases.
    std::unique_lock turn(*writers_);
    Prepared("BEGIN IMMEDIATE").Run();
    writing_ = std::move(turn);
}

// A deferred BEGIN takes no lock until the first read and does not take writers_; under WAL the
// reader sees one snapshot while writers go on.
void SqliteStore::BeginReading() { Prepared("BEGIN").Run(); }

void SqliteStore::Commit()
{
    // If COMMIT throws, writing_ still holds the mutex; Rollback releases it.
    Prepared("COMMIT").Run();
    if (writing_.owns_lock())
        writing_.unlock();
}

void SqliteStore::Rollback()
{
    // sqlite3_get_autocommit is nonzero when no transaction is open, whether none was begun or
    // SQLite already ended it after an error, and a ROLLBACK then would itself fail.
    if (!sqlite3_get_autocommit(db_))
        Prepared("ROLLBACK").Run();
    if (writing_.owns_lock())
        writing_.unlock();
}

void SqliteStore::SetUser(const std::string& user, const std::string& password)
{
    // Upsert keyed on the name: a new user is inserted, while an existing one only has its hash
    // replaced.
    Prepared("INSERT INTO users(name, password_hash) VALUES(?1, ?2) "
             "ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash")
        .Bind(1, user)
        .Bind(2, HashPassword(password))
        .Run();
}

std::optional<std::string> SqliteStore::PasswordHashOf(const std::string& user)
{
    Statement& select = Prepared("SELECT password_hash FROM users WHERE name = ?1");
    select.Bind(1, user);
    Resetting reset(select);
    if (!select.Step())
        return std::nullopt;
    // Text copies the value before the Resetting guard resets the statement on return.
    return select.Text(0);
}

std::optional<ServedCourse> SqliteStore::LoadCourse(const std::string& id)
{
    Statement& course = Prepared("SELECT seq, name, owner FROM courses WHERE id = ?1");
    course.Bind(1, id);
    // This statement has no guard, so both paths reset it by hand; its row has to be read before
    // the students query runs.
    if (!course.Step()) {
        course.Reset();
        return std::nullopt;
    }
    // The columns are copied with Text before the reset, which invalidates SQLite's column
    // buffers.
    ServedCourse served{id, course.Text(1), course.Text(2), {}};
    const auto seq = course.Int(0);
    course.Reset();
    Statement& students = Prepared("SELECT id, first_name, last_name, initial, phone, comments FROM students "
                                   "WHERE course_seq = ?1 ORDER BY position");
    students.Bind(1, seq);
    Resetting reset(students);
    while (students.Step())
        served.students.push_back({students.Text(0), students.Text(1), students.Text(2), students.Text(3),
                                   students.Text(4), students.Text(5)});
    return served;
}

std::vector<ServedCourse> SqliteStore::ListCourses(const std::string& owner)
{
    // ORDER BY seq lists courses in the order they were first created, since an upsert keeps an
    // existing row's seq.
    Statement& select = Prepared("SELECT id, name FROM courses WHERE owner = ?1 ORDER BY seq");
    select.Bind(1, owner);
    Resetting reset(select);
    std::vector<ServedCourse> list;
    while (select.Step())
        list.push_back({select.Text(0), select.Text(1), owner, {}});
    return list;
}

void SqliteStore::SaveCourse(const ServedCourse& course)
{
    // The upsert keeps an existing course's seq, so the students rows keyed by it still match;
    // owner and name are simply replaced.
    Prepared("INSERT INTO courses(id, name, owner) VALUES(?1, ?2, ?3) "
             "ON CONFLICT(id) DO UPDATE SET name = excluded.name, owner = excluded.owner")
        .Bind(1, course.id)
        .Bind(2, course.name)
        .Bind(3, course.owner)
        .Run();
    Statement& seqOf = Prepared("SELECT seq FROM courses WHERE id = ?1");
    seqOf.Bind(1, course.id);
    // The upsert just above, in the same transaction, guarantees the row, so Step is not checked.
    seqOf.Step();
    const auto seq = seqOf.Int(0);
    seqOf.Reset();
    // The student list is replaced whole, reinserted in vector order at positions 0, 1, 2 and so
    // on; an empty list leaves the course with no students.
    Prepared("DELETE FROM students WHERE course_seq = ?1").Bind(1, seq).Run();
    Statement& insert = Prepared("INSERT INTO students(course_seq, position, id, first_name, last_name, initial, "
                                 "phone, comments) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    sqlite3_int64 position = 0;
    for (const ServedStudent& student : course.students)
        insert.Bind(1, seq)
            .Bind(2, position++)
            .Bind(3, student.id)
            .Bind(4, student.firstName)
            .Bind(5, student.lastName)
            .Bind(6, student.initial)
            .Bind(7, student.phone)
            .Bind(8, student.comments)
            .Run();
}

std::optional<XmlElement> SqliteStore::LoadQuiz(const std::string& courseId, const std::string& quizId)
{
    Statement& quiz = Prepared("SELECT seq, attributes FROM quizzes WHERE course_id = ?1 AND quiz_id = ?2");
    quiz.Bind(1, courseId).Bind(2, quizId);
    if (!quiz.Step()) {
        quiz.Reset();
        return std::nullopt;
    }
    const auto seq = quiz.Int(0);
    const std::string packed = quiz.Text(1);
    quiz.Reset();
    // Unpacked from the copy in packed, since the statement's buffers are gone after the reset.
    XmlElement element = Unpack("quiz", packed);
    Statement& questions =
        Prepared("SELECT attributes, version FROM questions WHERE quiz_seq = ?1 ORDER BY position");
    questions.Bind(1, seq);
    Resetting reset(questions);
    while (questions.Step()) {
        XmlElement question = Unpack("question", questions.Text(0));
        // A NULL version column means the question had no child; otherwise the single stored child
        // becomes a version element.
        if (!questions.IsNull(1))
            question.children.push_back(Unpack("version", questions.Text(1)));
        element.children.push_back(std::move(question));
    }
    return element;
}

std::vector<ServedQuiz> SqliteStore::ListQuizzes(const std::string& owner)
{
    // Matched through the course id text, so a quiz whose course is absent from courses, or owned
    // by someone else, is left out. Each quiz comes back without its questions.
    Statement& select = Prepared("SELECT q.course_id, q.attributes FROM quizzes q JOIN courses c "
                                 "ON c.id = q.course_id WHERE c.owner = ?1 ORDER BY q.seq");
    select.Bind(1, owner);
    Resetting reset(select);
    std::vector<ServedQuiz> list;
    while (select.Step())
        list.push_back({select.Text(0), Unpack("quiz", select.Text(1))});
    return list;
}

void SqliteStore::SaveQuiz(const std::string& courseId, const XmlElement& quiz)
{
    // A missing id or name attribute is stored as the empty string.
    const std::string quizId = quiz.Attribute("id").value_or("");
    Prepared("INSERT INTO quizzes(course_id, quiz_id, name, attributes) VALUES(?1, ?2, ?3, ?4) "
             "ON CONFLICT(course_id, quiz_id) DO UPDATE SET name = excluded.name, attributes = excluded.attributes")
        .Bind(1, courseId)
        .Bind(2, quizId)
        .Bind(3, quiz.Attribute("name").value_or(""))
        .Bind(4, Pack(quiz))
        .Run();
    Statement& seqOf = Prepared("SELECT seq FROM quizzes WHERE course_id = ?1 AND quiz_id = ?2");
    seqOf.Bind(1, courseId).Bind(2, quizId);
    seqOf.Step();
    const auto seq = seqOf.Int(0);
    seqOf.Reset();
    Prepared("DELETE FROM questions WHERE quiz_seq = ?1").Bind(1, seq).Run();
    Statement& insert =
        Prepared("INSERT INTO questions(quiz_seq, position, attributes, version) VALUES(?1, ?2, ?3, ?4)");
    sqlite3_int64 position = 0;
    // Only a question's first child is stored, packed into the version column; a question without
    // children gets NULL.
    for (const XmlElement& question : quiz.children) {
        insert.Bind(1, seq).Bind(2, position++).Bind(3, Pack(question));
        if (question.children.empty())
            insert.BindNull(4);
        else
            insert.Bind(4, Pack(question.children.front()));
        insert.Run();
    }
}

// Each row becomes a results element with its answers unpacked as children. The views are read
// before the next step, so no column is copied first.
std::vector<XmlElement> SqliteStore::LoadResults(const std::string& courseId, const std::string& quizId)
{
    Statement& results = Prepared("SELECT attributes, answers FROM results WHERE course_id = ?1 AND quiz_id = ?2 "
                                  "ORDER BY seq");
    results.Bind(1, courseId).Bind(2, quizId);
    Resetting reset(results);
    std::vector<XmlElement> entries;
    while (results.Step()) {
        entries.push_back(Unpack("results", results.View(0)));
        UnpackAnswers(entries.back(), results.View(1));
    }
    return entries;
}

// Reads the same rows, in the same seq order, as LoadResults. Each row yields a results element
// written by AppendPackedElement, then one student_answer element per packed answer.
void SqliteStore::AppendResultsXml(std::string& xml, const std::string& courseId, const std::string& quizId)
{
    Statement& results = Prepared("SELECT attributes, answers FROM results WHERE course_id = ?1 AND quiz_id = ?2 "
                                  "ORDER BY seq");
    results.Bind(1, courseId).Bind(2, quizId);
    Resetting reset(results);
    while (results.Step()) {
        AppendPackedElement(xml, "results", results.View(0));
        ForEachAnswer(results.View(1), [&](std::string_view answer) { AppendPackedElement(xml, "student_answer", answer); });
    }
}

// One upsert per entry, keyed on student_id within the quiz. Students missing from entries keep
// their earlier rows, and when an id repeats in the vector, the last entry is what stays stored.
void SqliteStore::SaveResults(const std::string& courseId, const std::string& quizId,
                              const std::vector<XmlElement>& entries)
{
    Statement& upsert = Prepared("INSERT INTO results(course_id, quiz_id, student_id, attributes, answers) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(course_id, quiz_id, student_id) "
                                 "DO UPDATE SET attributes = excluded.attributes, answers = excluded.answers");
    for (const XmlElement& entry : entries)
        upsert.Bind(1, courseId)
            .Bind(2, quizId)
            .Bind(3, entry.Attribute("student_id").value_or(""))
            .Bind(4, Pack(entry))
            .Bind(5, PackAnswers(entry.children))
            .Run();
}

} // namespace tsquiz
