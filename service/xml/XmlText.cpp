/*
 * Finds elements in raw XML text by searching for "<name" and "</name" without regard to case,
 * with no parsing, entity decoding or tracking of nesting. ExtractElement cuts one element out of
 * the text, and InnerText takes its content using the name read from the element's own start tag.
 */
#include "service/xml/XmlText.h"

#include "platform/values/TextCase.h"

namespace XmlStuff {

std::string::size_type FindNoCase(const std::string& text, const std::string& pattern,
                                  std::string::size_type from)
{
    // A from at or past the end gives npos, so an empty pattern never matches at the end of the
    // text.
    if (from >= text.size())
        return std::string::npos;
    return FindAsciiNoCase(text, pattern, from);
}

std::string ExtractElement(const std::string& text, const std::string& name)
{
    const auto start = FindNoCase(text, "<" + name);
    if (start == std::string::npos)
        return {};

    // The end tag is searched for from start, so an inner element with the same name ends the
    // match at its own end tag.
    const auto endTag = FindNoCase(text, "</" + name, start);
    if (endTag != std::string::npos) {
        const auto close = text.find('>', endTag);
        return close == std::string::npos ? text.substr(start) : text.substr(start, close + 1 - start);
    }

    const auto selfClose = text.find("/>", start);
    return selfClose == std::string::npos ? text.substr(start) : text.substr(start, selfClose + 2 - start);
}

std::string InnerText(const std::string& element)
{
    // The name runs from index 1 to the first blank, "/" or ">": for "<a:Fault x>" it is
    // "a:Fault". A nameEnd of 1 means the tag has no name.
    const auto nameEnd = element.find_first_of(" \t\n\r/>", 1);
    if (element.empty() || nameEnd == std::string::npos || nameEnd == 1)
        return element;
    const std::string name = element.substr(1, nameEnd - 1);

    const auto startTagEnd = element.find('>', nameEnd);
    if (startTagEnd == std::string::npos)
        return element;
    // A start tag ending in "/>" is self-closing, so the element has no content.
    if (element[startTagEnd - 1] == '/')
        return {};

    const auto contentStart = startTagEnd + 1;
    const auto endTag = FindNoCase(element, "</" + name, contentStart);
    if (endTag == std::string::npos)
        return element;
    return element.substr(contentStart, endTag - contentStart);
}

} // namespace XmlStuff
