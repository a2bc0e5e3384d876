/*
 * Imports rosters and quizzes from CSV into a QuizStore and exports one quiz's results as CSV.
 * Each import checks the header, then passes every data record through ForEachRecord, which checks
 * the field count and control characters and tracks line numbers. The imports gather whole courses
 * or quizzes in memory, keyed by their ids, and save them only after the last record, so a record
 * that throws saves nothing. Errors are std::runtime_error naming the line the record starts on.
 * The export makes one column per answered question number and one row per result entry.
 */
#include "quizservice/DataTransfer.h"

#include "quizservice/Csv.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <stdexcept>

namespace tsquiz {

namespace {

const std::vector<std::string> kRosterColumns = {"course_id", "course_name", "owner",
                                                 "student_id", "first_name", "last_name"};
const std::vector<std::string> kRosterOptional = {"initial", "phone", "comments"};
const std::vector<std::string> kQuizColumns = {"course_id", "quiz_id", "quiz_name", "versions", "number", "text",
                                               "type", "points", "answer", "penalty_points", "automatic_credit",
                                               "and_or"};
const std::vector<std::string> kVersionColumns = {"B", "C", "D", "E"};
const std::vector<std::string> kResultColumns = {"student_id", "correct_answer_count", "total_points", "percentage",
                                                 "elapsed_time_seconds"};

std::runtime_error LineError(int line, const std::string& what)
{
    return std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Reads the header: the required columns in order, then any of `optional` in order.
std::size_t ReadHeader(std::istream& in, const std::vector<std::string>& required,
                       const std::vector<std::string>& optional)
{
    const auto header = ReadCsvRecord(in);
    std::string expected;
    for (const std::string& name : required)
        expected += (expected.empty() ? "" : ",") + name;
    // The required columns must come first, then a leading run of the optional ones. A roster
    // header ending in initial,phone gives 8 columns, but one ending in phone alone is refused. A
    // missing header means empty input and is refused too. The count returned is the field count
    // every record must have.
    if (!header || header->size() < required.size() || header->size() > required.size() + optional.size() ||
        !std::equal(required.begin(), required.end(), header->begin()) ||
        !std::equal(header->begin() + static_cast<long>(required.size()), header->end(), optional.begin()))
        throw LineError(1, "the header must be " + expected + " (then optionally the further columns)");
    return header->size();
}

long Integer(const std::string& text, int line, const std::string& column)
{
    long value = 0;
    // from_chars accepts neither a leading '+' nor spaces, and fails on empty text. The whole text
    // must be consumed and fit 32 bits, so "12x" and "3000000000" are refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > INT32_MAX)
        throw LineError(line, column + " \"" + text + "\" is not a whole number");
    return value;
}

// Control characters other than tab and line breaks cannot be written in
// XML, so no client could ever read them back: refused with their place.
void RequirePrintable(const std::string& field, int line, std::size_t column)
{
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, LF and CR pass, and so do bytes from 0x80 up (UTF-8). For byte 0x1B the message
        // reads 0x1B.
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            throw LineError(line, "field " + std::to_string(column) + " holds the control character 0x" +
                                      digits[byte >> 4] + digits[byte & 15] + ", which a quiz cannot carry");
        }
    }
}

// Hands each data record after the header to `handle` with its line number;
// blank lines are skipped, a record with another number of fields is refused.
template <typename Handle>
void ForEachRecord(std::istream& in, std::size_t columns, Handle handle)
{
    int next = 2;  // the line the next record starts on: quoted fields may hold line breaks
    while (auto record = ReadCsvRecord(in)) {
        const int line = next;
        next += 1;
        for (const std::string& field : *record)
            next += static_cast<int>(std::count(field.begin(), field.end(), '\n'));
        // A blank line reads as one empty field and is skipped. Every header has at least six
        // columns, so a real record never looks like this.
        if (record->size() == 1 && record->front().empty())
            continue;
        if (record->size() != columns)
            throw LineError(line, "expected " + std::to_string(columns) + " fields, got " +
                                      std::to_string(record->size()));
        for (std::size_t i = 0; i < record->size(); ++i)
            RequirePrintable((*record)[i], line, i + 1);
        handle(line, *record);
    }
}

} // namespace

