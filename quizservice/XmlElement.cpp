/*
 * Turns XML text into XmlElement trees and back. A parse feeds libxml2's SAX2 events into a
 * TreeBuilder, which keeps a stack of open elements, refuses any document type, caps the element
 * count and turns an exception into a stopped parse. ParseXmlElement therefore yields a whole tree
 * or nullopt. ParseSoapOperation unwraps a SOAP envelope to the first element in its Body and
 * strips prefixes below it. The writers escape text and attribute values so a new parse gives back
 * the same strings, tabs and line breaks in attributes included.
 */
#include "quizservice/XmlElement.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <memory>

namespace tsquiz {

namespace {

// libxml2 passes null for an absent prefix or namespace URI; that becomes an empty view.
std::string_view Text(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// For example, prefix soap and name Body give soap:Body, and a null prefix gives just Body.
std::string Qualified(const xmlChar* prefix, const xmlChar* name)
{
    std::string qualified;
    if (prefix) {
        qualified = Text(prefix);
        qualified += ':';
    }
    qualified += Text(name);
    return qualified;
}

// Builds the element tree straight from the parser's SAX2 events: no
// document tree is made on the way, which for a request of half a million
// elements is most of the time and memory a parse takes.
class TreeBuilder {
public:
    // The root element, or nullopt when the text is not well-formed or
    // declares a document type (entities are never expanded, nothing is fetched).
    static std::optional<XmlElement> Build(std::string_view xml)
    {
        // The parser takes the length as an int, so longer texts are refused before the cast.
        if (xml.size() > INT_MAX)
            return std::nullopt;
        // Once, before the first parse, whichever request thread comes first.
        static const bool initialized = (xmlInitParser(), true);
        (void)initialized;
        std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
            xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size())), xmlFreeParserCtxt);
        if (!context)
            return std::nullopt;
        // Starts from a zeroed handler, so events without a callback here, such as comments and
        // processing instructions, are dropped.
        xmlSAXHandler handler{};
        // XML_SAX2_MAGIC makes libxml2 use the namespace-aware startElementNs and endElementNs
        // callbacks.
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = &TreeBuilder::Start;
        handler.endElementNs = &TreeBuilder::End;
        handler.characters = &TreeBuilder::Characters;
        handler.ignorableWhitespace = &TreeBuilder::Characters;
        handler.cdataBlock = &TreeBuilder::Characters;
        handler.internalSubset = &TreeBuilder::DocumentType;
        handler.externalSubset = &TreeBuilder::DocumentType;
        // Error reports are swallowed; whether the text was well-formed is read from the context
        // after the parse.
        handler.serror = &TreeBuilder::Quiet;
        TreeBuilder builder(context.get());
        // The context's own handler is put back before the context is freed, so the library never
        // frees this stack object.
        xmlSAXHandlerPtr own = context->sax;
        context->sax = &handler;
        context->userData = &builder;
        // XML_PARSE_NONET forbids network fetches; entity substitution is not requested, and
        // DocumentType stops any DTD anyway.
        xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlParseDocument(context.get());
        // refused_ and failed_ reject a parse stopped on purpose; root_ and an empty open_ require
        // that a root element was opened and closed.
        const bool wellFormed =
            context->wellFormed && !builder.refused_ && !builder.failed_ && builder.root_ && builder.open_.empty();
        context->sax = own;
        // Any document libxml2 built on the context is freed here, since only builder.root_ is
        // returned.
        if (context->myDoc) {
            xmlFreeDoc(context->myDoc);
            context->myDoc = nullptr;
        }
        if (!wellFormed)
            return std::nullopt;
        return std::move(builder.root_);
    }

private:
    explicit TreeBuilder(xmlParserCtxtPtr context) : context_(context) {}

    static TreeBuilder& Of(void* user) { return *static_cast<TreeBuilder*>(user); }

    // The callbacks run inside libxml2's C frames: nothing may be thrown
    // through them, so a failure (no memory, too many elements) stops the parse.
    template <typename Work>
    void Guarded(Work&& work)
    {
        if (failed_)
            return;
        try {
            work();
        } catch (...) {
            Stop();
        }
    }

    void Stop()
    {
        failed_ = true;
        xmlStopParser(context_);
    }

