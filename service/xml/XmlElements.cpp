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
    return BStr(AnsiToWide(text));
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

ElementPtr CreateElement(const DocumentPtr& document, const std::string& qualifiedName)
{
    ElementPtr element;
    Check(Require(document)->createElement(Wide(qualifiedName).Get(), element.Out()), document);
    if (!element)
        throw PlatformError(E_POINTER);
    return element;
}

void SetAttribute(const ElementPtr& element, const std::string& name, const std::string& value)
{
    Variant text = Variant::FromString(AnsiToWide(value));
    Check(Require(element)->setAttribute(Wide(name).Get(), text), element);
}

void SetAttributeInt(const ElementPtr& element, const std::string& name, std::int32_t value)
{
    Variant number;
    number.vt = VT_I4;
    number.lVal = value;
    Check(Require(element)->setAttribute(Wide(name).Get(), number), element);
}

void SetAttributeReal(const ElementPtr& element, const std::string& name, double value)
{
    Variant number;
    number.vt = VT_R8;
    number.dblVal = value;
    Check(Require(element)->setAttribute(Wide(name).Get(), number), element);
}

void AppendChild(const ElementPtr& parent, const ElementPtr& child)
{
    ComPtr<IXMLDOMNode> appended;
    Check(Require(parent)->appendChild(Require(child), appended.Out()), parent);
}

std::string ElementName(const ElementPtr& element)
{
    BStr name;
    Check(Require(element)->get_nodeName(name.Out()), element);
    return Narrow(name);
}

NodePtr ParentOf(const NodePtr& node)
{
    NodePtr parent;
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
    nodes.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    for (LONG i = 0; i < length; ++i) {
        NodePtr item;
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
    return node.As<IXMLDOMElement>();
}

} // namespace XmlStuff