int ImportRoster(QuizStore& store, std::istream& in)
{
    const std::size_t columns = ReadHeader(in, kRosterColumns, kRosterOptional);
    std::vector<ServedCourse> courses;
    std::map<std::string, std::size_t> positionOf;
    // Field positions: 0 course_id, 1 course_name, 2 owner, 3 student_id, 4 first_name, 5
    // last_name, then the optional initial, phone and comments.
    ForEachRecord(in, columns, [&](int line, const std::vector<std::string>& f) {
        if (f[0].empty() || f[2].empty())
            throw LineError(line, "course_id and owner must not be empty");
        // emplace keeps the first position. A course seen again reuses its entry, and its name and
        // owner must match those on the first line.
        auto [at, fresh] = positionOf.emplace(f[0], courses.size());
        if (fresh)
            courses.push_back({f[0], f[1], f[2], {}});
        ServedCourse& course = courses[at->second];
        if (course.name != f[1] || course.owner != f[2])
            throw LineError(line, "course " + f[0] + " has another name or owner on an earlier line");
        // A line with an empty student_id only registers the course.
        if (f[3].empty())
            return;  // a course without this student: lets a roster list an empty course
        // A student id may appear once per course, but the same id may appear in other courses.
        for (const ServedStudent& known : course.students)
            if (known.id == f[3])
                throw LineError(line, "student " + f[3] + " is listed twice in course " + f[0]);
        // Optional columns missing from the header become empty strings.
        course.students.push_back({f[3], f[4], f[5], columns > 6 ? f[6] : "", columns > 7 ? f[7] : "",
                                   columns > 8 ? f[8] : ""});
    });
    for (const ServedCourse& course : courses)
        store.SaveCourse(course);
    // Courses are saved in the order first seen. The count is of courses, not students.
    return static_cast<int>(courses.size());
}

