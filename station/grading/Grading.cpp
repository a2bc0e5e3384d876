#include "station/grading/Grading.h"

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

std::string NormaliseMarks(std::string_view) { return {}; }
QuestionOutcome GradeQuestion(const QuestionKey&, const std::string&) { return {}; }
SheetGrade GradeSheet(const QuizKey&, const SheetAnswers&) { return {}; }

}  // namespace station
