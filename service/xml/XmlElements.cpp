/*
 * Implements the XML toolkit's element helpers over the COM DOM: creating elements, writing text,
 * integer and real attributes, appending children, serialising, and XPath selection. XmlName keeps
 * a name both narrow and already converted to wide, so repeated writes with it skip the
 * conversion. ChildWriter appends a child element with all its attributes in one step. It uses the
 * parent's IXmlElementBuilder interface when the parent has one, and separate create, set and
 * append calls otherwise. Failing HRESULTs become PlatformError, and null objects become
 * PlatformError(E_POINTER).
 */
#include "service/xml/XmlElements.h"

#include "common/Exceptions.h"
#include "common/StringConversion.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

namespace XmlStuff {

namespace {

BStr Wide(const std::string& text)
{
    // The BStr takes over the string ToBstr returns, so it is released when the temporary ends.
    return BStr::Attach(ToBstr(text));
}

std::string Narrow(const BStr& text)
{
    return FromBstr(text.Get());
}

template <typename Interface>
void Check(HRESULT hr, const ComPtr<Interface>& object)
{
    PlatformError::ThrowIfFailed(hr, object.Get(), Interface::iid);
}

template <typename Interface>
Interface* Require(const ComPtr<Interface>& object)
{
    if (!object)
        throw PlatformError(E_POINTER);
    return object.Get();
}

NodePtr SelectFrom(IXMLDOMNode* from, const ComPtr<IXMLDOMNode>& owner, const std::string& xpath)
{
    NodePtr found;
    Check(from->selectSingleNode(Wide(xpath).Get(), found.Out()), owner);
    return found;
}

} // namespace

// wide is built from text, so this relies on text being initialised before wide.
XmlName::XmlName(std::string name) : text(std::move(name)), wide(AnsiToWide(text)) {}

namespace {

ElementPtr NewElement(const DocumentPtr& document, BSTR qualifiedName)
{
    ElementPtr element;
    Check(Require(document)->createElement(qualifiedName, element.Out()), document);
    if (!element)
        throw PlatformError(E_POINTER);
    return element;
}

// Values go to the component as a variant of the record's type; text is
// converted straight into its automation string.
void Set(const ElementPtr& element, BSTR name, const VARIANT& value)
{
    Check(Require(element)->setAttribute(name, value), element);
}

// The variant takes ToBstr's string directly as its VT_BSTR value, with no separate wide copy in
// between.
Variant TextValue(const std::string& value)
{
    Variant text;
    text.bstrVal = ToBstr(value);
    text.vt = VT_BSTR;
    return text;
}

Variant IntValue(std::int32_t value)
{
    Variant number;
    // Integers go to the component as VT_I4 and reals as VT_R8, and the component turns them into
    // attribute text itself.
    number.vt = VT_I4;
    number.lVal = value;
    return number;
}

Variant RealValue(double value)
{
    Variant number;
    number.vt = VT_R8;
    number.dblVal = value;
    return number;
}

} // namespace

ElementPtr CreateElement(const DocumentPtr& document, const std::string& qualifiedName)
{
    // The string overloads convert the name on every call; the XmlName overloads reuse its stored
    // wide form.
    return NewElement(document, Wide(qualifiedName).Get());
}

ElementPtr CreateElement(const DocumentPtr& document, const XmlName& qualifiedName)
{
    return NewElement(document, qualifiedName.wide.Get());
}

void SetAttribute(const ElementPtr& element, const std::string& name, const std::string& value)
{
    Set(element, Wide(name).Get(), TextValue(value));
}

void SetAttributeInt(const ElementPtr& element, const std::string& name, std::int32_t value)
{
    Set(element, Wide(name).Get(), IntValue(value));
}

void SetAttributeReal(const ElementPtr& element, const std::string& name, double value)
{
    Set(element, Wide(name).Get(), RealValue(value));
}

void SetAttribute(const ElementPtr& element, const XmlName& name, const std::string& value)
{
    Set(element, name.wide.Get(), TextValue(value));
}

void SetAttributeInt(const ElementPtr& element, const XmlName& name, std::int32_t value)
{
    Set(element, name.wide.Get(), IntValue(value));
}

void SetAttributeReal(const ElementPtr& element, const XmlName& name, double value)
{
    Set(element, name.wide.Get(), RealValue(value));
}

void AppendChild(const ElementPtr& parent, const ElementPtr& child)
{
    ComPtr<IXMLDOMNode> appended;
    Check(Require(parent)->appendChild(Require(child), appended.Out()), parent);
}

XmlAttribute XmlAttribute::Text(const XmlName& name, const std::string& value)
{
    // The attribute keeps only a pointer to the name, so the XmlName must outlive it; the value is
    // already a finished variant.
    return {&name, TextValue(value)};
}

XmlAttribute XmlAttribute::Int(const XmlName& name, std::int32_t value)
{
    return {&name, IntValue(value)};
}

XmlAttribute XmlAttribute::Real(const XmlName& name, double value)
{
    return {&name, RealValue(value)};
}

ChildWriter::ChildWriter(DocumentPtr document, ElementPtr parent)
    : document_(std::move(document)), parent_(std::move(parent))
{
    // A null parent throws here; a parent without the builder interface leaves builder_ empty, and
    // Append then takes the fallback path.
    builder_ = Require(parent_) ? parent_.As<IXmlElementBuilder>() : nullptr;
}

void ChildWriter::Append(const XmlName& name, std::initializer_list<XmlAttribute> attributes)
{
    // The fallback makes one DOM call per attribute plus the create and append calls, in the order
    // given.
    if (!builder_) {
        ElementPtr element = CreateElement(document_, name);
        for (const XmlAttribute& attribute : attributes)
            Set(element, attribute.name->wide.Get(), attribute.value);
        AppendChild(parent_, element);
        return;
    }
    // The arrays only lend the attributes' strings for the call.
    names_.clear();
    // Both arrays are emptied first, so attributes from an earlier Append are not sent again.
    values_.clear();
    for (const XmlAttribute& attribute : attributes) {
        names_.push_back(attribute.name->wide.Get());
        values_.push_back(attribute.value);
    }
    // Names and values go as parallel arrays of the same length; for id and name attributes, the
    // count is 2, and names_[i] pairs with values_[i].
    Check(builder_->AppendElement(name.wide.Get(), static_cast<ULONG>(names_.size()), names_.data(),
                                  values_.data(), nullptr),
          parent_);
}

std::string ElementName(const ElementPtr& element)
{
    BStr name;
    // The node name includes any prefix, e.g. ns1:getQuiz for an operation element.
    Check(Require(element)->get_nodeName(name.Out()), element);
    return Narrow(name);
}

NodePtr ParentOf(const NodePtr& node)
{
    NodePtr parent;
    // The result may be empty, for example for the document node itself, which has no parent.
    Check(Require(node)->get_parentNode(parent.Out()), node);
    return parent;
}

std::string XmlOf(const ElementPtr& element)
{
    BStr xml;
    Check(Require(element)->get_xml(xml.Out()), element);
    return Narrow(xml);
}

void SetProperty(const DocumentPtr& document, const std::string& name, const std::string& value)
{
    // Property values are converted through AnsiToWide into a string variant, not through ToBstr.
    Variant text = Variant::FromString(AnsiToWide(value));
    Check(Require(document)->setProperty(Wide(name).Get(), text), document);
}

NodePtr SelectSingle(const DocumentPtr& document, const std::string& xpath)
{
    return SelectFrom(Require(document), ComPtr<IXMLDOMNode>(document.Get()), xpath);
}

NodePtr SelectSingle(const NodePtr& node, const std::string& xpath)
{
    return SelectFrom(Require(node), node, xpath);
}

std::vector<NodePtr> SelectAll(const NodePtr& node, const std::string& xpath)
{
    ComPtr<IXMLDOMNodeList> list;
    Check(Require(node)->selectNodes(Wide(xpath).Get(), list.Out()), node);
    LONG length = 0;
    Check(Require(list)->get_length(&length), list);
    std::vector<NodePtr> nodes;
    // A negative length reserves nothing, and the loop then runs zero times.
    nodes.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    for (LONG i = 0; i < length; ++i) {
        NodePtr item;
        // Items are fetched by index, so the vector keeps the list's document order.
        Check(list->get_item(i, item.Out()), list);
        nodes.push_back(std::move(item));
    }
    return nodes;
}

std::string TextOf(const NodePtr& node)
{
    BStr text;
    Check(Require(node)->get_text(text.Out()), node);
    return Narrow(text);
}

ElementPtr AsElement(const NodePtr& node)
{
    // A node that is not an element gives an empty pointer, which callers test rather than catch.
    return node.As<IXMLDOMElement>();
}

} // namespace XmlStuff