int ImportQuiz(QuizStore& store, std::istream& in)
{
    const std::size_t columns = ReadHeader(in, kQuizColumns, kVersionColumns);
    struct Pending {
        std::string courseId;
        XmlElement quiz;
        long possible = 0;
    };
    std::vector<Pending> quizzes;
    std::map<std::pair<std::string, std::string>, std::size_t> positionOf;
    ForEachRecord(in, columns, [&](int line, const std::vector<std::string>& f) {
        if (f[0].empty() || f[1].empty())
            throw LineError(line, "course_id and quiz_id must not be empty");
        // The course must already be stored; this is checked on every record, not only the first
        // line of each quiz.
        if (!store.LoadCourse(f[0]))
            throw LineError(line, "course " + f[0] + " is not in the database (import its roster first)");
        // Quizzes are keyed by course and quiz id. quiz_name and versions are taken from the
        // quiz's first line only; later lines' values are not compared.
        auto [at, fresh] = positionOf.emplace(std::make_pair(f[0], f[1]), quizzes.size());
        if (fresh) {
            // An empty versions field becomes "1". Otherwise the value is normalised through
            // Integer, so "03" is stored as "3".
            const std::string versions = f[3].empty() ? "1" : std::to_string(Integer(f[3], line, "versions"));
            quizzes.push_back({f[0], XmlElement{"quiz", {{"id", f[1]}, {"name", f[2]}, {"versions", versions}}, {}, {}, {}},
                               0});
        }
        Pending& pending = quizzes[at->second];
        XmlElement question{"question", {}, {}, {}, {}};
        const long points = Integer(f[7], line, "points");
        // number, type and points are rewritten from their parsed values, and an empty type
        // becomes 0. An empty points or number is refused.
        question.attributes = {{"number", std::to_string(Integer(f[4], line, "number"))},
                               {"text", f[5]},
                               {"type", std::to_string(f[6].empty() ? 0 : Integer(f[6], line, "type"))},
                               {"points", std::to_string(points)},
                               {"answer", f[8]}};
        // An empty or zero penalty leaves the attribute out.
        if (!f[9].empty() && Integer(f[9], line, "penalty_points") != 0)
            question.attributes.emplace_back("penalty_points", std::to_string(Integer(f[9], line, "penalty_points")));
        if (f[10] != "" && f[10] != "true" && f[10] != "false")
            throw LineError(line, "automatic_credit must be true, false or empty");
        question.attributes.emplace_back("automatic_credit", f[10].empty() ? "false" : f[10]);
        if (f[11] != "" && f[11] != "and" && f[11] != "or")
            throw LineError(line, "and_or must be and, or or empty");
        question.attributes.emplace_back("and_or", f[11].empty() ? "or" : f[11]);
        XmlElement version{"version", {}, {}, {}, {}};
        // Version columns are read left to right and stop at the first empty one. B=2, C empty,
        // D=4 gives only B.
        for (std::size_t i = kQuizColumns.size(); i < columns && !f[i].empty(); ++i)
            version.attributes.emplace_back(kVersionColumns[i - kQuizColumns.size()],
                                            std::to_string(Integer(f[i], line, kVersionColumns[i - kQuizColumns.size()])));
        if (!version.attributes.empty())
            question.children.push_back(std::move(version));
        pending.quiz.children.push_back(std::move(question));
        // possible is a long sum of values that each fit 32 bits.
        pending.possible += points;
    });
    for (Pending& pending : quizzes) {
        // The attribute order the client writes: id name question_count possible_points versions.
        const std::string versions = *pending.quiz.Attribute("versions");
        // versions was the last of the three attributes set at creation, so pop_back removes
        // exactly it before it is added again at the end.
        pending.quiz.attributes.pop_back();
        pending.quiz.attributes.emplace_back("question_count", std::to_string(pending.quiz.children.size()));
        pending.quiz.attributes.emplace_back("possible_points", std::to_string(pending.possible));
        pending.quiz.attributes.emplace_back("versions", versions);
        store.SaveQuiz(pending.courseId, pending.quiz);
    }
    return static_cast<int>(quizzes.size());
}

int ExportResults(QuizStore& store, const std::string& courseId, const std::string& quizId, std::ostream& out)
{
    // The results of a quiz not in the course are refused rather than exported as an empty table.
    if (!store.LoadQuiz(courseId, quizId))
        throw std::runtime_error("quiz " + quizId + " is not in course " + courseId);
    const std::vector<XmlElement> entries = store.LoadResults(courseId, quizId);
    // One column per question number that has an answer, in number order.
    std::set<std::pair<long, std::string>> numbers;
    for (const XmlElement& entry : entries)
        for (const XmlElement& answer : entry.children) {
            const std::string number = answer.Attribute("number").value_or("");
            long value = 0;
            // The parse result is ignored. A missing or non-numeric number sorts as 0, with its
            // text breaking ties: "10", "2" and "x" give columns x, 2, 10. "2a" counts as 2 but
            // stays a column apart from "2".
            std::from_chars(number.data(), number.data() + number.size(), value);
            numbers.emplace(value, number);
        }
    std::vector<std::string> header = kResultColumns;
    for (const auto& [value, number] : numbers)
        header.push_back("answer " + number);
    out << CsvRecord(header);
    for (const XmlElement& entry : entries) {
        std::vector<std::string> row;
        for (const std::string& column : kResultColumns)
            row.push_back(entry.Attribute(column).value_or(""));
        std::map<std::string, std::string> answers;
        for (const XmlElement& answer : entry.children)
            answers[answer.Attribute("number").value_or("")] = answer.Attribute("answer").value_or("");
        for (const auto& [value, number] : numbers)
            row.push_back(answers.count(number) ? answers[number] : "");
        out << CsvRecord(row);
    }
    // The count is of result rows and does not include the header.
    return static_cast<int>(entries.size());
}

} // namespace tsquiz
