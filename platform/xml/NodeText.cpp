#include "platform/xml/NodeText.h"

#include "platform/xml/DomError.h"
#include "platform/xml/NodeNames.h"
#include "platform/xml/TreeEdit.h"
#include "platform/xml/Utf8Text.h"

#include <libxml/dict.h>

#include <memory>
#include <new>

namespace xmldom {

namespace {

struct XmlFreeDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

xmlNodePtr NewText(xmlDocPtr document, const std::string& text)
{
    // Taken literally: nothing in the text is read as markup or entity.
    xmlNodePtr node = xmlNewDocTextLen(document, Chars(text), static_cast<int>(text.size()));
    if (!node)
        throw std::bad_alloc();
    return node;
}

// Values up to this length are kept once in the document's dictionary.
constexpr std::size_t kSharedValueLength = 32;

// The text node of an attribute's value. Short values (numbers, letters,
// identifiers: most of them) are the document dictionary's strings, as the
// parser keeps them, instead of a copy for every attribute; libxml2 frees
// a text node's content only when the dictionary does not own it.
xmlNodePtr NewValueText(xmlDocPtr document, const std::string& value)
{
    if (value.size() > kSharedValueLength || !document->dict)
        return NewText(document, value);
    const xmlChar* shared = xmlDictLookup(document->dict, Chars(value), static_cast<int>(value.size()));
    if (!shared)
        throw std::bad_alloc();
    xmlNodePtr node = xmlNewDocText(document, nullptr);
    if (!node)
        throw std::bad_alloc();
    node->content = const_cast<xmlChar*>(shared);
    return node;
}

// An attribute's value lives in its text children, which no node object
// ever refers to: they are replaced outright.
void SetAttributeValue(xmlAttrPtr attribute, const std::string& value)
{
    xmlNodePtr text = NewValueText(attribute->doc, value);
    xmlFreeNodeList(attribute->children);
    attribute->children = attribute->last = nullptr;
    LinkLastChild(reinterpret_cast<xmlNodePtr>(attribute), text);
}

bool IsNamespaceDeclaration(std::string_view name)
{
    return name == "xmlns" || name.starts_with("xmlns:");
}

std::string_view DeclaredPrefix(std::string_view name)
{
    return name == "xmlns" ? std::string_view() : name.substr(6);
}

xmlNsPtr OwnDeclaration(xmlNodePtr element, std::string_view name)
{
    if (!IsNamespaceDeclaration(name))
        return nullptr;
    std::string_view prefix = DeclaredPrefix(name);
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        if (View(ns->prefix) == prefix && (ns->prefix || prefix.empty()))
            return ns;
    return nullptr;
}

// Whether the attribute's qualified name (QualifiedName) is `name`,
// compared piece by piece rather than built.
bool HasQualifiedName(xmlAttrPtr attribute, std::string_view name)
{
    const std::string_view local = View(attribute->name);
    const xmlNsPtr ns = attribute->ns;
    if (!ns || !ns->prefix)
        return local == name;
    const std::string_view prefix = View(ns->prefix);
    return name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) &&
           name[prefix.size()] == ':' && name.ends_with(local);
}

xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view name)
{
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        if (HasQualifiedName(attribute, name))
            return attribute;
    return nullptr;
}

// The text of an attribute held, as usual, in one text child: read in
// place instead of copied out by libxml2 first.
std::optional<std::string_view> SimpleValue(xmlAttrPtr attribute)
{
    const xmlNodePtr text = attribute->children;
    if (!text)
        return std::string_view();
    if (text->type == XML_TEXT_NODE && !text->next)
        return View(text->content);
    return std::nullopt;
}

} // namespace

std::string NodeText(xmlNodePtr node)
{
    std::unique_ptr<xmlChar, XmlFreeDeleter> content(xmlNodeGetContent(node));
    return std::string(View(content.get()));
}

void SetNodeText(XmlTree& tree, xmlNodePtr node, const std::string& text)
{
    QuietLibxml quiet;
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        xmlNodePtr replacement = text.empty() ? nullptr : NewText(node->doc, text);
        while (xmlNodePtr child = node->children) {
            xmlUnlinkNode(child);
            tree.KeepDetached(child);
        }
        if (replacement)
            LinkLastChild(node, replacement);
        return;
    }
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(reinterpret_cast<xmlAttrPtr>(node), text);
        return;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContentLen(node, Chars(text), static_cast<int>(text.size()));
        return;
    default:
        throw DomError(E_FAIL, "The text of this kind of node cannot be set");
    }
}

std::optional<std::string> GetAttribute(xmlNodePtr element, std::string_view qualifiedName)
{
    if (xmlAttrPtr attribute = FindAttribute(element, qualifiedName)) {
        if (std::optional<std::string_view> value = SimpleValue(attribute))
            return std::string(*value);
        return NodeText(reinterpret_cast<xmlNodePtr>(attribute));
    }
    if (xmlNsPtr ns = OwnDeclaration(element, qualifiedName))
        return std::string(View(ns->href));
    return std::nullopt;
}

void SetAttribute(xmlNodePtr element, const xmlChar* qualifiedName, const std::string& value)
{
    const std::string_view name = View(qualifiedName);
    if (xmlAttrPtr attribute = FindAttribute(element, name)) {
        SetAttributeValue(attribute, value);
        return;
    }
    if (xmlNsPtr ns = OwnDeclaration(element, name)) {
        // Nodes of the document are bound to the declared namespace; it
        // cannot change under them.
        if (View(ns->href) != value)
            throw DomError(E_FAIL, "The namespace declaration " + std::string(name) + " cannot be changed");
        return;
    }
    // The name is kept as written (a declaration "xmlns:ns1" included), so
    // the element serialises exactly as it was built. It is the document's
    // dictionary string, which the attribute takes as it is. Its value goes
    // in as a text child (libxml2 would copy the text and check it is
    // UTF-8, which text converted from UTF-16 always is).
    xmlAttrPtr attribute = xmlNewNsPropEatName(element, nullptr, const_cast<xmlChar*>(qualifiedName), nullptr);
    if (!attribute)
        throw std::bad_alloc();
    LinkLastChild(reinterpret_cast<xmlNodePtr>(attribute), NewValueText(element->doc, value));
}

} // namespace xmldom
