/*
 * Implements the store over one libpq connection. Run sends a statement: plainly when it has no
 * parameters, otherwise prepared once per statement text and cached in prepared_. Checked turns
 * any unsuccessful status into a StoreError, and Result owns each PGresult. The constructor
 * connects and runs Migrate, which creates the schema once under a transaction-wide advisory lock.
 * Courses and quizzes are upserted, and their students or questions are deleted and reinserted by
 * position. Results are upserted with one statement per save. Apart from Migrate, no method begins
 * a transaction of its own.
 */
#include "quizservice/PgStore.h"

#include "quizservice/AttributePacking.h"
#include "quizservice/PasswordHash.h"

#include <libpq-fe.h>

#include <unordered_map>
#include <vector>

namespace tsquiz {

namespace {

// Migrate refuses a database whose version is higher than this, and gives the schema only to one
// without a version row.
const int kSchemaVersion = 2;
// Taken by every process that brings the schema up to date: the first
// creates it, the others then find it made.
const char* const kMigrationLock = "SELECT pg_advisory_xact_lock(7306021548)";

// The tables of schema version 2, as the SQLite store's: a student's
// answers packed into the student's results row.
const char* const kSchema = R"sql(
CREATE TABLE users (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL
);
CREATE TABLE courses (
    seq BIGSERIAL PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    owner TEXT NOT NULL
);
CREATE INDEX courses_by_owner ON courses(owner);
CREATE TABLE students (
    course_seq BIGINT NOT NULL REFERENCES courses(seq) ON DELETE CASCADE,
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
    seq BIGSERIAL PRIMARY KEY,
    course_id TEXT NOT NULL,
    quiz_id TEXT NOT NULL,
    name TEXT NOT NULL,
    attributes TEXT NOT NULL,
    UNIQUE (course_id, quiz_id)
);
CREATE TABLE questions (
    quiz_seq BIGINT NOT NULL REFERENCES quizzes(seq) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    attributes TEXT NOT NULL,
    version TEXT,
    PRIMARY KEY (quiz_seq, position)
);
CREATE TABLE results (
    seq BIGSERIAL PRIMARY KEY,
    course_id TEXT NOT NULL,
    quiz_id TEXT NOT NULL,
    student_id TEXT NOT NULL,
    attributes TEXT NOT NULL,
    answers TEXT NOT NULL DEFAULT '',
    UNIQUE (course_id, quiz_id, student_id)
);
)sql";

// A PostgreSQL array literal of texts: every element quoted, with its
// quotes and backslashes escaped (any other byte stands as it is).
std::string TextArray(const std::vector<std::string>& items)
{
    // Reserves the size before escapes: two braces, plus two quotes and a comma per item. Escapes
    // may grow the literal past this.
    std::size_t size = 2;
    for (const std::string& item : items)
        size += item.size() + 3;
    std::string literal;
    literal.reserve(size);
    literal += '{';
    for (const std::string& item : items) {
        // Right after the '{' the literal has size 1, so a comma goes before every element but the
        // first, even when that first element is an empty string.
        if (literal.size() > 1)
            literal += ',';
        literal += '"';
        for (const char c : item) {
            // For example, a"b becomes "a\"b" inside the braces.
            if (c == '"' || c == '\\')
                literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    literal += '}';
    return literal;
}

} // namespace

bool IsPostgresUri(const std::string& db)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// One statement's result, cleared when it goes.
class PgStore::Result {
public:
    // Result takes ownership of the PGresult. A moved-from Result holds null, which PQclear
    // ignores.
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int Rows() const { return PQntuples(result_); }
    std::string Text(int row, int column) const
    {
        // PQgetlength gives the byte length, so the text is copied whole. For a NULL field
        // PQgetvalue gives an empty string, so use IsNull to tell the two apart.
        return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    // The view points into the PGresult and is valid only while this Result lives.
    std::string_view View(int row, int column) const
    {
        return std::string_view(PQgetvalue(result_, row, column),
                                static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }

private:
    PGresult* result_;
};

PgStore::PgStore(const std::string& uri)
{
    // PQconnectdb returns null only when memory runs out; otherwise its status tells whether the
    // connection is usable.
    connection_ = PQconnectdb(uri.c_str());
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
        // The connection is freed even when it failed to open, because the destructor will not run
        // after the constructor throws.
        PQfinish(connection_);
        throw StoreError("cannot connect to the PostgreSQL database: " + message);
    }
    try {
        // Keeps notices below warning level, such as the ones CREATE TABLE IF NOT EXISTS gives for
        // an existing table, from being sent to the client.
        Run("SET client_min_messages = warning");
        Migrate();
    } catch (...) {
        // A throwing constructor runs no destructor, so the connection is closed here before the
        // exception goes on.
        PQfinish(connection_);
        throw;
    }
}

PgStore::~PgStore() { PQfinish(connection_); }

PgStore::Result PgStore::Run(const char* sql, std::initializer_list<const std::string*> parameters)
{
    // The pointers point into the callers' strings, which outlive the call because the parameters
    // are passed by address.
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string* parameter : parameters) {
        values.push_back(parameter->c_str());
        lengths.push_back(static_cast<int>(parameter->size()));
    }
    // Without parameters a text may hold several statements (the schema).
    if (values.empty())
        return Checked(PQexec(connection_, sql));
    // With them it is prepared once per connection: the server parses and
    // plans it once, not at every request.
    auto [prepared, added] = prepared_.try_emplace(sql);
    if (added) {
        prepared->second = "tsquiz_" + std::to_string(++statementsPrepared_);
        try {
            Checked(PQprepare(connection_, prepared->second.c_str(), sql, static_cast<int>(values.size()), nullptr));
        } catch (...) {
            // A failed prepare drops the entry, so the next call prepares again rather than
            // running a name the server never created.
            prepared_.erase(prepared);
            throw;
        }
    }
    return Checked(PQexecPrepared(connection_, prepared->second.c_str(), static_cast<int>(values.size()),
                                  values.data(), lengths.data(), nullptr, 0));
}

PgStore::Result PgStore::Checked(PGresult* raw)
{
    const ExecStatusType status = PQresultStatus(raw);  // PGRES_FATAL_ERROR for no result (no memory)
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // When there is no result object, the connection's last message is used instead.
        std::string message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection_);
        PQclear(raw);
        // libpq messages end in a newline; trimming it keeps the StoreError text on one line.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw StoreError("database statement failed: " + message);
    }
    return Result(raw);
}

