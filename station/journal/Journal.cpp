/*
 * Keeps a job in one SQLite file and turns it back into objects. Create refuses a file that
 * already holds a job. It then sets WAL and FULL sync, and writes the schema, the application id,
 * the schema version and the header in one immediate transaction. Open checks that the file
 * exists, runs CheckSchema, and reads the header into header_. Each sheet is one row, inserted by
 * AppendRaw and then filled in place by the Store methods, keyed by its sequence number. List
 * fields are flattened to text by the Join helpers, and ReadSheet splits them back, so each writer
 * and its reader must keep the same format.
 */
#include "station/journal/Journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <sstream>

namespace station {

namespace {

// "TSST": tells our journals from other SQLite files.
constexpr int64_t kApplicationId = 0x54535354;

// In sheets, a NULL decoded or graded column means that step has not run yet, and NULL fix_student
// or fix_version means no correction to that field. WriteHeader inserts questions and students by
// position and ReadHeader reads them by column index, so these column orders must not change.
constexpr const char* kSchema = R"(
CREATE TABLE job(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE questions(position INTEGER PRIMARY KEY, master INTEGER NOT NULL, type INTEGER NOT NULL,
  points INTEGER NOT NULL, penalty INTEGER NOT NULL, score_mode INTEGER NOT NULL, or_operator INTEGER NOT NULL,
  key TEXT NOT NULL, version_a INTEGER, version_b INTEGER, version_c INTEGER, version_d INTEGER, version_e INTEGER);
CREATE TABLE students(position INTEGER PRIMARY KEY, id TEXT NOT NULL, first_name TEXT NOT NULL, last_name TEXT NOT NULL);
CREATE TABLE sheets(
  sequence INTEGER PRIMARY KEY,
  raw BLOB NOT NULL,
  received_at TEXT NOT NULL,
  decoded INTEGER, decode_error TEXT, fields TEXT, dec_student TEXT, dec_version TEXT, dec_answers TEXT, dec_subjective INTEGER,
  fix_student TEXT, fix_version TEXT, fix_answers TEXT, discarded INTEGER NOT NULL DEFAULT 0,
  graded INTEGER, student TEXT, version TEXT, answers TEXT, master_answers TEXT, points TEXT, total INTEGER,
  correct INTEGER, percentage REAL, reasons TEXT, notes TEXT,
  upload_state TEXT NOT NULL DEFAULT 'pending', upload_note TEXT NOT NULL DEFAULT '', uploaded_digest TEXT NOT NULL DEFAULT ''
);
)";

// Formats the current UTC time as year-month-dayThour:minute:secondZ, 20 characters, which fits
// the 32-byte buffer; gmtime_r fills the caller's struct instead of a shared one.
std::string Now()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Puts the separator only between items, so both an empty vector and a vector holding one empty
// string give "", which is why JoinAnswers adds a marker.
std::string Join(const std::vector<std::string>& items, char separator)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += separator;
        text += items[i];
    }
    return text;
}

// Empty text gives no items; otherwise it gives exactly count(separator)+1 items, empty ones kept:
// "a,,b" gives "a", "", "b" and "a," gives "a", "".
std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    items.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1);
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        items.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return items;
        start = end + 1;
    }
}

// Comma list of decimal numbers, e.g. {2, 0, -1} gives "2,0,-1"; SplitPoints reverses it, and
// empty text gives no points.
std::string JoinPoints(const std::vector<int>& points)
{
    std::string text;
    for (size_t i = 0; i < points.size(); ++i)
        text += (i ? "," : "") + std::to_string(points[i]);
    return text;
}

// std::stoi throws std::invalid_argument on an item that is not a number.
std::vector<int> SplitPoints(const std::string& text)
{
    std::vector<int> points;
    for (const std::string& item : Split(text, ','))
        points.push_back(std::stoi(item));
    return points;
}

// Each pair becomes "n=letters" joined by ';', e.g. (3,"AB") and (7,"") give "3=AB;7=".
std::string JoinCorrectedAnswers(const std::vector<std::pair<int, std::string>>& answers)
{
    std::string text;
    for (const auto& [n, letters] : answers)
        text += (text.empty() ? "" : ";") + std::to_string(n) + "=" + letters;
    return text;
}

