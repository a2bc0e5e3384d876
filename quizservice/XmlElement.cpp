#include "quizservice/XmlElement.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

namespace tsquiz {

namespace {

std::string Utf8(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string QualifiedName(const xmlNode* node)
{
    std::string name = Utf8(node->name);
    if (node->ns && node->ns->prefix)
        return Utf8(node->ns->prefix) + ":" + name;
    return name;
}

XmlElement ElementOf(const xmlNode* node)
{
    XmlElement element;
    element.name = QualifiedName(node);
    for (const xmlNs* ns = node->nsDef; ns; ns = ns->next)
        element.attributes.emplace_back(ns->prefix ? "xmlns:" + Utf8(ns->prefix) : std::string("xmlns"),
                                        Utf8(ns->href));
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        std::string name = Utf8(attribute->name);
        if (attribute->ns && attribute->ns->prefix)
            name = Utf8(attribute->ns->prefix) + ":" + name;
        std::unique_ptr<xmlChar, void (*)(void*)> value(xmlNodeListGetString(node->doc, attribute->children, 1),
                                                        xmlFree);
        element.attributes.emplace_back(name, Utf8(value.get()));
    }
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            element.children.push_back(ElementOf(child));
        else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            element.text += Utf8(child->content);
    }
    return element;
}

const xmlNode* FirstElement(const xmlNode* node)
{
    for (; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            return node;
    return nullptr;
}

using Document = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

Document Read(std::string_view xml)
{
    Document document(nullptr, xmlFreeDoc);
    if (xml.size() > INT_MAX)
        return document;
    document.reset(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "request.xml", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // A document type could declare entities; requests never need one.
    if (document && (document->intSubset || document->extSubset))
        document.reset();
    return document;
}

} // namespace

std::optional<std::string> XmlElement::Attribute(std::string_view wanted) const
{
    for (const auto& [name, value] : attributes)
        if (name == wanted)
            return value;
    return std::nullopt;
}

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
    const Document document = Read(xml);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        return std::nullopt;
    return ElementOf(root);
}

std::optional<XmlElement> ParseSoapOperation(std::string_view body)
{
    const Document document = Read(body);
    if (!document)
        return std::nullopt;
    const xmlNode* envelope = xmlDocGetRootElement(document.get());
    const xmlNode* soapBody = envelope ? FirstElement(envelope->children) : nullptr;
    const xmlNode* operation = soapBody ? FirstElement(soapBody->children) : nullptr;
    if (!operation)
        return std::nullopt;
    return ElementOf(operation);
}

std::string XmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // Kept as they are in attribute values, which a parser would otherwise normalise to blanks.
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        case '\t': escaped += "&#9;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string XmlTextOf(const XmlElement& element)
{
    std::string xml = "<" + element.name;
    for (const auto& [name, value] : element.attributes)
        xml += " " + name + "=\"" + XmlEscape(value) + "\"";
    if (element.children.empty() && element.text.empty())
        return xml + "/>";
    xml += ">" + XmlEscape(element.text);
    for (const XmlElement& child : element.children)
        xml += XmlTextOf(child);
    return xml + "</" + element.name + ">";
}

} // namespace tsquiz
