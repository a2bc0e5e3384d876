// One element of a request or of stored data, read with libxml2: its
// qualified name, its attributes in document order (namespace declarations
// first, as "xmlns:p"), its child elements and its own text. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsquiz {

struct XmlElement {
    std::string name;  // qualified, as written (e.g. "ns1:getQuiz")
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    std::string text;

    std::optional<std::string> Attribute(std::string_view name) const;
    // A compact, exact form: name{attr=value ...}(child child ...), with
    // "'text'" appended to an element that has text.
    std::string Outline() const;
};

// The root element of an XML text, or nullopt when it does not parse or
// declares a document type (entities are never expanded, nothing is fetched).
std::optional<XmlElement> ParseXmlElement(std::string_view xml);

// The first element inside the Body of a SOAP envelope, or nullopt.
std::optional<XmlElement> ParseSoapOperation(std::string_view body);

// Text escaped for an attribute value or element content.
std::string XmlEscape(std::string_view text);
void AppendXmlEscaped(std::string& xml, std::string_view text);
// The element written back as XML text (attributes in order, children, text).
std::string XmlTextOf(const XmlElement& element);
// ... appended to `xml`; with `shallow`, the element alone, empty.
void AppendXmlText(std::string& xml, const XmlElement& element, bool shallow = false);

} // namespace tsquiz
