/*
 * Implements the quiz record: appending questions while keeping two number look-ups up to date,
 * reading a quiz or a quiz-load response from XML, writing it back, and loading and saving through
 * the service operations. FromXmlNode reads the quiz attributes, turns each question element into
 * a Question and passes it to AppendQuestion. AppendQuestion indexes the question before storing
 * it as a shared read-only record. ClearQuestions empties the look-ups together with the list,
 * because FindQuestion indexes questions_ by the stored positions.
 */
#include "records/Quiz.h"

#include "common/Exceptions.h"
#include "platform/values/TextCase.h"
#include "records/RecordXml.h"
#include "service/xml/XmlElements.h"
#include "service/pipeline/ServiceOperations.h"

namespace Tessaly {

namespace {

// The question elements of the quiz element `quiz` (or of the response
// element read as the quiz). Those inside it; when there are none, the
// questions of the whole document, unless they may belong to another quiz
// of the same document.
std::vector<XmlStuff::NodePtr> QuestionNodes(const XmlStuff::NodePtr& quiz)
{
    // ".//question" finds questions at any depth under the quiz, not only its direct children.
    std::vector<XmlStuff::NodePtr> inside = XmlStuff::SelectAll(quiz, ".//question");
    if (!inside.empty())
        return inside;
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(quiz);
    const bool isQuiz = element && XmlStuff::ElementName(element) == "quiz";
    // For a quiz element, a second quiz in the document means another quiz exists; for any other
    // node, any quiz at all does. In either case the document-wide list could mix quizzes, so no
    // questions are taken.
    if (XmlStuff::SelectSingle(quiz, isQuiz ? "(//quiz)[2]" : "(//quiz)[1]"))
        return {};
    return XmlStuff::SelectAll(quiz, "//question");
}

} // namespace

void Quiz::AppendQuestion(Question question)
{
    const std::size_t position = questions_.size();
    // try_emplace keeps an existing entry, so the first question with a master number stays found.
    // The version maps below overwrite, so there the last question wins.
    firstByMaster_.try_emplace(question.MasterQuestion(), position);
    for (std::size_t slot = 0; slot < PrintedVersions; ++slot) {
        const std::int32_t number = question.VersionQuestionAt(slot);
        // Numbers of 0 or less are unset and are not indexed, which matches the 0 that
        // MasterOfVersionQuestion returns for them.
        if (number > 0)
            lastMasterByVersion_[slot][number] = question.MasterQuestion();
    }
    // The position was taken before this push, so it is the new question's index.
    questions_.push_back(MakePtr<const Question>(std::move(question)));
}

void Quiz::ClearQuestions()
{
    questions_.clear();
    firstByMaster_.clear();
    for (auto& numbers : lastMasterByVersion_)
        numbers.clear();
}

const Question* Quiz::FindQuestion(std::int32_t masterQuestion) const
{
    const auto found = firstByMaster_.find(masterQuestion);
    return found == firstByMaster_.end() ? nullptr : questions_[found->second].Get();
}

std::int32_t Quiz::MasterOfVersionQuestion(std::string_view version, std::int32_t number) const
{
    // VersionSlot runs before the number check, so a bad version letter throws even when the
    // number is 0.
    const auto& numbers = lastMasterByVersion_[VersionSlot(version)];
    if (number <= 0)
        return 0;
    const auto found = numbers.find(number);
    return found == numbers.end() ? 0 : found->second;
}

ServiceResult Quiz::InitFromService(const UserCredentials& user, const std::string& courseId,
                                    const std::string& quizId)
{
    ClearQuestions();
    return GetQuiz(user, courseId, quizId, *this);
}

ServiceResult Quiz::SaveToService(const UserCredentials& user)
{
    return PutQuiz(user, courseId_, *this);
}

XmlStuff::ElementPtr Quiz::ToXmlNode(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, "quiz");
    XmlStuff::SetAttribute(element, "id", id_);
    XmlStuff::SetAttribute(element, "name", name_);
    XmlStuff::SetAttributeInt(element, "question_count", static_cast<std::int32_t>(questions_.size()));
    XmlStuff::SetAttributeInt(element, "possible_points", possiblePoints_);
    XmlStuff::SetAttributeInt(element, "versions", versionCount_);
    return element;
}

XmlStuff::ElementPtr Quiz::ToXmlNodeDeep(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = ToXmlNode(document);
    for (const Ptr<const Question>& question : questions_) {
        // The serializer's operations are not const; a copy keeps the
        // shared record read-only.
        Question copy(*question);
        XmlStuff::AppendChild(element, copy.ToXmlNodeDeep(document));
    }
    return element;
}

void Quiz::FromXmlNode(XmlStuff::NodePtr node)
{
    // A null node throws PlatformError(E_POINTER) before any field changes.
    if (!node)
        throw PlatformError(E_POINTER);
    XmlStuff::NodePtr quiz = node;
    const XmlStuff::ElementPtr given = XmlStuff::AsElement(node);
    // A response without a course child is read as the quiz itself. A course without a quiz sets
    // only the course identifier and returns.
    if (given && EqualsAsciiNoCase(XmlStuff::ElementName(given), "response")) {
        if (XmlStuff::ElementPtr course = RecordXml::FirstChildElement(node, "course")) {
            courseId_ = XmlStuff::GetAttributeText(course, "id", "");
            XmlStuff::ElementPtr quizElement = RecordXml::FirstChildElement(XmlStuff::NodePtr(course.Get()), "quiz");
            if (!quizElement)
                return;
            quiz = XmlStuff::NodePtr(quizElement.Get());
        }
    }
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(quiz);
    id_ = XmlStuff::GetAttributeText(element, "id");
    // An absent name, possible_points or course_id keeps the current value, but a missing versions
    // attribute resets the count to 1.
    if (std::optional<std::string> name = XmlStuff::GetAttributeTextIfPresent(element, "name"))
        name_ = *name;
    if (std::optional<std::int32_t> points = RecordXml::OptionalInt(element, "possible_points"))
        possiblePoints_ = *points;
    if (std::optional<std::string> courseId = XmlStuff::GetAttributeTextIfPresent(element, "course_id"))
        courseId_ = *courseId;
    versionCount_ = RecordXml::IntOr(element, "versions", 1);
    for (const XmlStuff::NodePtr& questionNode : QuestionNodes(quiz)) {
        Question question;
        question.FromXmlNode(questionNode);
        AppendQuestion(std::move(question));
    }
}

} // namespace Tessaly
