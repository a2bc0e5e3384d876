/*
 * Holds one student's quiz result: the scores, plus the answers kept as shared StudentAnswer
 * records in slots with ascending positions. Every access to the answers takes the lock that
 * copies share; the private helpers assume it is held. Reads go through ReadMaster or
 * ReadVersionQuestion. Writes go through FindOrCreate, which either reuses the first matching
 * answer or places a new one. LoadAnswers appends answers taken from a document after the last
 * position. The result's XML element carries only the scores, while the answers are written
 * separately through AppendAnswerElements.
 */
#include "records/StudentQuizResult.h"

#include "platform/values/CodePage.h"
#include "records/AnswersByStudent.h"
#include "records/RecordXml.h"
#include "service/xml/XmlElements.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace Tessaly {

namespace {

[[noreturn]] void ThrowNotFound(const char* format, std::int32_t number)
{
    char message[96];
    // The number is widened to long to match the %ld of the formats; a longer message is cut to
    // fit the buffer.
    std::snprintf(message, sizeof message, format, static_cast<long>(number));
    throw std::runtime_error(message);
}

} // namespace

// The mutex is made once here; the defaulted copy operations then copy the pointer, so copies lock
// the same mutex.
StudentQuizResult::StudentQuizResult() : answerLock_(MakePtr<std::mutex>()) {}

std::string StudentQuizResult::VersionLocked() const
{
    // While there are answers, the result's own version is not consulted.
    return answers_.empty() ? ownVersion_ : answers_.front().answer->Version;
}

std::string StudentQuizResult::GetVersion() const
{
    Guard guard(*answerLock_);
    return VersionLocked();
}

void StudentQuizResult::SetVersion(const std::string& version)
{
    Guard guard(*answerLock_);
    // Both are set, so the version stays the same after the last answer is gone and for answers
    // created later.
    for (const Slot& slot : answers_)
        slot.answer->Version = version;
    ownVersion_ = version;
}

StudentAnswer* StudentQuizResult::FindByMaster(std::int32_t master) const
{
    // Slots are in position order, so this finds the first answer by position when several share a
    // master number.
    for (const Slot& slot : answers_)
        if (slot.answer->MasterQuestion == master)
            return slot.answer.Get();
    return nullptr;
}

StudentAnswer* StudentQuizResult::FindByVersionQuestion(std::int32_t versionQuestion) const
{
    for (const Slot& slot : answers_)
        if (slot.answer->VersionQuestion == versionQuestion)
            return slot.answer.Get();
    return nullptr;
}

template <typename Read>
auto StudentQuizResult::ReadMaster(std::int32_t master, Read&& read) const
{
    // The lock spans the search and `read`, and only a copy of the field leaves, so no reference
    // to a shared answer outlives the lock.
    Guard guard(*answerLock_);
    const StudentAnswer* found = FindByMaster(master);
    if (!found)
        ThrowNotFound("No answer found for master question: %ld", master);
    return read(*found);
}

template <typename Read>
auto StudentQuizResult::ReadVersionQuestion(std::int32_t versionQuestion, Read&& read) const
{
    Guard guard(*answerLock_);
    const StudentAnswer* found = FindByVersionQuestion(versionQuestion);
    if (!found)
        ThrowNotFound("No answer found for version question: %ld", versionQuestion);
    return read(*found);
}

std::string StudentQuizResult::GetAnswer(std::int32_t master) const
{
    return ReadMaster(master, [](const StudentAnswer& answer) { return answer.Answer; });
}

std::int32_t StudentQuizResult::GetAnswerPoints(std::int32_t master) const
{
    return ReadMaster(master, [](const StudentAnswer& answer) { return answer.Points; });
}

std::string StudentQuizResult::GetVersionAnswer(std::int32_t versionQuestion) const
{
    return ReadVersionQuestion(versionQuestion, [](const StudentAnswer& answer) { return answer.Answer; });
}

std::int32_t StudentQuizResult::GetVersionAnswerPoints(std::int32_t versionQuestion) const
{
    return ReadVersionQuestion(versionQuestion, [](const StudentAnswer& answer) { return answer.Points; });
}

StudentAnswer& StudentQuizResult::FindOrCreate(std::int32_t master)
{
    if (StudentAnswer* found = FindByMaster(master))
        return *found;
    // The check comes after the lookup, so an existing answer with master 0, such as one loaded
    // without "number", can still be changed.
    if (master < 1) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "No answer can be created for master question %ld: question numbers start at 1",
                      static_cast<long>(master));
        throw std::invalid_argument(message);
    }
    Ptr<StudentAnswer> created = MakePtr<StudentAnswer>();
    created->CourseId = courseId_;
    created->QuizId = quizId_;
    created->StudentId = studentId_;
    // The new answer inherits the current version, from the first answer or from the result's own.
    created->Version = VersionLocked();
    created->MasterQuestion = master;
    created->VersionQuestion = master;

    // Position `master` when free, else after the last answer: never over
    // another question's answer.
    const auto at = std::lower_bound(answers_.begin(), answers_.end(), std::int64_t{master},
                                     [](const Slot& slot, std::int64_t position) { return slot.position < position; });
    // The reference is taken before `created` is moved into the vector; it stays valid because the
    // vector holds the pointer, not the record.
    StudentAnswer& answer = *created;
    if (at == answers_.end() || at->position != master)
        answers_.insert(at, Slot{master, std::move(created)});
    else
        answers_.push_back(Slot{NextPosition(), std::move(created)});
    return answer;
}

