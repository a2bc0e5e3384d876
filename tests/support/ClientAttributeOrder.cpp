/*
 * Checks the XML of an incoming service operation against a fixed attribute order for certain
 * elements. The operation's local name and each descendant element's name together choose the
 * required attribute list. That list must match the element's attributes exactly, in number and in
 * order, with xmlns attributes ignored. A mismatch throws a RequestFault that names the expected
 * and the received attributes. The operation element itself is not checked, only its descendants
 * at every depth.
 */
#include "tests/support/ClientAttributeOrder.h"

#include "quizservice/QuizService.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tstest {

namespace {

using Names = std::initializer_list<std::string_view>;

std::string LocalName(const std::string& name)
{
    // "tns:putQuiz" gives "putQuiz"; a name with no colon is returned unchanged.
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

void RequireExactly(const tsquiz::XmlElement& element, Names names)
{
    auto wanted = names.begin();
    bool same = true;
    std::string got;
    // Attributes are matched in the order element.attributes gives them, and `wanted` advances
    // only on a match.
    for (const auto& [name, value] : element.attributes) {
        if (name.rfind("xmlns", 0) == 0)
            continue;
        got += (got.empty() ? "" : " ") + name;
        // An extra, missing or out-of-order attribute clears `same`; for example, with {id, name},
        // the order name, id fails at its first attribute.
        if (wanted == names.end() || name != *wanted)
            same = false;
        else
            ++wanted;
    }
    // Every wanted name must also have been used, so a missing trailing attribute fails as well.
    if (same && wanted == names.end())
        return;
    std::string expected;
    for (std::string_view name : names)
        expected += (expected.empty() ? "" : " ") + std::string(name);
    throw tsquiz::RequestFault("<" + element.name + "> must have the attributes " + expected +
                               ", in this order (got " + (got.empty() ? "none" : got) + ")");
}

// The client's order for an element of an operation; null where it does not matter.
const Names* OrderOf(const std::string& operation, const std::string& element)
{
    static const Names request = {"user_name", "password"};
    static const Names idOnly = {"id"};
    static const Names course = {"id", "name"};
    static const Names student = {"id", "last_name", "first_name"};
    static const Names quiz = {"id", "name", "question_count", "possible_points", "versions"};
    static const Names results = {"student_id", "correct_answer_count", "total_points", "percentage",
                                  "elapsed_time_seconds"};
    static const Names answer = {"student_id", "number", "answer", "points", "version"};
    // course and quiz need their full lists only in putCourse and putQuiz; in other operations
    // they must carry just id.
    if (element == "request")
        return &request;
    if (element == "course")
        return operation == "putCourse" ? &course : &idOnly;
    if (element == "student" && operation == "putCourse")
        return &student;
    if (element == "quiz")
        return operation == "putQuiz" ? &quiz : &idOnly;
    if (element == "results" && operation == "putResults")
        return &results;
    if (element == "student_answer" && operation == "putResults")
        return &answer;
    return nullptr;
}

void Check(const std::string& operation, const tsquiz::XmlElement& element)
{
    if (const Names* order = OrderOf(operation, element.name))
        RequireExactly(element, *order);
    // The check recurses into every child, including those whose own order does not matter.
    for (const tsquiz::XmlElement& child : element.children)
        Check(operation, child);
}

} // namespace

void CheckClientAttributeOrder(const tsquiz::XmlElement& operation)
{
    const std::string name = LocalName(operation.name);
    for (const tsquiz::XmlElement& child : operation.children)
        Check(name, child);
}

} // namespace tstest