    static void Start(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                      int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                      const xmlChar** attributes)
    {
        TreeBuilder& builder = Of(user);
        // Counted before any allocation, so a flood of elements stops at element kMaxXmlElements +
        // 1 and the parse yields nullopt.
        if (++builder.elements_ > kMaxXmlElements) {
            builder.Stop();
            return;
        }
        builder.Guarded([&] { builder.Open(localName, prefix, uri, namespaceCount, namespaces, attributeCount, attributes); });
    }

    void Open(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
              const xmlChar** namespaces, int attributeCount, const xmlChar** attributes)
    {
        XmlElement* element = nullptr;
        if (open_.empty()) {
            // With nothing open, this is the document element, built in root_ itself.
            root_.emplace();
            element = &*root_;
        } else {
            // The parent's earlier children are closed: growing its list moves no open element.
            element = &open_.back()->children.emplace_back();
        }
        element->name = Qualified(prefix, localName);
        element->namespaceUri = Text(uri);
        // Namespace declarations come separately from attributes; both become plain attributes,
        // declarations first, so writing the element back keeps them.
        element->attributes.reserve(static_cast<std::size_t>(namespaceCount + attributeCount));
        // namespaces holds prefix and URI pairs; for example xmlns:q="u" arrives as (q, u), and a
        // null prefix is a default declaration kept as xmlns.
        for (int i = 0; i < namespaceCount; ++i)
            element->attributes.emplace_back(namespaces[2 * i] ? Qualified(BAD_CAST "xmlns", namespaces[2 * i])
                                                               : std::string("xmlns"),
                                             Text(namespaces[2 * i + 1]));
        for (int i = 0; i < attributeCount; ++i) {
            // Each attribute takes five pointers: local name, prefix, URI, value start and value
            // end, and the value is not null-terminated.
            const xmlChar* const* attribute = attributes + 5 * i;
            element->attributes.emplace_back(Qualified(attribute[1], attribute[0]),
                                             AttributeValue(attribute[3], attribute[4]));
        }
        open_.push_back(element);
    }

    static void End(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        TreeBuilder& builder = Of(user);
        // Popping removes only the entry in the open stack; the element stays in the tree.
        if (!builder.open_.empty())
            builder.open_.pop_back();
    }

    static void Characters(void* user, const xmlChar* text, int length)
    {
        TreeBuilder& builder = Of(user);
        builder.Guarded([&] {
            // Text outside the root has no open element and is dropped; text delivered in several
            // events is joined.
            if (!builder.open_.empty())
                builder.open_.back()->text.append(reinterpret_cast<const char*>(text),
                                                  static_cast<std::size_t>(length));
        });
    }

    static void DocumentType(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        // A document type could declare entities; requests never need one.
        TreeBuilder& builder = Of(user);
        // An internal or external DTD subset rejects the whole document.
        builder.refused_ = true;
        xmlStopParser(builder.context_);
    }

    static void Quiet(void*, xmlErrorPtr) {}

    // A value as the parser hands it over: references already resolved,
    // except that an ampersand stays as the reference "&#38;", and is the
    // only ampersand there.
    static std::string AttributeValue(const xmlChar* begin, const xmlChar* end)
    {
        std::string_view value(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        std::string text;
        text.reserve(value.size());
        // For example, a&#38;b becomes a&b; a lone ampersand is copied as it is and the scan goes
        // on after it.
        for (auto amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&')) {
            text.append(value.substr(0, amp));
            text += '&';
            value.remove_prefix(value.compare(amp, 5, "&#38;") == 0 ? amp + 5 : amp + 1);
        }
        text.append(value);
        return text;
    }

    xmlParserCtxtPtr context_;
    std::optional<XmlElement> root_;
    std::vector<XmlElement*> open_;
    std::size_t elements_ = 0;
    bool refused_ = false;
    bool failed_ = false;
};

// Everything after the first colon: soap:Body gives Body, and Body stays Body.
std::string_view LocalPart(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Local names, unqualified attributes only, all the way down.
void Unqualify(XmlElement& element)
{
    element.name = std::string(LocalPart(element.name));
    element.namespaceUri.clear();
    // Prefixed attributes, xmlns:x declarations among them, and the default xmlns declaration are
    // all removed.
    std::erase_if(element.attributes, [](const auto& attribute) {
        return attribute.first.find(':') != std::string::npos || attribute.first == "xmlns";
    });
    for (XmlElement& child : element.children)
        Unqualify(child);
}

} // namespace

std::optional<std::string> XmlElement::Attribute(std::string_view wanted) const
{
    // Linear search in attribute order; when a name repeats, the first match wins.
    for (const auto& [name, value] : attributes)
        if (name == wanted)
            return value;
    return std::nullopt;
}

// Renders the element on one line: its name, then attributes in braces, then children in
// parentheses, then the text in quotes when it holds anything but blanks. For example, <a
// x="1"><b/>hi</a> gives a{x=1}(b)'hi'.
std::string XmlElement::Outline() const
{
    std::string out = name;
    if (!attributes.empty()) {
        out += '{';
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (i)
                out += ' ';
            out += attributes[i].first + "=" + attributes[i].second;
        }
        out += '}';
    }
    if (!children.empty()) {
        out += '(';
        for (size_t i = 0; i < children.size(); ++i) {
            if (i)
                out += ' ';
            out += children[i].Outline();
        }
        out += ')';
    }
    bool blank = true;
    for (char c : text)
        blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (!blank)
        out += "'" + text + "'";
    return out;
}

