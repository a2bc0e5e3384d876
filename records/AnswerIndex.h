// The answer elements of one document filed by student, found in one pass
// with one constant selection.
//
// Answers of a quiz result are the "student_answer" children of a "quiz"
// element with the result's quiz identifier, itself a child of a "course"
// element with the result's course identifier that has an element as its
// parent (a course at the top of the document does not count). Every such
// course and quiz pair of the document counts, and each answer is filed
// under its "student_id". The identifiers are compared exactly, as the text
// the document holds (no case folding, no code-page conversion); names and
// attributes in a namespace do not match.
//
// The elements are kept as positions in the selection, so an index costs a
// few bytes per answer; a student's answers come back in document order.
#pragma once

#include "platform/com/ComPtr.h"
#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tessaly {

class AnswerIndex {
public:
    // Indexes the document that holds `node`.
    AnswerIndex(const XmlStuff::NodePtr& node, const std::u16string& courseId, const std::u16string& quizId);

    // The answer elements filed under `studentId`, in document order.
    std::vector<XmlStuff::NodePtr> AnswersOf(const std::u16string& studentId) const;

private:
    ComPtr<IXMLDOMNodeList> answers_;  // every student_answer of a course/quiz pair
    std::unordered_map<std::u16string, std::vector<std::int32_t>> byStudent_;
};

} // namespace Tessaly
