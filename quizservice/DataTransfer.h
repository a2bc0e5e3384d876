// Data in and out of a quiz store: a course roster and a quiz from CSV
// files, results to CSV. The formats are described in tsquizd(1).
#pragma once

#include "quizservice/QuizStore.h"

#include <istream>
#include <ostream>
#include <string>

namespace tsquiz {

// Each throws std::runtime_error naming the line for input it cannot take;
// the caller runs them inside one transaction. They return how many
// courses or quizzes they stored.
int ImportRoster(QuizStore& store, std::istream& in);
int ImportQuiz(QuizStore& store, std::istream& in);
// Returns the number of students written.
int ExportResults(QuizStore& store, const std::string& courseId, const std::string& quizId, std::ostream& out);

} // namespace tsquiz
