// The result operations of the in-memory quiz service: getResults and
// putResults, added to a QuizServiceModel.
//
//     StatefulQuizService service;
//     tstest::AddQuizOperations(service.Model());
//     tstest::AddResultOperations(service.Model());
//     tstest::AddQuiz(service.Model(), "C1", "<quiz id=\"Q1\" .../>");
//     tstest::AddResults(service.Model(), "C1", "Q1",
//                        "<results student_id=\"S1\" .../><student_answer student_id=\"S1\" .../>");
//
// Results are kept per course and quiz, one entry per student: the results
// element with the student's answer elements as its children. getResults
// answers <course id><quiz id> holding each entry's results element
// followed by its answers, in the order the students were first stored.
// putResults replaces the students it sends (scores and all answers) and
// keeps the others. Requests are checked:
//   - getResults holds <course id><quiz id/></course>;
//   - putResults holds <course id> with one <quiz id> holding <results> and
//     <student_answer> elements with exactly the attributes the client
//     writes, in its order; each answer names a student that has a results
//     element in the same request.
// The course must be the user's and the quiz must exist in it.
#pragma once

#include "tests/support/QuizServiceModel.h"

#include <string>
#include <vector>

namespace tstest {

void AddResultOperations(QuizServiceModel& model);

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
