// Set-up and inspection shortcuts for results in the in-memory quiz service.
//
//     StatefulQuizService service;
//     tstest::AddQuiz(service.Model(), "C1", "<quiz id=\"Q1\" .../>");
//     tstest::AddResults(service.Model(), "C1", "Q1",
//                        "<results student_id=\"S1\" .../><student_answer student_id=\"S1\" .../>");
#pragma once

#include "tests/support/QuizServiceModel.h"

#include <string>

namespace tstest {

// Stores results as putResults would: `inner` is the content of a quiz
// element (results and student_answer elements, UTF-8); it must parse.
// Attributes beyond the client's (version_question_number) are kept.
void AddResults(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                const std::string& inner);

// What the service holds for one student, as "id[number:answer ...]" with
// the answers in stored order; empty when it holds nothing for the student.
std::string StoredResult(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                         const std::string& studentId);

} // namespace tstest
