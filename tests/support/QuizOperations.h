// Set-up shortcut for quizzes in the in-memory quiz service.
//
//     StatefulQuizService service;
//     tstest::AddQuiz(service.Model(), "C1", "<quiz id=\"Q1\" name=\"Cells\" ...><question .../></quiz>");
#pragma once

#include "tests/support/QuizServiceModel.h"

#include <string>

namespace tstest {

// Stores a quiz (its element as XML text, UTF-8) under a course; the text
// must parse (the test fails otherwise).
void AddQuiz(QuizServiceModel& model, const std::string& courseId, const std::string& quizXml);

} // namespace tstest