// Items with no '=' are skipped; the letters are everything after the first '=', so "3=AB;7="
// gives (3,"AB") and (7,"").
std::vector<std::pair<int, std::string>> SplitCorrectedAnswers(const std::string& text)
{
    std::vector<std::pair<int, std::string>> answers;
    for (const std::string& item : Split(text, ';')) {
        size_t equals = item.find('=');
        if (equals != std::string::npos)
            answers.emplace_back(std::stoi(item.substr(0, equals)), item.substr(equals + 1));
    }
    return answers;
}

// Any text other than the two known names, including the column default 'pending', reads as
// Pending.
UploadState ParseUploadState(const std::string& text)
{
    if (text == "confirmed")
        return UploadState::Confirmed;
    if (text == "refused")
        return UploadState::Refused;
    return UploadState::Pending;
}

// Only a successful stat counts, so a path stat cannot reach is treated as absent.
bool FileExists(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

// ReadSheet reads these columns by index 0 to 27, so their order here fixes those indexes.
constexpr const char* kSheetColumns =
    "sequence, raw, received_at, decoded, decode_error, fields, dec_student, dec_version, dec_answers, dec_subjective, "
    "fix_student, fix_version, fix_answers, discarded, graded, student, version, answers, master_answers, points, total, "
    "correct, percentage, reasons, notes, upload_state, upload_note, uploaded_digest";

SheetRow ReadSheet(const Statement& s, bool outcome)
{
    SheetRow row;
    row.sequence = s.Int(0);
    row.raw = s.Blob(1);
    row.receivedAt = s.Text(2);
    if (!s.IsNull(3)) {
        Decode d;
        // A failed decode (decoded = 0) still yields a Decode, with ok false and its error text.
        d.ok = s.Int(3) != 0;
        d.error = s.Text(4);
        if (outcome)
            d.fields = s.Text(5);
        d.student = s.Text(6);
        d.version = s.Text(7);
        d.answers = SplitAnswers(s.Text(8));
        d.subjective = static_cast<int>(s.Int(9));
        row.decode = std::move(d);
    }
    // NULL reads as nullopt, which tells "not corrected" apart from a correction to empty text.
    row.correction.student = s.OptionalText(10);
    row.correction.version = s.OptionalText(11);
    row.correction.answers = SplitCorrectedAnswers(s.Text(12));
    row.correction.discarded = s.Int(13) != 0;
    if (!outcome)
        return row;
    if (!s.IsNull(14)) {
        Assessment a;
        a.student = s.Text(15);
        a.version = s.Text(16);
        a.answers = SplitAnswers(s.Text(17));
        a.masterAnswers = SplitAnswers(s.Text(18));
        a.points = SplitPoints(s.Text(19));
        a.total = static_cast<int>(s.Int(20));
        a.correct = static_cast<int>(s.Int(21));
        a.percentage = s.Real(22);
        a.reasons = Split(s.Text(23), '\n');
        a.notes = Split(s.Text(24), '\n');
        row.assessment = std::move(a);
    }
    row.upload = ParseUploadState(s.Text(25));
    row.uploadNote = s.Text(26);
    row.uploadedDigest = s.Text(27);
    return row;
}

} // namespace

// For example {"A", "", "BC"} gives "|A\tBC" with an empty item between the tabs, {""} gives "|",
// and {} gives "".
std::string JoinAnswers(const std::vector<std::string>& answers)
{
    // A tab never occurs in an answer; a leading marker keeps "one blank
    // answer" apart from "no answers".
    return answers.empty() ? std::string() : "|" + Join(answers, '\t');
}

// "|" splits to nothing, so one empty answer is put back. Text without the leading '|', including
// a NULL column read as "", means no answers.
std::vector<std::string> SplitAnswers(const std::string& text)
{
    if (text.empty() || text[0] != '|')
        return {};
    std::vector<std::string> answers = Split(std::string_view(text).substr(1), '\t');
    if (answers.empty())
        answers.emplace_back();
    return answers;
}

// Gives the text stored in upload_state; ParseUploadState reads it back.
const char* UploadStateName(UploadState state)
{
    switch (state) {
    case UploadState::Confirmed: return "confirmed";
    case UploadState::Refused: return "refused";
    case UploadState::Pending: break;
    }
    return "pending";
}

