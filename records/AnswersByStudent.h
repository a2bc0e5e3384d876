// The answers of a document's students, read in one pass with one constant
// selection.
//
// The answers of a quiz result are the "student_answer" children of a
// "quiz" element with the result's quiz identifier, itself a child of a
// "course" element with the result's course identifier that has an element
// as its parent (a course at the top of the document does not count).
// Every such course and quiz pair of the document counts, and each answer
// belongs to the student its "student_id" names. Identifiers are compared
// exactly, as the text the document holds (no case folding, no code-page
// conversion); names and attributes in a namespace do not match.
//
// Only the answers of the students asked for are read. A failure reading
// one (a number that is no number) is kept and raised when that student's
// answers are taken, after the answers before it, so that a load fails
// where and as it would reading each student's answers in turn.
#pragma once

#include "common/Ptr.h"
#include "records/StudentAnswer.h"
#include "service/xml/XmlStuff.h"

#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tessaly {

class AnswersByStudent {
public:
    // Reads the answers of `students` from the document that holds `node`.
    AnswersByStudent(const XmlStuff::NodePtr& node, const std::u16string& courseId, const std::u16string& quizId,
                     const std::vector<std::u16string>& students);

    // Appends each answer of the student, in document order, to `taken`:
    // the records read the first time, new copies of them after that. Then
    // raises the failure met reading the next one, if any.
    void Take(const std::u16string& studentId, std::vector<Ptr<StudentAnswer>>& taken);

private:
    struct Answers {
        std::vector<Ptr<StudentAnswer>> read;
        std::exception_ptr failure;  // reading stopped here
        bool taken = false;
    };
    std::unordered_map<std::u16string, Answers> byStudent_;
};

} // namespace Tessaly