std::optional<XmlElement> ParseXmlElement(std::string_view xml)
{
    return TreeBuilder::Build(xml);
}

std::optional<XmlElement> ParseSoapOperation(std::string_view body)
{
    std::optional<XmlElement> envelope = TreeBuilder::Build(body);
    // Only the local name is checked, so any prefix or namespace URI on the envelope is accepted.
    if (!envelope || LocalPart(envelope->name) != "Envelope")
        return std::nullopt;
    for (XmlElement& part : envelope->children) {
        if (LocalPart(part.name) != "Body")
            continue;
        // An empty Body is rejected. Elements after the first in the Body are ignored, and
        // children that are not Body, such as a Header, are skipped.
        if (part.children.empty())
            return std::nullopt;
        XmlElement operation = std::move(part.children.front());
        // The operation keeps unprefixed attributes, a default xmlns among them, and its own
        // qualified name; only its descendants are fully unqualified.
        std::erase_if(operation.attributes,
                      [](const auto& attribute) { return attribute.first.find(':') != std::string::npos; });
        for (XmlElement& child : operation.children)
            Unqualify(child);
        return operation;
    }
    return std::nullopt;
}

void AppendXmlEscaped(std::string& xml, std::string_view text)
{
    for (;;) {
        // When nothing special is found, find_first_of gives npos, substr takes the rest, and the
        // function returns after appending it.
        const auto special = text.find_first_of("&<>\"'\n\r\t");
        xml.append(text.substr(0, special));
        if (special == std::string_view::npos)
            return;
        switch (text[special]) {
        case '&': xml += "&amp;"; break;
        case '<': xml += "&lt;"; break;
        case '>': xml += "&gt;"; break;
        case '"': xml += "&quot;"; break;
        case '\'': xml += "&apos;"; break;
        // Kept as they are in attribute values, which a parser would otherwise normalise to blanks.
        case '\n': xml += "&#10;"; break;
        case '\r': xml += "&#13;"; break;
        // Only a tab reaches the default branch, since it is the last character in the search set.
        default: xml += "&#9;"; break;
        }
        text.remove_prefix(special + 1);
    }
}

std::string XmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    AppendXmlEscaped(escaped, text);
    return escaped;
}

void AppendXmlText(std::string& xml, const XmlElement& element, bool shallow)
{
    xml += '<';
    xml += element.name;
    for (const auto& [name, value] : element.attributes) {
        xml += ' ';
        xml += name;
        xml += "=\"";
        AppendXmlEscaped(xml, value);
        xml += '"';
    }
    // shallow writes the start tag alone as an empty element, without text or children; an element
    // with neither is also written as <name/>.
    if (shallow || (element.children.empty() && element.text.empty())) {
        xml += "/>";
        return;
    }
    xml += '>';
    // The element's text is written before all its children, matching how the model keeps text
    // apart from child elements.
    AppendXmlEscaped(xml, element.text);
    for (const XmlElement& child : element.children)
        AppendXmlText(xml, child);
    xml += "</";
    xml += element.name;
    xml += '>';
}

std::string XmlTextOf(const XmlElement& element)
{
    std::string xml;
    AppendXmlText(xml, element);
    return xml;
}

} // namespace tsquiz
