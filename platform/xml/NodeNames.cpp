/*
 * Maps libxml2 nodes to the DOM's node types and names, and checks the names callers give to new
 * elements and attributes. The prefix and base name come from the node's namespace when it has
 * one, which is how loaded nodes are. Otherwise they come from splitting the node's own name text
 * at its first colon, which is how nodes created by name are. CheckedName first looks the caller's
 * UTF-16 name up in the tree's remembered names, so a name seen before is neither converted nor
 * validated again.
 */
#include "platform/xml/NodeNames.h"

#include "platform/xml/DomError.h"
#include "platform/xml/Utf8Text.h"

namespace xmldom {

namespace {

bool HasName(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// The namespace of an element or attribute (the two share this field's place).
xmlNsPtr NamespaceOf(xmlNodePtr node)
{
    return node->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlAttrPtr>(node)->ns : node->ns;
}

} // namespace

// libxml2's document type and DTD kinds both report NODE_DOCUMENT_TYPE; any kind not listed
// reports NODE_INVALID.
DOMNodeType DomTypeOf(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

std::string QualifiedName(xmlNodePtr node)
{
    std::string name(View(node->name));
    xmlNsPtr ns = NamespaceOf(node);
    // A namespace without a prefix (a default namespace) leaves the bare name; prefix "p" with
    // name "a" gives "p:a".
    if (ns && ns->prefix)
        return std::string(View(ns->prefix)) + ":" + name;
    return name;
}

std::string NodeName(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return QualifiedName(node);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: return std::string(View(node->name));
    }
}

std::string NodePrefix(xmlNodePtr node)
{
    if (!HasName(node))
        return {};
    // With a namespace, its prefix is the answer even when the name text holds a colon; only
    // without one is the text split, so "ns1:getQuiz" gives "ns1".
    if (xmlNsPtr ns = NamespaceOf(node))
        return std::string(View(ns->prefix));
    std::string_view name = View(node->name);
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

std::string NodeBaseName(xmlNodePtr node)
{
    // A processing instruction reports its target as base name; the other unnamed kinds report an
    // empty string.
    if (!HasName(node))
        return node->type == XML_PI_NODE ? std::string(View(node->name)) : std::string();
    std::string_view name = View(node->name);
    if (NamespaceOf(node))
        return std::string(name);
    // "ns1:getQuiz" gives "getQuiz"; a name without a colon is returned whole.
    size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

std::string NodeNamespaceUri(xmlNodePtr node)
{
    if (!HasName(node))
        return {};
    xmlNsPtr ns = NamespaceOf(node);
    return ns ? std::string(View(ns->href)) : std::string();
}

bool IsValidQualifiedName(const std::string& name)
{
    // The empty string is refused before libxml2 is asked; xmlValidateQName returns 0 for a valid
    // qualified name.
    return !name.empty() && xmlValidateQName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

const xmlChar* CheckedName(XmlTree& tree, BSTR name, const char* what)
{
    const std::u16string_view wide = WideView(name);
    // The lookup is by the UTF-16 text, so a known name skips both conversion and validation.
    if (const xmlChar* known = tree.KnownName(wide))
        return known;
    // Conversion refuses a name with a NUL character before validation sees it.
    const std::string utf8 = Utf8Argument(name, ("The " + std::string(what) + " name").c_str());
    if (!IsValidQualifiedName(utf8))
        throw DomError(E_INVALIDARG, "'" + utf8 + "' is not a valid " + what + " name");
    return tree.RememberName(wide, utf8);
}

} // namespace xmldom
