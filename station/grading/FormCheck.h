// Whether a form can read a quiz: checked before the reader moves, over what
// the form says it reads (its description) and the quiz's keys.
#pragma once

#include "station/grading/QuizKey.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace station {

// The names under which a form yields the sheet's parts; answer fields are
// the answer prefix followed by the question number ("A12").
struct FormFieldNames {
    std::string studentId = "SID";
    std::string version = "Version";
    std::string quizId = "Quiz";
    std::string subjectiveScore = "Score";
    std::string answerPrefix = "A";
};

// What a form reads, in the terms of a quiz.
struct FormReadout {
    struct Question {
        std::string choices;      // the letters the form can yield for it ("ABCDE")
        bool singleMark = true;   // a double mark reads as "?", not as both letters
    };
    std::map<int32_t, Question> questions;  // by question number on the sheet
    bool hasVersion = false;
    std::string versionLetters;  // the letters the version field can yield
    bool hasStudentId = false;
    bool hasSubjectiveScore = false;
};

// Everything that does not fit, one plain sentence each; empty when the form
// reads the quiz: every question of every version readable, every key letter
// among the choices the form reads for that question (and every key of an
// OR question or of several letters read with all its marks), and every
// version letter of the quiz one the form can yield (a quiz of one version
// needs no version field). A form without a student id field is refused too.
std::vector<std::string> CheckFormAgainstQuiz(const FormReadout& form, const QuizKey& quiz);

}  // namespace station