void PgStore::Migrate()
{
    Begin();
    try {
        Run(kMigrationLock);
        Run("CREATE TABLE IF NOT EXISTS tsquiz_schema (version INTEGER NOT NULL)");
        const Result version = Run("SELECT version FROM tsquiz_schema");
        // An empty version table reads as version 0.
        const int current = version.Rows() ? std::stoi(version.Text(0, 0)) : 0;
        if (current > kSchemaVersion)
            throw StoreError("the database has schema version " + std::to_string(current) +
                             "; this program knows up to " + std::to_string(kSchemaVersion));
        // Versions 1 and 2 are both taken as current and left as found.
        if (current < 1) {
            Run(kSchema);
            Run("INSERT INTO tsquiz_schema(version) VALUES (2)");
        }
        Commit();
    } catch (...) {
        // Rollback acts only when a transaction is open, so it does no harm even if BEGIN itself
        // failed.
        Rollback();
        throw;
    }
}

void PgStore::Begin() { Run("BEGIN"); }
// A read-only transaction makes the server refuse any write inside it.
void PgStore::BeginReading() { Run("BEGIN READ ONLY"); }
void PgStore::Commit() { Run("COMMIT"); }

void PgStore::Rollback()
{
    // The ROLLBACK result is cleared unchecked: this runs while an exception is being handled, and
    // a throw here would replace that exception.
    if (PQtransactionStatus(connection_) != PQTRANS_IDLE)
        PQclear(PQexec(connection_, "ROLLBACK"));
}

void PgStore::SetUser(const std::string& user, const std::string& password)
{
    // Each call makes a new salted hash at the default strength; for an existing user, the upsert
    // overwrites the old hash.
    const std::string hash = HashPassword(password);
    Run("INSERT INTO users(name, password_hash) VALUES($1, $2) "
        "ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash",
        {&user, &hash});
}

std::optional<std::string> PgStore::PasswordHashOf(const std::string& user)
{
    // The user name is matched exactly; no row means no account, which the caller learns as
    // nullopt.
    const Result row = Run("SELECT password_hash FROM users WHERE name = $1", {&user});
    if (!row.Rows())
        return std::nullopt;
    return row.Text(0, 0);
}

