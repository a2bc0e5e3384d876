#include "station/grading/FormCheck.h"

namespace station {

std::vector<std::string> CheckFormAgainstQuiz(const FormReadout&, const QuizKey&) { return {}; }

}  // namespace station