Journal::Journal(std::string path, std::unique_ptr<Database> db) : path_(std::move(path)), db_(std::move(db)) {}

// Opens the file read-only and without create, and looks only for a table named job, whatever the
// application id or schema version. A file it cannot read counts as holding a job, so Create
// refuses it.
bool Journal::HoldsJob(const std::string& path)
{
    if (!FileExists(path))
        return false;
    try {
        Database db(path, false, true);
        Statement s = db.Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'job'");
        return s.Step() && s.Int(0) > 0;
    } catch (const SqliteError&) {
        return true; // something is there; Open says what is wrong with it
    }
}

// The application id is checked before the version, so another program's SQLite file is reported
// as not a journal. A user_version of 0 means no version was ever set. quick_check's first row
// must read exactly "ok". The JournalErrors thrown here pass through; only SQLite failures are
// rewrapped.
void Journal::CheckSchema()
{
    try {
        Statement app = db_->Prepare("PRAGMA application_id");
        app.Step();
        int64_t id = app.Int(0);
        Statement version = db_->Prepare("PRAGMA user_version");
        version.Step();
        int64_t schema = version.Int(0);
        if (id != kApplicationId)
            throw JournalError("\"" + path_ + "\" is not a tsstation journal");
        if (schema > kSchemaVersion)
            throw JournalError("journal \"" + path_ + "\" has schema version " + std::to_string(schema) +
                               ", newer than this tsstation reads (" + std::to_string(kSchemaVersion) +
                               "); use the tsstation that wrote it, or a newer one");
        if (schema < 1)
            throw JournalError("journal \"" + path_ + "\" has no schema version");
        Statement check = db_->Prepare("PRAGMA quick_check");
        if (!check.Step() || check.Text(0) != "ok")
            throw JournalError("journal \"" + path_ + "\" is damaged (" + check.Text(0) + ")");
    } catch (const SqliteError& e) {
        throw JournalError("journal \"" + path_ + "\" is damaged or not a journal: " + e.what());
    }
}

// journal_mode and synchronous are set before the transaction opens. If any later step throws, the
// Transaction's destructor rolls back, so no job table is left and HoldsJob answers false for that
// file afterwards. header_ is set only after the commit succeeds.
std::unique_ptr<Journal> Journal::Create(const std::string& path, const JobHeader& header)
{
    if (HoldsJob(path))
        throw JournalError("\"" + path + "\" already holds a job");
    std::unique_ptr<Journal> journal;
    try {
        journal.reset(new Journal(path, std::make_unique<Database>(path, true)));
        Database& db = *journal->db_;
        db.Exec("PRAGMA journal_mode=WAL");
        db.Exec("PRAGMA synchronous=FULL");
        Transaction t(db);
        db.Exec(kSchema);
        db.Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
        db.Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        journal->WriteHeader(header);
        t.Commit();
    } catch (const SqliteError& e) {
        throw JournalError("cannot create the journal \"" + path + "\": " + e.what());
    }
    journal->header_ = header;
    return journal;
}

// The existence check comes first because opening without create would fail with SQLite's text
// instead. CheckSchema runs before ReadHeader, so the header is parsed only from a checked file.
// synchronous is a setting of the connection, not of the file, so every writable open sets it
// again. A read-only open skips it, so nothing is written.
std::unique_ptr<Journal> Journal::Open(const std::string& path, bool readOnly)
{
    if (!FileExists(path))
        throw JournalError("no journal at \"" + path + "\"");
    std::unique_ptr<Journal> journal;
    try {
        journal.reset(new Journal(path, std::make_unique<Database>(path, false, readOnly)));
    } catch (const SqliteError& e) {
        throw JournalError("cannot open the journal \"" + path + "\": " + e.what());
    }
    journal->CheckSchema();
    try {
        if (!readOnly)
            journal->db_->Exec("PRAGMA synchronous=FULL");
        journal->ReadHeader();
    } catch (const SqliteError& e) {
        throw JournalError("journal \"" + path + "\" is damaged: " + e.what());
    }
    return journal;
}