std::optional<ServedCourse> PgStore::LoadCourse(const std::string& id)
{
    const Result course = Run("SELECT seq, name, owner FROM courses WHERE id = $1", {&id});
    if (!course.Rows())
        return std::nullopt;
    // The fields are id, name, owner and students, in that order; students are filled in below.
    ServedCourse served{id, course.Text(0, 1), course.Text(0, 2), {}};
    // Students are linked to the course by its seq, not by its public id.
    const std::string seq = course.Text(0, 0);
    const Result students = Run("SELECT id, first_name, last_name, initial, phone, comments FROM students "
                                "WHERE course_seq = $1 ORDER BY position",
                                {&seq});
    for (int row = 0; row < students.Rows(); ++row)
        served.students.push_back({students.Text(row, 0), students.Text(row, 1), students.Text(row, 2),
                                   students.Text(row, 3), students.Text(row, 4), students.Text(row, 5)});
    return served;
}

std::vector<ServedCourse> PgStore::ListCourses(const std::string& owner)
{
    // Courses come back in seq order, the order in which they were first inserted, because an
    // upsert keeps its row's seq.
    const Result rows = Run("SELECT id, name FROM courses WHERE owner = $1 ORDER BY seq", {&owner});
    std::vector<ServedCourse> list;
    for (int row = 0; row < rows.Rows(); ++row)
        list.push_back({rows.Text(row, 0), rows.Text(row, 1), owner, {}});
    return list;
}

void PgStore::SaveCourse(const ServedCourse& course)
{
    // RETURNING seq gives the row's seq whether it was inserted or updated, so the students below
    // attach to the same course row.
    const std::string seq = Run("INSERT INTO courses(id, name, owner) VALUES($1, $2, $3) "
                                "ON CONFLICT(id) DO UPDATE SET name = excluded.name, owner = excluded.owner "
                                "RETURNING seq",
                                {&course.id, &course.name, &course.owner})
                                .Text(0, 0);
    // Students are replaced whole: they get positions 0, 1, 2 in the vector's order, which
    // LoadCourse restores with ORDER BY position.
    Run("DELETE FROM students WHERE course_seq = $1", {&seq});
    int position = 0;
    for (const ServedStudent& student : course.students) {
        const std::string at = std::to_string(position++);
        Run("INSERT INTO students(course_seq, position, id, first_name, last_name, initial, phone, comments) "
            "VALUES($1, $2, $3, $4, $5, $6, $7, $8)",
            {&seq, &at, &student.id, &student.firstName, &student.lastName, &student.initial, &student.phone,
             &student.comments});
    }
}

std::optional<XmlElement> PgStore::LoadQuiz(const std::string& courseId, const std::string& quizId)
{
    const Result quiz = Run("SELECT seq, attributes FROM quizzes WHERE course_id = $1 AND quiz_id = $2",
                            {&courseId, &quizId});
    if (!quiz.Rows())
        return std::nullopt;
    // A quiz's own attributes are kept packed in one column. Its questions come back in saved
    // order, each with at most one version child; a NULL version means the question has none.
    XmlElement element = Unpack("quiz", quiz.View(0, 1));
    const std::string seq = quiz.Text(0, 0);
    const Result questions =
        Run("SELECT attributes, version FROM questions WHERE quiz_seq = $1 ORDER BY position", {&seq});
    for (int row = 0; row < questions.Rows(); ++row) {
        XmlElement question = Unpack("question", questions.View(row, 0));
        if (!questions.IsNull(row, 1))
            question.children.push_back(Unpack("version", questions.View(row, 1)));
        element.children.push_back(std::move(question));
    }
    return element;
}

std::vector<ServedQuiz> PgStore::ListQuizzes(const std::string& owner)
{
    // The join leaves out quizzes whose course_id has no course row.
    const Result rows = Run("SELECT q.course_id, q.attributes FROM quizzes q JOIN courses c ON c.id = q.course_id "
                            "WHERE c.owner = $1 ORDER BY q.seq",
                            {&owner});
    std::vector<ServedQuiz> list;
    for (int row = 0; row < rows.Rows(); ++row)
        list.push_back({rows.Text(row, 0), Unpack("quiz", rows.View(row, 1))});
    return list;
}

