/*
 * Implements the quiz results record: a case-insensitive lookup of student entries, the service
 * load and save, and the XML form, where each entry's results element and its answers sit side by
 * side under course/quiz. FromXmlNode reads both identifiers and collects each student's
 * identifier as the document writes it. It then builds one AnswersByStudent index from those and
 * lets each entry take its own answers from that shared index.
 */
#include "records/QuizResults.h"

#include "platform/values/TextCase.h"
#include "records/AnswersByStudent.h"
#include "records/RecordXml.h"
#include "service/pipeline/ServiceOperations.h"
#include "service/xml/XmlElements.h"

namespace Tessaly {

namespace {

// The required identifier: read as the record keeps it, and as the
// document writes it for matching answers.
struct Identifier {
    std::string text;
    std::u16string documentText;
};

Identifier ReadIdentifier(const XmlStuff::ElementPtr& element, const char* name, const BStr& wideName)
{
    Identifier id;
    id.text = XmlStuff::GetAttributeText(element, name);  // fails when absent
    // Only the attribute read above can fail; a missing document text becomes an empty string.
    id.documentText = RecordXml::DocumentText(element, wideName).value_or(std::u16string());
    return id;
}

} // namespace

Ptr<StudentQuizResult> QuizResults::FindEntry(const std::string& studentId) const
{
    const auto position = FindEntryPosition(studentId);
    return position ? entries_[*position] : Ptr<StudentQuizResult>();
}

std::optional<std::size_t> QuizResults::FindEntryPosition(const std::string& studentId) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (EqualsAsciiNoCase(entries_[i]->StudentId(), studentId))
            return i;
    return std::nullopt;
}

ServiceResult QuizResults::InitFromService(const UserCredentials& user, const std::string& courseId,
                                           const std::string& quizId)
{
    RemoveAllEntries();
    return GetResults(user, courseId, quizId, *this);
}

ServiceResult QuizResults::SaveToService(const UserCredentials& user)
{
    return PutResults(user, *this);
}

XmlStuff::ElementPtr QuizResults::ToXmlNodeDeep(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr course = XmlStuff::CreateElement(document, "course");
    XmlStuff::SetAttribute(course, "id", courseId_);
    XmlStuff::ElementPtr quiz = XmlStuff::CreateElement(document, "quiz");
    XmlStuff::SetAttribute(quiz, "id", quizId_);
    XmlStuff::AppendChild(course, quiz);
    for (const Ptr<StudentQuizResult>& entry : entries_) {
        // The answers are added to the quiz element, as siblings of the results element rather
        // than its children, giving the order results, its answers, next results.
        XmlStuff::AppendChild(quiz, entry->ToXmlNode(document));
        entry->AppendAnswerElements(document, quiz);
    }
    return course;
}

void QuizResults::FromXmlNode(XmlStuff::NodePtr node)
{
    // Built once and reused for every ReadIdentifier and DocumentText call below.
    const BStr id(u"id");
    const BStr studentIdName(u"student_id");
    const Identifier course = ReadIdentifier(XmlStuff::AsElement(XmlStuff::SelectSingle(node, "course")), "id", id);
    courseId_ = course.text;
    const Identifier quiz =
        ReadIdentifier(XmlStuff::AsElement(XmlStuff::SelectSingle(node, "course/quiz")), "id", id);
    quizId_ = quiz.text;

    // The answers of every student with a result are read in one pass;
    // each result then takes its own records of its student's answers.
    const std::vector<XmlStuff::NodePtr> elements = XmlStuff::SelectAll(node, "course/quiz/results");
    std::vector<std::u16string> students;
    students.reserve(elements.size());
    // Results whose student_id yields no document text are left out of the answer index but are
    // still read in the loop below.
    for (const XmlStuff::NodePtr& element : elements)
        if (auto id = RecordXml::DocumentText(XmlStuff::AsElement(element), studentIdName))
            students.push_back(std::move(*id));
    std::optional<AnswersByStudent> answers;
    for (const XmlStuff::NodePtr& element : elements) {
        const Identifier student = ReadIdentifier(XmlStuff::AsElement(element), "student_id", studentIdName);
        Ptr<StudentQuizResult> entry = MakePtr<StudentQuizResult>();
        entry->SetCourseId(courseId_);
        entry->SetQuizId(quizId_);
        entry->SetStudentId(student.text);
        entry->FromXmlNode(element);
        // The index is built on the first results element, after that entry's own fields are read,
        // so a quiz without results never builds it.
        if (!answers)
            answers.emplace(node, course.documentText, quiz.documentText, students);
        // Answers are matched by the identifier as the document writes it, not by the record's
        // text.
        entry->LoadAnswers(*answers, student.documentText);
        AppendEntry(std::move(entry));
    }
}

} // namespace Tessaly
