// Reading a quiz's keys from the TessalyLib quiz objects, late-bound.
#pragma once

#include "platform/com/Interfaces.h"
#include "station/grading/QuizKey.h"

namespace station {

// Copies a TsQuiz object (its questions through Question(i), late-bound)
// into a QuizKey. Throws std::runtime_error naming the member and the
// object's error description when a member fails.
QuizKey LoadQuizKey(IDispatch* quiz);

}  // namespace station