void PgStore::SaveQuiz(const std::string& courseId, const XmlElement& quiz)
{
    // A quiz without an id or a name is stored with an empty one.
    const std::string quizId = quiz.Attribute("id").value_or("");
    const std::string name = quiz.Attribute("name").value_or("");
    const std::string packed = Pack(quiz);
    const std::string seq = Run("INSERT INTO quizzes(course_id, quiz_id, name, attributes) VALUES($1, $2, $3, $4) "
                                "ON CONFLICT(course_id, quiz_id) DO UPDATE SET name = excluded.name, "
                                "attributes = excluded.attributes RETURNING seq",
                                {&courseId, &quizId, &name, &packed})
                                .Text(0, 0);
    // As with students, the questions are deleted and reinserted, taking positions in the order of
    // the quiz's children.
    Run("DELETE FROM questions WHERE quiz_seq = $1", {&seq});
    int position = 0;
    for (const XmlElement& question : quiz.children) {
        const std::string at = std::to_string(position++);
        const std::string attributes = Pack(question);
        // Only a question's first child is stored, as its version column; a question with no
        // children stores NULL there.
        if (question.children.empty()) {
            Run("INSERT INTO questions(quiz_seq, position, attributes) VALUES($1, $2, $3)", {&seq, &at, &attributes});
        } else {
            const std::string version = Pack(question.children.front());
            Run("INSERT INTO questions(quiz_seq, position, attributes, version) VALUES($1, $2, $3, $4)",
                {&seq, &at, &attributes, &version});
        }
    }
}

std::vector<XmlElement> PgStore::LoadResults(const std::string& courseId, const std::string& quizId)
{
    // Rows come back in seq order, the order in which each student was first saved, because an
    // upsert keeps its row's seq.
    const Result rows = Run("SELECT attributes, answers FROM results WHERE course_id = $1 AND quiz_id = $2 "
                            "ORDER BY seq",
                            {&courseId, &quizId});
    std::vector<XmlElement> entries;
    for (int row = 0; row < rows.Rows(); ++row) {
        entries.push_back(Unpack("results", rows.View(row, 0)));
        UnpackAnswers(entries.back(), rows.View(row, 1));
    }
    return entries;
}

void PgStore::SaveResults(const std::string& courseId, const std::string& quizId,
                          const std::vector<XmlElement>& entries)
{
    // One statement for the whole save, not a round trip per student. A
    // student given twice keeps the later entry in the first one's place, as
    // one upsert after another would.
    std::vector<std::string> students, attributes, answers;
    std::unordered_map<std::string, std::size_t> place;
    for (const XmlElement& entry : entries) {
        // Entries without a student_id share the empty id. For example, entries for s1, s2, s1
        // give students [s1, s2], and s1's slot holds the third entry's attributes and answers.
        const auto [at, added] = place.try_emplace(entry.Attribute("student_id").value_or(""), students.size());
        if (added) {
            students.push_back(at->first);
            attributes.emplace_back();
            answers.emplace_back();
        }
        attributes[at->second] = Pack(entry);
        answers[at->second] = PackAnswers(entry.children);
    }
    // With no entries nothing is sent.
    if (students.empty())
        return;
    // The three arrays hold one element per distinct student in the same order, and unnest pairs
    // them row by row.
    const std::string studentArray = TextArray(students), attributeArray = TextArray(attributes),
                      answerArray = TextArray(answers);
    // Two saves that share students could each hold a row the other waits
    // for (PostgreSQL would then fail one). A lock per student, taken in one
    // order by every save before any of its rows, makes the later one wait
    // instead. A volatile function in a select list runs after its ORDER BY,
    // and the one row of `locked` is made before the first row is inserted.
    Run("WITH locked AS (SELECT count(*) FROM (SELECT pg_advisory_xact_lock(7306, k) FROM (SELECT DISTINCT "
        "hashtext($1 || chr(10) || $2 || chr(10) || s) AS k FROM unnest($3::text[]) AS u(s)) AS keys ORDER BY k) "
        "AS taken) "
        "INSERT INTO results(course_id, quiz_id, student_id, attributes, answers) "
        "SELECT $1, $2, s, a, n FROM locked, unnest($3::text[], $4::text[], $5::text[]) WITH ORDINALITY AS t(s, a, n, i) "
        "ORDER BY i "
        "ON CONFLICT(course_id, quiz_id, student_id) DO UPDATE SET attributes = excluded.attributes, "
        "answers = excluded.answers",
        {&courseId, &quizId, &studentArray, &attributeArray, &answerArray});
}

} // namespace tsquiz
