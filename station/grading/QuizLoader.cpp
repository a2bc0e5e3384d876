#include "station/grading/QuizLoader.h"

namespace station {

QuizKey LoadQuizKey(IDispatch*) { return {}; }

}  // namespace station
