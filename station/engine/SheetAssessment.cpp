#include "station/engine/SheetAssessment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace station {

namespace {

const char* TypeName(QuestionType type)
{
    switch (type) {
    case QuestionType::FillInTheBlank: return "fill-in";
    case QuestionType::ShortAnswer: return "short answer";
    case QuestionType::Essay: return "essay";
    default: return "unanswerable by marks";
    }
}

bool StudentKnown(const std::string& id, const JobHeader& job)
{
    for (const Student& s : job.classList)
        if (s.id == id)
            return true;
    return false;
}

// The sheet question number of a master question on a version (0: none).
int SheetNumber(const QuestionKey& q, int version)
{
    int n = q.versionNumbers[static_cast<size_t>(version)];
    return n > 0 ? n : (version == 0 ? q.master : 0);
}

} // namespace

std::string MarkedLetters(const std::string& answer)
{
    std::string letters;
    for (char c : answer) {
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (upper >= 'A' && upper <= 'Z' && letters.find(upper) == std::string::npos)
            letters += upper;
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

SheetValues Corrected(const Decode& decode, const Correction& correction)
{
    SheetValues v;
    v.decoded = decode.ok;
    v.decodeError = decode.error;
    v.student = decode.student;
    v.version = decode.version;
    v.answers = decode.answers;
    v.subjective = decode.subjective;
    if (correction.student)
        v.student = *correction.student;
    if (correction.version)
        v.version = *correction.version;
    for (const auto& [n, letters] : correction.answers) {
        if (n < 1)
            continue;
        if (v.answers.size() < static_cast<size_t>(n))
            v.answers.resize(static_cast<size_t>(n));
        v.answers[static_cast<size_t>(n - 1)] = letters;
    }
    // A sheet that could not be decoded becomes usable once a person gave
    // its student and version.
    if (!v.decoded && correction.student && correction.version)
        v.decoded = true;
    return v;
}

Assessment Assess(const SheetValues& sheet, const JobHeader& job)
{
    Assessment a;
    a.student = sheet.student;
    a.version = sheet.version;
    a.answers = sheet.answers;
    if (!sheet.decoded) {
        a.reasons.push_back("could not be decoded: " + sheet.decodeError);
        return a;
    }
    if (sheet.student.empty())
        a.reasons.push_back("no student id");
    else if (sheet.student.find_first_of("? ") != std::string::npos)
        a.reasons.push_back("unclear student id \"" + sheet.student + "\"");
    else if (!StudentKnown(sheet.student, job))
        a.reasons.push_back("student " + sheet.student + " is not in course " + job.courseId);

    int version = -1;
    if (sheet.version.empty())
        a.reasons.push_back("no version");
    else if (sheet.version.size() != 1 || sheet.version[0] == '?')
        a.reasons.push_back("unclear version \"" + sheet.version + "\"");
    else if (sheet.version[0] < 'A' || sheet.version[0] >= 'A' + std::min(job.quiz.versionCount, 5))
        a.reasons.push_back("unknown version " + sheet.version + " (quiz " + job.quizId + " has " +
                            std::to_string(job.quiz.versionCount) + ")");
    else
        version = sheet.version[0] - 'A';

    a.total = sheet.subjective;
    for (const QuestionKey& q : job.quiz.questions) {
        int points = 0;
        std::string given;
        int n = version >= 0 ? SheetNumber(q, version) : 0;
        if (n > 0 && static_cast<size_t>(n) <= sheet.answers.size())
            given = sheet.answers[static_cast<size_t>(n - 1)];
        const std::string marked = MarkedLetters(given);
        const std::string label = "question " + std::to_string(n) + " (master " + std::to_string(q.master) + ")";
        if (q.scoreMode == ScoreMode::ProvisionalZero) {
            a.notes.push_back(label + ": provisional zero, for the teacher");
        } else if (q.scoreMode == ScoreMode::AutoCredit) {
            points = q.points;
            ++a.correct;
        } else if (!q.IsChoice()) {
            a.notes.push_back(label + ": " + TypeName(q.type) + ", for the teacher");
        } else {
            const std::string key = MarkedLetters(q.key);
            bool right;
            if (q.orOperator)
                right = !marked.empty() && std::all_of(marked.begin(), marked.end(), [&](char c) {
                    return key.find(c) != std::string::npos;
                });
            else
                right = !marked.empty() && marked == key;
            if (right) {
                points = q.points;
                ++a.correct;
            } else if (!marked.empty()) {
                points = -std::abs(q.penalty);
            }
            if (!q.orOperator && key.size() == 1 && marked.size() > 1 && version >= 0)
                a.reasons.push_back("more than one mark on " + label);
        }
        a.points.push_back(points);
        a.masterAnswers.push_back(given);
        a.total += points;
    }
    if (job.quiz.possiblePoints > 0)
        a.percentage = std::round(10000.0 * a.total / job.quiz.possiblePoints) / 100.0;
    return a;
}

std::map<std::string, std::vector<int64_t>> RepeatedStudents(const std::vector<SheetRow>& sheets)
{
    std::map<std::string, std::vector<int64_t>> byStudent;
    for (const SheetRow& row : sheets)
        if (!row.correction.discarded && row.assessment && !row.assessment->student.empty())
            byStudent[row.assessment->student].push_back(row.sequence);
    std::erase_if(byStudent, [](const auto& entry) { return entry.second.size() < 2; });
    return byStudent;
}

std::vector<std::string> ReviewReasons(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated)
{
    if (row.correction.discarded)
        return {};
    if (!row.assessment)
        return {"not graded yet"};
    std::vector<std::string> reasons = row.assessment->reasons;
    auto it = repeated.find(row.assessment->student);
    if (it != repeated.end()) {
        std::string others;
        for (int64_t s : it->second)
            if (s != row.sequence)
                others += (others.empty() ? "" : ", ") + std::to_string(s);
        reasons.push_back("student " + row.assessment->student + " is also on sheet " + others);
    }
    return reasons;
}

bool ReadyToUpload(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated)
{
    return !row.correction.discarded && row.assessment && ReviewReasons(row, repeated).empty();
}

} // namespace station
