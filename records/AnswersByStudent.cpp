/*
 * Reads the StudentAnswer records of a requested set of students from a document in one pass over
 * its answers, then hands them out per student. The constructor first counts the course/quiz pairs
 * that match the identifiers. With none it reads nothing, and when every pair matches it skips the
 * per-answer parent check. Each answer of a requested student is parsed into a StudentAnswer. The
 * first failure for a student is stored and stops reading that student's later answers only, and
 * Take gives the records back in document order and rethrows that failure after them.
 */
#include "records/AnswersByStudent.h"

#include "common/Exceptions.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "records/RecordXml.h"
#include "service/xml/XmlElements.h"

#include <optional>

namespace Tessaly {

namespace {

// Constant selections: no data ever goes into a query.
constexpr char16_t kPairs[] = u"//*/course/quiz";
// Selects the student_answer children of every course/quiz pair in one list; when only some pairs
// match, each answer's parent quiz is checked with IsPair.
constexpr char16_t kAnswers[] = u"//*/course/quiz/student_answer";

template <typename Interface>
void Check(HRESULT hr, Interface* object)
{
    PlatformError::ThrowIfFailed(hr, object, Interface::iid);
}

// An element without the attribute never matches, not even an expected empty identifier.
bool AttributeEquals(const XmlStuff::NodePtr& node, const BStr& name, const std::u16string& expected)
{
    const std::optional<std::u16string> value = RecordXml::DocumentText(XmlStuff::AsElement(node), name);
    return value && *value == expected;
}

// A quiz of //*/course/quiz belongs to the pair when its id and its
// course's id are the ones asked for.
bool IsPair(const XmlStuff::NodePtr& quiz, const BStr& id, const std::u16string& courseId,
            const std::u16string& quizId)
{
    // The quiz's own id is compared first; its parent course is read only when that matches.
    return AttributeEquals(quiz, id, quizId) && AttributeEquals(XmlStuff::ParentOf(quiz), id, courseId);
}

ComPtr<IXMLDOMNodeList> Select(const XmlStuff::NodePtr& node, const char16_t* query)
{
    // A null node or a null result list becomes an E_POINTER error rather than a null dereference
    // in LengthOf or ItemOf.
    if (!node)
        throw PlatformError(E_POINTER);
    ComPtr<IXMLDOMNodeList> list;
    Check(node->selectNodes(BStr(query).Get(), list.Out()), node.Get());
    if (!list)
        throw PlatformError(E_POINTER);
    return list;
}

LONG LengthOf(const ComPtr<IXMLDOMNodeList>& list)
{
    LONG length = 0;
    Check(list->get_length(&length), list.Get());
    return length;
}

XmlStuff::NodePtr ItemOf(const ComPtr<IXMLDOMNodeList>& list, LONG position)
{
    XmlStuff::NodePtr item;
    Check(list->get_item(position, item.Out()), list.Get());
    return item;
}

} // namespace

AnswersByStudent::AnswersByStudent(const XmlStuff::NodePtr& node, const std::u16string& courseId,
                                   const std::u16string& quizId, const std::vector<std::u16string>& students)
{
    // A student named twice gets one entry; with no students asked for, nothing is selected or
    // read.
    for (const std::u16string& student : students)
        byStudent_.try_emplace(student);
    if (byStudent_.empty())
        return;

    // Which course/quiz pairs count decides how much each answer is asked.
    const BStr id(u"id");
    const ComPtr<IXMLDOMNodeList> pairs = Select(node, kPairs);
    const LONG pairCount = LengthOf(pairs);
    LONG matching = 0;
    for (LONG i = 0; i < pairCount; ++i)
        if (IsPair(ItemOf(pairs, i), id, courseId, quizId))
            ++matching;
    if (matching == 0)
        return;
    const bool everyPairCounts = matching == pairCount;

    const StudentAnswer::AttributeNames names;
    const ComPtr<IXMLDOMNodeList> answers = Select(node, kAnswers);
    const LONG answerCount = LengthOf(answers);
    // Room for an even share of the answers each, so that a class of
    // students reads without regrowing every list.
    const std::size_t share = static_cast<std::size_t>(answerCount) / byStudent_.size() + 1;
    for (auto& [student, read] : byStudent_)
        read.read.reserve(share);
    for (LONG i = 0; i < answerCount; ++i) {
        const XmlStuff::NodePtr answer = ItemOf(answers, i);
        if (!everyPairCounts && !IsPair(XmlStuff::ParentOf(answer), id, courseId, quizId))
            continue;
        const XmlStuff::ElementPtr element = XmlStuff::AsElement(answer);
        const std::optional<std::u16string> studentId = RecordXml::DocumentText(element, names.studentId.wide);
        if (!studentId)
            continue;
        const auto found = byStudent_.find(*studentId);
        // Answers of students not asked for are skipped, as are a failed student's later answers,
        // so Take returns exactly the records read before the failure.
        if (found == byStudent_.end() || found->second.failure)
            continue;
        try {
            Ptr<StudentAnswer> read = MakePtr<StudentAnswer>();
            read->FromElement(element, names, WideToAnsi(*studentId));
            found->second.read.push_back(std::move(read));
        } catch (...) {
            // The failure is kept rather than thrown, so the other students' answers are still
            // read.
            found->second.failure = std::current_exception();
        }
    }
}

void AnswersByStudent::Take(const std::u16string& studentId, std::vector<Ptr<StudentAnswer>>& taken)
{
    const auto found = byStudent_.find(studentId);
    if (found == byStudent_.end())
        return;
    Answers& answers = found->second;
    taken.reserve(taken.size() + answers.read.size());
    for (const Ptr<StudentAnswer>& answer : answers.read)
        taken.push_back(answers.taken ? MakePtr<StudentAnswer>(*answer) : answer);
    answers.taken = true;
    // Marked taken before the failure is rethrown, so a repeated Take of a failing student also
    // gets copies.
    if (answers.failure)
        std::rethrow_exception(answers.failure);
}

} // namespace Tessaly
