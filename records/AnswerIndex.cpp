#include "records/AnswerIndex.h"

#include "common/Exceptions.h"
#include "platform/values/Bstr.h"
#include "records/RecordXml.h"
#include "service/xml/XmlElements.h"

#include <optional>

namespace Tessaly {

namespace {

// Constant selections: no data ever goes into a query.
constexpr char16_t kPairs[] = u"//*/course/quiz";
constexpr char16_t kAnswers[] = u"//*/course/quiz/student_answer";

template <typename Interface>
void Check(HRESULT hr, Interface* object)
{
    PlatformError::ThrowIfFailed(hr, object, Interface::iid);
}

// The attribute names, allocated once per index.
struct Names {
    BStr id{u"id"};
    BStr studentId{u"student_id"};
};

bool AttributeEquals(const XmlStuff::NodePtr& node, const BStr& name, const std::u16string& expected)
{
    const std::optional<std::u16string> value = RecordXml::DocumentText(XmlStuff::AsElement(node), name);
    return value && *value == expected;
}

// A quiz of //*/course/quiz belongs to the pair when its id and its
// course's id are the ones asked for.
bool IsPair(const XmlStuff::NodePtr& quiz, const Names& names, const std::u16string& courseId,
            const std::u16string& quizId)
{
    return AttributeEquals(quiz, names.id, quizId) && AttributeEquals(XmlStuff::ParentOf(quiz), names.id, courseId);
}

ComPtr<IXMLDOMNodeList> Select(const XmlStuff::NodePtr& node, const char16_t* query)
{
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

AnswerIndex::AnswerIndex(const XmlStuff::NodePtr& node, const std::u16string& courseId, const std::u16string& quizId)
{
    const Names names;
    // Which course/quiz pairs count decides how much each answer is asked.
    const ComPtr<IXMLDOMNodeList> pairs = Select(node, kPairs);
    const LONG pairCount = LengthOf(pairs);
    LONG matching = 0;
    for (LONG i = 0; i < pairCount; ++i)
        if (IsPair(ItemOf(pairs, i), names, courseId, quizId))
            ++matching;
    if (matching == 0)
        return;
    // When some pairs do not count, each answer's own quiz is looked at.
    const bool everyPairCounts = matching == pairCount;

    answers_ = Select(node, kAnswers);
    const LONG answerCount = LengthOf(answers_);
    for (LONG i = 0; i < answerCount; ++i) {
        const XmlStuff::NodePtr answer = ItemOf(answers_, i);
        if (!everyPairCounts && !IsPair(XmlStuff::ParentOf(answer), names, courseId, quizId))
            continue;
        if (std::optional<std::u16string> studentId = RecordXml::DocumentText(XmlStuff::AsElement(answer), names.studentId))
            byStudent_[std::move(*studentId)].push_back(i);
    }
}

std::vector<XmlStuff::NodePtr> AnswerIndex::AnswersOf(const std::u16string& studentId) const
{
    std::vector<XmlStuff::NodePtr> nodes;
    const auto found = byStudent_.find(studentId);
    if (found == byStudent_.end())
        return nodes;
    nodes.reserve(found->second.size());
    for (const std::int32_t position : found->second)
        nodes.push_back(ItemOf(answers_, position));
    return nodes;
}

} // namespace Tessaly
