// Grading one sheet by the quiz's own records: the sheet's version maps its
// question numbers to master questions, and each question scores by its
// type, key, operator, points, penalty and score mode.
#pragma once

#include "station/grading/QuizKey.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace station {

// What the form read from one sheet.
struct SheetAnswers {
    char version = 'A';  // the version letter read
    // Letters marked for question n of the sheet's own version. A "?" stands
    // for several marks the form did not tell apart; blanks are ignored.
    std::map<int32_t, std::string> answers;
    int32_t subjectiveScore = 0;
};

enum class Verdict {
    Correct,
    Wrong,
    Blank,       // nothing marked: no points, no penalty
    AutoCredit,  // score mode 2: the points whatever is marked
    ForTeacher,  // score mode 3, a type marks cannot answer, or no key: zero for now
};

const char* VerdictName(Verdict verdict);

struct QuestionOutcome {
    int32_t master = 0;
    int32_t sheetNumber = 0;  // its number on the sheet's version, 0 when the version has none
    std::string marked;       // letters A to Z in order, "?" kept when the form gave it
    Verdict verdict = Verdict::Blank;
    int32_t points = 0;
    bool severalMarks = false;  // more than one mark on a single-answer question
};

struct SheetGrade {
    std::vector<QuestionOutcome> questions;  // in the quiz's order
    int32_t subjectiveScore = 0;
    int32_t total = 0;  // question points plus the subjective score
    // Master numbers of the questions the teacher must score.
    std::vector<int32_t> forTeacher;
    // Why the sheet needs review, in plain words; empty when it does not.
    std::vector<std::string> reviewReasons;
};

// The marked letters of a form's value: letters upper-cased and sorted
// without repeats, a "?" kept (first), blanks and anything else dropped.
std::string NormaliseMarks(std::string_view value);

// Scores one question's marks (already normalised).
QuestionOutcome GradeQuestion(const QuestionKey& question, const std::string& marked);

// Grades a sheet. A version letter the quiz does not have is the caller's to
// refuse; here it grades every question as blank and says so in the reasons.
SheetGrade GradeSheet(const QuizKey& quiz, const SheetAnswers& sheet);

}  // namespace station
