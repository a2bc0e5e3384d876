#include "station/grading/Grading.h"

#include <algorithm>
#include <cstdlib>

namespace station {

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Correct: return "correct";
    case Verdict::Wrong: return "wrong";
    case Verdict::Blank: return "blank";
    case Verdict::AutoCredit: return "credited";
    case Verdict::ForTeacher: return "for the teacher";
    }
    return "?";
}

std::string NormaliseMarks(std::string_view value)
{
    bool several = false;
    std::string letters;
    for (char c : value) {
        if (c == '?')
            several = true;
        else if (c >= 'a' && c <= 'z')
            letters += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            letters += c;
    }
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return several ? "?" + letters : letters;
}

namespace {

bool Contains(const std::string& letters, char c) { return letters.find(c) != std::string::npos; }

// Right by the key: AND needs exactly the key, OR needs some of the key and
// nothing else. A "?" (marks the form did not tell apart) is never right.
bool MatchesKey(const QuestionKey& question, const std::string& key, const std::string& marked)
{
    if (marked.empty() || Contains(marked, '?'))
        return false;
    if (!question.orOperator)
        return marked == key;
    return std::all_of(marked.begin(), marked.end(), [&](char c) { return Contains(key, c); });
}

// More than one mark where one is the answer; "?" is such a double mark.
bool SeveralMarks(const QuestionKey& question, const std::string& marked)
{
    if (!question.IsSingleAnswer())
        return false;
    return Contains(marked, '?') || marked.size() > 1;
}

}  // namespace

QuestionOutcome GradeQuestion(const QuestionKey& question, const std::string& marked)
{
    QuestionOutcome outcome;
    outcome.master = question.master;
    outcome.marked = marked;
    outcome.severalMarks = SeveralMarks(question, marked);
    const std::string key = NormaliseMarks(question.key);
    if (question.scoreMode == ScoreMode::AutoCredit) {
        outcome.verdict = Verdict::AutoCredit;
        outcome.points = question.points;
    } else if (question.scoreMode == ScoreMode::ProvisionalZero || !question.IsChoice() ||
               key.empty()) {
        // A choice question without a key cannot be graded by marks either:
        // a blank would otherwise "equal" the empty key.
        outcome.verdict = Verdict::ForTeacher;
    } else if (marked.empty()) {
        outcome.verdict = Verdict::Blank;
    } else if (MatchesKey(question, key, marked)) {
        outcome.verdict = Verdict::Correct;
        outcome.points = question.points;
    } else {
        outcome.verdict = Verdict::Wrong;
        outcome.points = question.penalty == INT32_MIN ? INT32_MIN : -std::abs(question.penalty);
    }
    return outcome;
}

SheetGrade GradeSheet(const QuizKey& quiz, const SheetAnswers& sheet)
{
    SheetGrade grade;
    grade.subjectiveScore = sheet.subjectiveScore;
    const bool knownVersion = QuizKey::VersionIndex(sheet.version) >= 0 &&
                              QuizKey::VersionIndex(sheet.version) < static_cast<int>(quiz.VersionLetters().size());
    if (!knownVersion)
        grade.reviewReasons.push_back(std::string("version ") + (sheet.version ? std::string(1, sheet.version) : "") +
                                      " is not a version of the quiz");

    // Question n of the sheet's version is master question MasterNumber(v, n);
    // the inverse map finds each master question's place on the sheet.
    const std::map<int32_t, int32_t> sheetNumberOf =
        knownVersion ? quiz.SheetNumbers(sheet.version) : std::map<int32_t, int32_t>();

    int64_t total = sheet.subjectiveScore;
    for (const QuestionKey& question : quiz.questions) {
        int32_t number = 0;
        std::string marked;
        if (auto found = sheetNumberOf.find(question.master); found != sheetNumberOf.end()) {
            number = found->second;
            if (auto answer = sheet.answers.find(number); answer != sheet.answers.end())
                marked = NormaliseMarks(answer->second);
        }
        QuestionOutcome outcome = GradeQuestion(question, marked);
        outcome.sheetNumber = number;
        if (outcome.verdict == Verdict::ForTeacher)
            grade.forTeacher.push_back(question.master);
        if (outcome.severalMarks)
            grade.reviewReasons.push_back("question " + std::to_string(number) + " has more than one mark");
        total += outcome.points;
        grade.questions.push_back(std::move(outcome));
    }
    grade.total = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    return grade;
}

}  // namespace station
