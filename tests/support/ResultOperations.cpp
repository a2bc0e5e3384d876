/*
 * Stores results in the in-memory service model the way a client's putResults would, and renders
 * one student's stored answers as short text for assertions; both work inside
 * QuizServiceModel::With, which hands over the store.
 */
#include "tests/support/ResultOperations.h"

#include <gtest/gtest.h>

namespace tstest {

void AddResults(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                const std::string& inner)
{
    // Wrapping gives the parser one root, so results and student_answer elements can be passed as
    // siblings.
    const std::optional<XmlElementView> quiz = QuizServiceDouble::ParseElement("<quiz>" + inner + "</quiz>");
    if (!quiz) {
        ADD_FAILURE() << "the results to store do not parse: " << inner;
        return;
    }
    model.With([&](ServiceStore& store) {
        try {
            store.SaveResults(courseId, quizId, tsquiz::ResultEntries(*quiz, false));
        } catch (const tsquiz::RequestFault& e) {
            // A RequestFault from reading or saving the entries becomes a test failure instead of
            // leaving the helper.
            ADD_FAILURE() << "the results to store are not as a client writes them: " << e.what();
        }
    });
}

std::string StoredResult(QuizServiceModel& model, const std::string& courseId, const std::string& quizId,
                         const std::string& studentId)
{
    return model.With([&](ServiceStore& store) {
        for (const XmlElementView& entry : store.LoadResults(courseId, quizId)) {
            if (entry.Attribute("student_id") != studentId)
                continue;
            std::string text = studentId + "[";
            for (std::size_t i = 0; i < entry.children.size(); ++i)
                text += (i ? " " : "") + entry.children[i].Attribute("number").value_or("?") + ":" +
                        entry.children[i].Attribute("answer").value_or("?");
            return text + "]";
        }
        return std::string();
    });
}

} // namespace tstest
