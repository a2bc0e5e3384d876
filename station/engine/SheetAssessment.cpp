/*
 * Turns a decoded sheet and its hand correction into graded values and collects the reasons the
 * sheet must be reviewed. Corrected overlays the correction on the decode. Assess checks student
 * and version against the job and hands the answers to GradeSheet. RepeatedStudents and
 * ReviewReasons add the job-wide check for a student found on several kept sheets. ReadyToUpload
 * combines these: a sheet goes up only when it is kept and assessed and has no reason left.
 */
#include "station/engine/SheetAssessment.h"

#include "station/grading/Grading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace station {

namespace {

// Linear search of the class list by exact id.
bool StudentKnown(const std::string& id, const JobHeader& job)
{
    for (const Student& s : job.classList)
        if (s.id == id)
            return true;
    return false;
}

} // namespace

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
    // Answer numbers are one-based: a correction for number 7 on a sheet with 5 answers grows the
    // list to 7, leaving answer 6 empty. Numbers below 1 are ignored.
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
    // An undecoded sheet keeps only its student, version and answers: no points, total or
    // percentage, just the one reason.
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

    if (version < 0) {
        // Nothing can be graded without a version: every question scores nothing for now.
        a.total = sheet.subjective;
        // Points and masterAnswers still get one entry per quiz question, so code indexing them by
        // question position finds an entry; the total is the subjective score alone.
        a.points.assign(job.quiz.questions.size(), 0);
        a.masterAnswers.assign(job.quiz.questions.size(), std::string());
        return a;
    }
    SheetAnswers answers;
    answers.version = static_cast<char>('A' + version);
    answers.subjectiveScore = sheet.subjective;
    // The grader takes answers keyed by one-based sheet number, so list position 0 becomes
    // question 1.
    for (size_t n = 0; n < sheet.answers.size(); ++n)
        answers.answers[static_cast<int32_t>(n + 1)] = sheet.answers[n];
    SheetGrade grade = GradeSheet(job.quiz, answers);
    for (const QuestionOutcome& q : grade.questions) {
        a.points.push_back(q.points);
        a.masterAnswers.push_back(q.marked);
        // AutoCredit questions count as correct like Correct ones; ForTeacher questions are not
        // counted and are listed as notes, which are not review reasons.
        if (q.verdict == Verdict::Correct || q.verdict == Verdict::AutoCredit)
            ++a.correct;
        if (q.verdict == Verdict::ForTeacher)
            a.notes.push_back("question " + std::to_string(q.sheetNumber) + " (master " + std::to_string(q.master) +
                              "): for the teacher");
    }
    for (std::string& reason : grade.reviewReasons)
        a.reasons.push_back(std::move(reason));
    a.total = grade.total;
    // The percentage is rounded to two decimals: 17 of 23 points gives round(7391.30) / 100 =
    // 73.91. A quiz with no possible points leaves the default.
    if (const int32_t possible = job.quiz.PossiblePoints(); possible > 0)
        a.percentage = std::round(10000.0 * a.total / possible) / 100.0;
    return a;
}

std::map<std::string, std::vector<int64_t>> RepeatedStudents(const std::vector<SheetRow>& sheets)
{
    std::map<std::string, std::vector<int64_t>> byStudent;
    for (const SheetRow& row : sheets)
        if (!row.correction.discarded && row.assessment && !row.assessment->student.empty())
            byStudent[row.assessment->student].push_back(row.sequence);
    // Only students found on two or more kept sheets remain.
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
        // Only the other sheets are named: with student 42 on sheets 3, 7 and 9, sheet 7 gets "is
        // also on sheet 3, 9".
        for (int64_t s : it->second)
            if (s != row.sequence)
                others += (others.empty() ? "" : ", ") + std::to_string(s);
        reasons.push_back("student " + row.assessment->student + " is also on sheet " + others);
    }
    return reasons;
}

bool ReadyToUpload(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated)
{
    // The discarded and assessment checks come first because ReviewReasons returns nothing for a
    // discarded sheet, which would otherwise pass as ready.
    return !row.correction.discarded && row.assessment && ReviewReasons(row, repeated).empty();
}

} // namespace station
