// Elements kept in a database row exactly (names, order, values): their
// attributes packed as name US value RS ..., and a student's answers as
// packed attributes each followed by GS. XML text never holds these control
// characters; text from elsewhere that holds them is refused (StoreError)
// rather than stored where it would damage the row.
#pragma once

#include "quizservice/QuizStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace tsquiz {

inline constexpr char kUnit = '\x1F';
inline constexpr char kRecord = '\x1E';
inline constexpr char kPackedAnswerEnd = '\x1D';  // ends each answer of a student's answers
inline constexpr char kSeparators[] = {kUnit, kRecord, kPackedAnswerEnd, '\0'};

inline void PackInto(std::string& packed, const XmlElement& element)
{
    for (const auto& [name, value] : element.attributes) {
        if (name.find_first_of(kSeparators) != std::string::npos ||
            value.find_first_of(kSeparators) != std::string::npos)
            throw StoreError("the attribute " + name.substr(0, 64) + " holds a control character that cannot be stored");
        packed += name;
        packed += kUnit;
        packed += value;
        packed += kRecord;
    }
}

inline std::string Pack(const XmlElement& element)
{
    std::string packed;
    PackInto(packed, element);
    return packed;
}

inline std::string PackAnswers(const std::vector<XmlElement>& answers)
{
    std::string packed;
    for (const XmlElement& answer : answers) {
        PackInto(packed, answer);
        packed += kPackedAnswerEnd;
    }
    return packed;
}

// Calls visit(name, value) for each packed attribute, in order.
template <typename Visit>
void ForEachPacked(std::string_view packed, Visit&& visit)
{
    while (!packed.empty()) {
        const auto unit = packed.find(kUnit);
        const auto record = packed.find(kRecord);
        if (unit == std::string_view::npos || record == std::string_view::npos || record < unit)
            throw StoreError("damaged attribute data in the database");
        visit(packed.substr(0, unit), packed.substr(unit + 1, record - unit - 1));
        packed.remove_prefix(record + 1);
    }
}

// Calls visit(packed) for each answer of a student's packed answers.
template <typename Visit>
void ForEachAnswer(std::string_view packed, Visit&& visit)
{
    while (!packed.empty()) {
        const auto end = packed.find(kPackedAnswerEnd);
        if (end == std::string_view::npos)
            throw StoreError("damaged answer data in the database");
        visit(packed.substr(0, end));
        packed.remove_prefix(end + 1);
    }
}

inline XmlElement Unpack(std::string name, std::string_view packed)
{
    XmlElement element;
    element.name = std::move(name);
    ForEachPacked(packed, [&](std::string_view attribute, std::string_view value) {
        element.attributes.emplace_back(attribute, value);
    });
    return element;
}

// The empty element with the packed attributes, as XML text.
inline void AppendPackedElement(std::string& xml, std::string_view name, std::string_view packed)
{
    xml += '<';
    xml += name;
    ForEachPacked(packed, [&](std::string_view attribute, std::string_view value) {
        xml += ' ';
        xml += attribute;
        xml += "=\"";
        AppendXmlEscaped(xml, value);
        xml += '"';
    });
    xml += "/>";
}

inline void UnpackAnswers(XmlElement& entry, std::string_view packed)
{
    ForEachAnswer(packed, [&](std::string_view answer) { entry.children.push_back(Unpack("student_answer", answer)); });
}


} // namespace tsquiz
