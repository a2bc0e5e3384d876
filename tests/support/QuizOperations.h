// The quiz operations of the in-memory quiz service: getQuizList, getQuiz
// and putQuiz, added to a QuizServiceModel.
//
//     StatefulQuizService service;
//     tstest::AddQuizOperations(service.Model());
//     tstest::AddQuiz(service.Model(), "C1", "<quiz id=\"Q1\" name=\"Cells\" ...><question .../></quiz>");
//
// A quiz is kept as the element the client stored (with its question and
// version children) under its course; getQuiz answers it as it was stored,
// so a load after a save shows exactly what was sent. Requests are checked:
//   - getQuizList holds nothing after <request>; it lists the quizzes of the
//     user's own courses as <quiz id name course_id possible_points
//     versions question_count/>, without questions;
//   - getQuiz holds <course id><quiz id/></course>;
//   - putQuiz holds <course id> with one <quiz id name question_count
//     possible_points versions>, whose question_count matches its
//     <question> children; each question has the attributes the client
//     writes and at most a <version> child with attributes among A to E.
// The course must exist and be the user's; a quiz stored again replaces
// the one with its identifier.
#pragma once

#include "tests/support/QuizServiceModel.h"

#include <string>

namespace tstest {

void AddQuizOperations(QuizServiceModel& model);

// Stores a quiz (its element as XML text, UTF-8) under a course; the text
// must parse (the test fails otherwise).
void AddQuiz(QuizServiceModel& model, const std::string& courseId, const std::string& quizXml);

} // namespace tstest