// Writes one row per key; job.key is the primary key, so a second call on the same file fails on
// the first key. Numbers are stored as decimal text and read back with stoi.
void Journal::WriteHeader(const JobHeader& h)
{
    Statement put = db_->Prepare("INSERT INTO job(key, value) VALUES(?, ?)");
    auto set = [&](const char* key, const std::string& value) { put.Bind(1, key).Bind(2, value).Run(); };
    set("service_url", h.serviceUrl);
    set("user_name", h.userName);
    set("course_id", h.courseId);
    set("quiz_id", h.quizId);
    set("form_kind", h.fixed25 ? "fixed25" : "form");
    set("form_text", h.formText);
    set("columns", std::to_string(h.columns));
    set("quiz_title", h.quiz.title);
    set("quiz_course", h.quiz.courseId);
    set("version_count", std::to_string(h.quiz.versionCount));
    set("possible_points", std::to_string(h.quiz.possiblePoints));
    set("created_at", Now());
    // The thirteen values follow the column order of questions in kSchema.
    Statement q = db_->Prepare("INSERT INTO questions VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Positions count from 0 in list order, so ORDER BY position in ReadHeader gives the list back
    // in the same order.
    int64_t position = 0;
    for (const QuestionKey& k : h.quiz.questions) {
        q.Bind(1, position++).Bind(2, int64_t{k.master}).Bind(3, static_cast<int64_t>(k.type)).Bind(4, int64_t{k.points});
        q.Bind(5, int64_t{k.penalty}).Bind(6, static_cast<int64_t>(k.scoreMode)).Bind(7, int64_t{k.orOperator});
        q.Bind(8, k.key);
        // The five version numbers fill columns 9 to 13, version_a to version_e.
        for (int v = 0; v < 5; ++v)
            q.Bind(9 + v, int64_t{k.versionNumbers[static_cast<size_t>(v)]});
        q.Run();
    }
    Statement s = db_->Prepare("INSERT INTO students VALUES(?,?,?,?)");
    position = 0;
    for (const Student& st : h.classList)
        s.Bind(1, position++).Bind(2, st.id).Bind(3, st.firstName).Bind(4, st.lastName).Run();
}

// Unknown keys are ignored and missing ones keep JobHeader's defaults; created_at is written but
// not read back.
void Journal::ReadHeader()
{
    JobHeader h;
    Statement get = db_->Prepare("SELECT key, value FROM job");
    while (get.Step()) {
        std::string key = get.Text(0), value = get.Text(1);
        if (key == "service_url") h.serviceUrl = value;
        else if (key == "user_name") h.userName = value;
        else if (key == "course_id") h.courseId = value;
        else if (key == "quiz_id") h.quizId = value;
        else if (key == "form_kind") h.fixed25 = value == "fixed25";
        else if (key == "form_text") h.formText = value;
        else if (key == "columns") h.columns = std::stoi(value);
        else if (key == "quiz_title") h.quiz.title = value;
        else if (key == "quiz_course") h.quiz.courseId = value;
        else if (key == "version_count") h.quiz.versionCount = std::stoi(value);
        else if (key == "possible_points") h.quiz.possiblePoints = std::stoi(value);
    }
    // The quiz id is stored only once, as quiz_id, so the quiz takes it from there.
    h.quiz.id = h.quizId;
    // Column 0 is position and is skipped, so the indexes here run one below WriteHeader's bind
    // numbers.
    Statement q = db_->Prepare("SELECT * FROM questions ORDER BY position");
    while (q.Step()) {
        QuestionKey k;
        k.master = static_cast<int>(q.Int(1));
        k.type = static_cast<QuestionType>(q.Int(2));
        k.points = static_cast<int>(q.Int(3));
        k.penalty = static_cast<int>(q.Int(4));
        k.scoreMode = static_cast<ScoreMode>(q.Int(5));
        k.orOperator = q.Int(6) != 0;
        k.key = q.Text(7);
        // A NULL version column reads as 0 through sqlite3_column_int64.
        for (int v = 0; v < 5; ++v)
            k.versionNumbers[static_cast<size_t>(v)] = static_cast<int>(q.Int(8 + v));
        h.quiz.questions.push_back(std::move(k));
    }
    Statement s = db_->Prepare("SELECT id, first_name, last_name FROM students ORDER BY position");
    while (s.Step())
        h.classList.push_back({s.Text(0), s.Text(1), s.Text(2)});
    header_ = std::move(h);
}

// The single INSERT runs outside any explicit transaction, so it commits on its own before this
// returns, with synchronous=FULL. The sequence is the INTEGER PRIMARY KEY rowid, and LastRowId
// reads it from this connection.
int64_t Journal::AppendRaw(std::string_view raw)
{
    Statement& s = db_->Prepared("INSERT INTO sheets(raw, received_at) VALUES(?, ?)");
    s.BindBlob(1, raw).Bind(2, Now()).Run();
    return db_->LastRowId();
}

// Overwrites any earlier decode of the row. A sequence with no row updates nothing and raises no
// error.
void Journal::StoreDecode(int64_t sequence, const Decode& d)
{
    Statement& s = db_->Prepared("UPDATE sheets SET decoded=?, decode_error=?, fields=?, dec_student=?, dec_version=?, "
                               "dec_answers=?, dec_subjective=? WHERE sequence=?");
    s.Bind(1, int64_t{d.ok}).Bind(2, d.error).Bind(3, d.fields).Bind(4, d.student).Bind(5, d.version);
    s.Bind(6, JoinAnswers(d.answers)).Bind(7, int64_t{d.subjective}).Bind(8, sequence).Run();
}

// graded=1 is what ReadSheet tests for an assessment. Reasons and notes are joined by newlines, so
// one containing a newline comes back as two.
void Journal::StoreAssessment(int64_t sequence, const Assessment& a)
{
    Statement& s = db_->Prepared("UPDATE sheets SET graded=1, student=?, version=?, answers=?, master_answers=?, points=?, "
                               "total=?, correct=?, percentage=?, reasons=?, notes=? WHERE sequence=?");
    s.Bind(1, a.student).Bind(2, a.version).Bind(3, JoinAnswers(a.answers)).Bind(4, JoinAnswers(a.masterAnswers));
    s.Bind(5, JoinPoints(a.points)).Bind(6, int64_t{a.total}).Bind(7, int64_t{a.correct}).Bind(8, a.percentage);
    s.Bind(9, Join(a.reasons, '\n')).Bind(10, Join(a.notes, '\n')).Bind(11, sequence).Run();
}

// Replaces the whole correction. A nullopt student or version is stored as NULL, and an empty
// answer list as "".
void Journal::StoreCorrection(int64_t sequence, const Correction& c)
{
    Statement s = db_->Prepare("UPDATE sheets SET fix_student=?, fix_version=?, fix_answers=?, discarded=? WHERE sequence=?");
    s.BindOptional(1, c.student).BindOptional(2, c.version).Bind(3, JoinCorrectedAnswers(c.answers));
    s.Bind(4, int64_t{c.discarded}).Bind(5, sequence).Run();
}

// The state is stored by name, so ParseUploadState can read it back.
void Journal::StoreUpload(int64_t sequence, UploadState state, const std::string& note, const std::string& digest)
{
    Statement s = db_->Prepare("UPDATE sheets SET upload_state=?, upload_note=?, uploaded_digest=? WHERE sequence=?");
    s.Bind(1, UploadStateName(state)).Bind(2, note).Bind(3, digest).Bind(4, sequence).Run();
}

// Updates the stored row and then header_, so Header() agrees with the file; if the UPDATE throws,
// header_ is left as it was.
void Journal::StoreFormText(const std::string& formText)
{
    db_->Prepare("UPDATE job SET value=? WHERE key='form_text'").Bind(1, formText).Run();
    header_.formText = formText;
}

// Rows come in sequence order, which is the order AppendRaw added them.
std::vector<SheetRow> Journal::Rows(bool outcome) const
{
    std::vector<SheetRow> rows;
    Statement s = db_->Prepare(std::string("SELECT ") + kSheetColumns + " FROM sheets ORDER BY sequence");
    while (s.Step())
        rows.push_back(ReadSheet(s, outcome));
    return rows;
}

std::vector<SheetRow> Journal::Sheets() const { return Rows(true); }

std::vector<SheetRow> Journal::Records() const { return Rows(false); }

// Answers nullopt when no row has this sequence, and otherwise the full row with outcome.
std::optional<SheetRow> Journal::Sheet(int64_t sequence) const
{
    Statement s = db_->Prepare(std::string("SELECT ") + kSheetColumns + " FROM sheets WHERE sequence=?");
    s.Bind(1, sequence);
    if (!s.Step())
        return std::nullopt;
    return ReadSheet(s, true);
}

} // namespace station
