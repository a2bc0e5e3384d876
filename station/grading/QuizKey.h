// The answer keys of a quiz as the station holds them: a plain copy of what
// the quiz objects say, kept with the job so that grading needs no service.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// The values of the quiz objects' question type and score mode.
enum class QuestionType : int32_t {
    Undefined = -1,
    MultipleChoice = 1,
    TrueFalse = 2,
    FillInTheBlank = 3,
    ShortAnswer = 4,
    Essay = 5,
};

enum class ScoreMode : int32_t {
    Normal = 1,           // points for a right answer, penalty for a wrong one
    AutoCredit = 2,       // the points whatever is marked
    ProvisionalZero = 3,  // zero for now; the teacher decides
};

constexpr int kVersionLetters = 5;  // A to E

struct QuestionKey {
    int32_t master = 0;
    QuestionType type = QuestionType::MultipleChoice;
    std::string key;  // the right choices, letters A to E in order ("AC")
    bool orOperator = false;  // any one right choice (and nothing else) is enough
    int32_t points = 1;
    int32_t penalty = 0;  // its magnitude is taken off for a wrong answer
    ScoreMode scoreMode = ScoreMode::Normal;
    // The question's number on versions A to E; 0 or less is not set.
    std::array<int32_t, kVersionLetters> versionNumbers{-1, -1, -1, -1, -1};
    std::string text;

    // Multiple-choice or true/false: marks can answer it.
    bool IsChoice() const { return type == QuestionType::MultipleChoice || type == QuestionType::TrueFalse; }
    // A choice question whose right answer is exactly one mark.
    bool IsSingleAnswer() const { return IsChoice() && !orOperator && key.size() == 1; }
};

struct QuizKey {
    std::string id;
    std::string courseId;
    std::string title;
    int32_t versionCount = 1;
    int32_t possiblePoints = 0;  // as the service states it; see PossiblePoints()
    std::vector<QuestionKey> questions;  // in the quiz's order

    // 0 for A up to 4 for E (case ignored), -1 for anything else.
    static int VersionIndex(char version);
    // The letters of the quiz's versions: "A" up to five letters.
    std::string VersionLetters() const;

    // The first question with that master number, or null.
    const QuestionKey* FindQuestion(int32_t master) const;
    // The master number of question n of a version: the last question whose
    // number on that version is n, 0 when none is (the quiz objects' own
    // QuestionOrder rule).
    int32_t MasterNumber(char version, int32_t n) const;
    // The question numbers a version's sheet carries, ascending: every n > 0
    // that some question has on that version.
    std::vector<int32_t> NumbersOnVersion(char version) const;
    // Where each master question sits on a version's sheet: the inverse of
    // MasterNumber over NumbersOnVersion (the lowest n whose master it is),
    // in one pass over the questions.
    std::map<int32_t, int32_t> SheetNumbers(char version) const;

    // The stated possible points, or the sum of the questions' points when
    // the quiz states none.
    int32_t PossiblePoints() const;
};

}  // namespace station