void StudentQuizResult::SetAnswer(std::int32_t master, const std::string& text)
{
    Guard guard(*answerLock_);
    // The lock is held across the lookup or creation and the assignment.
    FindOrCreate(master).Answer = text;
}

void StudentQuizResult::SetAnswerPoints(std::int32_t master, std::int32_t points)
{
    Guard guard(*answerLock_);
    FindOrCreate(master).Points = points;
}

std::vector<StudentQuizResult::PlacedAnswer> StudentQuizResult::Answers() const
{
    Guard guard(*answerLock_);
    std::vector<PlacedAnswer> answers;
    answers.reserve(answers_.size());
    for (const Slot& slot : answers_)
        answers.push_back({slot.position, *slot.answer});
    return answers;
}

void StudentQuizResult::AppendAnswerElements(const XmlStuff::DocumentPtr& document,
                                             const XmlStuff::ElementPtr& parent) const
{
    XmlStuff::ChildWriter writer(document, parent);
    Guard guard(*answerLock_);
    for (const Slot& slot : answers_)
        slot.answer->AppendElement(writer, studentId_);
}

void StudentQuizResult::LoadAnswers(XmlStuff::NodePtr node)
{
    const std::u16string studentId = AnsiToWide(studentId_);
    // The single-student form builds an AnswersByStudent from the widened course, quiz and student
    // identifiers and reuses the bulk path below.
    AnswersByStudent answers(node, AnsiToWide(courseId_), AnsiToWide(quizId_), {studentId});
    LoadAnswers(answers, studentId);
}

void StudentQuizResult::LoadAnswers(AnswersByStudent& answers, const std::u16string& studentId)
{
    std::vector<Ptr<StudentAnswer>> taken;
    std::exception_ptr failure;
    try {
        answers.Take(studentId, taken);
    } catch (...) {
        failure = std::current_exception();  // raised once the answers before it are in
    }
    // The lock is taken only after Take, so reading the document does not hold the lock the copies
    // share.
    Guard guard(*answerLock_);
    answers_.reserve(answers_.size() + taken.size());
    for (Ptr<StudentAnswer>& answer : taken) {
        // Loaded answers take the result's course and quiz; their StudentId stays as read.
        answer->CourseId = courseId_;
        answer->QuizId = quizId_;
        // Positions continue after the last one, whatever the master numbers are: after {1,2},
        // three loaded answers stand at 3, 4 and 5.
        answers_.push_back(Slot{NextPosition(), std::move(answer)});
    }
    if (failure)
        std::rethrow_exception(failure);
}

XmlStuff::ElementPtr StudentQuizResult::ToXmlNode(XmlStuff::DocumentPtr document)
{
    if (!document)
        document = XmlStuff::CreateDocument();
    // Written once per student of a result set.
    static const struct {
        XmlStuff::XmlName element{"results"};
        XmlStuff::XmlName studentId{"student_id"};
        XmlStuff::XmlName correctAnswerCount{"correct_answer_count"};
        XmlStuff::XmlName totalPoints{"total_points"};
        XmlStuff::XmlName percentage{"percentage"};
        XmlStuff::XmlName elapsedTimeSeconds{"elapsed_time_seconds"};
    } names;
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, names.element);
    XmlStuff::SetAttribute(element, names.studentId, studentId_);
    XmlStuff::SetAttributeInt(element, names.correctAnswerCount, correctAnswerCount_);
    XmlStuff::SetAttributeInt(element, names.totalPoints, totalPoints_);
    XmlStuff::SetAttributeReal(element, names.percentage, percentage_);
    XmlStuff::SetAttributeInt(element, names.elapsedTimeSeconds, elapsedTimeSeconds_);
    return element;
}

void StudentQuizResult::FromXmlNode(XmlStuff::NodePtr node)
{
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(node);
    studentId_ = XmlStuff::GetAttributeText(element, "student_id");
    // A present value that does not convert throws instead of giving 0. The answers are left as
    // they are.
    correctAnswerCount_ = RecordXml::IntOr(element, "correct_answer_count", 0);
    totalPoints_ = RecordXml::IntOr(element, "total_points", 0);
    percentage_ = RecordXml::RealOr(element, "percentage", 0.0);
    elapsedTimeSeconds_ = RecordXml::IntOr(element, "elapsed_time_seconds", 0);
}

} // namespace Tessaly
