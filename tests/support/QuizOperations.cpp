/*
 * Parses a quiz's XML text and saves the parsed element under a course through the model's lock,
 * failing the test when the text does not parse.
 */
#include "tests/support/QuizOperations.h"

#include <gtest/gtest.h>

namespace tstest {

void AddQuiz(QuizServiceModel& model, const std::string& courseId, const std::string& quizXml)
{
    const std::optional<XmlElementView> quiz = QuizServiceDouble::ParseElement(quizXml);
    if (!quiz) {
        ADD_FAILURE() << "the quiz to store does not parse: " << quizXml;
        return;
    }
    model.With([&](ServiceStore& store) { store.SaveQuiz(courseId, *quiz); });
}

} // namespace tstest
