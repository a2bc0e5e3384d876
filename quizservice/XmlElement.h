// One element of a request or of stored data, read with libxml2: its
// qualified name, its attributes in document order (namespace declarations
// first, as "xmlns:p"), its child elements and its own text. Texts are UTF-8.
#pragma once

#include <cstddef>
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
    std::string namespaceUri;  // the namespace the name is in, empty for none

    std::optional<std::string> Attribute(std::string_view name) const;
    // A compact, exact form: name{attr=value ...}(child child ...), with
    // "'text'" appended to an element that has text.
    std::string Outline() const;
};

// The most elements a parse builds: each costs about a hundred bytes of
// memory, so a text of tiny elements is refused rather than blown up. The
// largest request a client sends (5,000 students' results of 100 answers)
// holds about half a million.
constexpr std::size_t kMaxXmlElements = 1u << 20;

// The root element of an XML text, or nullopt when it does not parse, holds
// more than kMaxXmlElements elements, runs out of memory or declares a
// document type (entities are never expanded, nothing is fetched).
std::optional<XmlElement> ParseXmlElement(std::string_view xml);

// The first element inside the Body of a SOAP envelope (after any Header),
// or nullopt. Its descendants are given their local names, and namespace
// declarations and qualified attributes are dropped from them: the
// service's data is unqualified, however the client declared its prefixes.
std::optional<XmlElement> ParseSoapOperation(std::string_view body);

// Text escaped for an attribute value or element content.
std::string XmlEscape(std::string_view text);
void AppendXmlEscaped(std::string& xml, std::string_view text);
// The element written back as XML text (attributes in order, children, text).
std::string XmlTextOf(const XmlElement& element);
// ... appended to `xml`; with `shallow`, the element alone, empty.
void AppendXmlText(std::string& xml, const XmlElement& element, bool shallow = false);

} // namespace tsquiz
