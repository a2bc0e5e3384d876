// Building and walking element trees in documents of the XML document
// component, for the request pipeline and the records. Every call is
// checked: a failing call of the component throws PlatformError with its
// code and the component's error information; an empty reference where a
// node is required throws PlatformError(E_POINTER).
#pragma once

#include "platform/values/Bstr.h"
#include "platform/values/Variant.h"
#include "platform/xml/ElementBuilder.h"
#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace XmlStuff {

// An element or attribute name with its automation string made once, for
// records that write or read the same names in many elements.
struct XmlName {
    explicit XmlName(std::string name);
    std::string text;
    BStr wide;
};

// A new element of the document, not attached anywhere.
ElementPtr CreateElement(const DocumentPtr& document, const std::string& qualifiedName);
ElementPtr CreateElement(const DocumentPtr& document, const XmlName& qualifiedName);

// Attribute setters: the value as the record holds it (ANSI text, a 32-bit
// integer, a real); the component writes numbers as their text. Setting an
// attribute that exists replaces its value in place; a new one goes last.
void SetAttribute(const ElementPtr& element, const std::string& name, const std::string& value);
void SetAttributeInt(const ElementPtr& element, const std::string& name, std::int32_t value);
void SetAttributeReal(const ElementPtr& element, const std::string& name, double value);
void SetAttribute(const ElementPtr& element, const XmlName& name, const std::string& value);
void SetAttributeInt(const ElementPtr& element, const XmlName& name, std::int32_t value);
void SetAttributeReal(const ElementPtr& element, const XmlName& name, double value);

// Appends child as the last child of parent.
void AppendChild(const ElementPtr& parent, const ElementPtr& child);

// One attribute of an element that ChildWriter writes: its name and its
// value as the record holds it (see the attribute setters).
struct XmlAttribute {
    static XmlAttribute Text(const XmlName& name, const std::string& value);
    static XmlAttribute Int(const XmlName& name, std::int32_t value);
    static XmlAttribute Real(const XmlName& name, double value);
    const XmlName* name;
    Variant value;
};

// Appends many elements with their attributes to one parent, as
// CreateElement, the attribute setters and AppendChild would: one call of
// the component per element where it offers that (the XML document
// component does), those calls otherwise. Failures are theirs.
class ChildWriter {
public:
    ChildWriter(DocumentPtr document, ElementPtr parent);
    void Append(const XmlName& name, std::initializer_list<XmlAttribute> attributes);

private:
    DocumentPtr document_;
    ElementPtr parent_;
    ComPtr<IXmlElementBuilder> builder_;
    std::vector<BSTR> names_;
    std::vector<VARIANT> values_;
};

// The element's qualified name, as written ("ns1:getQuiz").
std::string ElementName(const ElementPtr& element);
// The node's parent, or an empty reference for a node without one.
NodePtr ParentOf(const NodePtr& node);
// The node as an element, or an empty reference when it is not one.
ElementPtr AsElement(const NodePtr& node);

// The element's serialised text (no XML declaration), as ANSI text.
std::string XmlOf(const ElementPtr& element);
// The concatenated text of the node's descendants, as ANSI text.
std::string TextOf(const NodePtr& node);
void SetProperty(const DocumentPtr& document, const std::string& name, const std::string& value);

// XPath selection from a document or from a node: the first match in
// document order, or an empty reference when nothing matches.
NodePtr SelectSingle(const DocumentPtr& document, const std::string& xpath);
NodePtr SelectSingle(const NodePtr& node, const std::string& xpath);
// Every match in document order ("student": the direct children so named).
std::vector<NodePtr> SelectAll(const NodePtr& node, const std::string& xpath);

} // namespace XmlStuff
