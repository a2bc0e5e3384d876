/*
 * Wraps the COM XML DOM calls the pipeline makes. Each wrapper converts narrow ANSI strings to
 * wide automation strings and calls the interface method through a checked pointer. A failing
 * HRESULT becomes a PlatformError tied to the object and its interface id. A null object is
 * rejected with PlatformError(E_POINTER) before any call is made, so callers get either a usable
 * value or an exception.
 */
#include "service/pipeline/ServiceDom.h"

#include "common/Exceptions.h"
#include "common/StringConversion.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

namespace Tessaly::Dom {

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
    // The object and its interface id go with the HRESULT, so the error names the interface that
    // failed.
    PlatformError::ThrowIfFailed(hr, object.Get(), Interface::iid);
}

template <typename Interface>
Interface* Require(const ComPtr<Interface>& object)
{
    if (!object)
        throw PlatformError(E_POINTER);
    return object.Get();
}

XmlStuff::NodePtr SelectFrom(IXMLDOMNode* from, const ComPtr<IXMLDOMNode>& owner, const std::string& xpath)
{
    XmlStuff::NodePtr found;
    // A query can succeed without a match, leaving found empty; callers test the pointer instead
    // of catching.
    Check(from->selectSingleNode(Wide(xpath).Get(), found.Out()), owner);
    return found;
}

} // namespace

XmlStuff::ElementPtr CreateElement(const XmlStuff::DocumentPtr& document, const std::string& qualifiedName)
{
    XmlStuff::ElementPtr element;
    Check(Require(document)->createElement(Wide(qualifiedName).Get(), element.Out()), document);
    // A call that reports success but returns no element is treated as a null-pointer failure.
    if (!element)
        throw PlatformError(E_POINTER);
    return element;
}

void SetAttribute(const XmlStuff::ElementPtr& element, const std::string& name, const std::string& value)
{
    // The value goes as a string variant, so every attribute written through this helper is text.
    Variant text = Variant::FromString(AnsiToWide(value));
    Check(Require(element)->setAttribute(Wide(name).Get(), text), element);
}

void AppendChild(const XmlStuff::ElementPtr& parent, const XmlStuff::ElementPtr& child)
{
    ComPtr<IXMLDOMNode> appended;
    // The node returned by appendChild is dropped; the child is now linked under the parent.
    Check(Require(parent)->appendChild(Require(child), appended.Out()), parent);
}

std::string XmlOf(const XmlStuff::ElementPtr& element)
{
    BStr xml;
    Check(Require(element)->get_xml(xml.Out()), element);
    return Narrow(xml);
}

void SetProperty(const XmlStuff::DocumentPtr& document, const std::string& name, const std::string& value)
{
    Variant text = Variant::FromString(AnsiToWide(value));
    Check(Require(document)->setProperty(Wide(name).Get(), text), document);
}

XmlStuff::NodePtr SelectSingle(const XmlStuff::DocumentPtr& document, const std::string& xpath)
{
    // The document is queried through its node interface, and the same object, seen as a node, is
    // the owner named in errors.
    return SelectFrom(Require(document), ComPtr<IXMLDOMNode>(document.Get()), xpath);
}

XmlStuff::NodePtr SelectSingle(const XmlStuff::NodePtr& node, const std::string& xpath)
{
    return SelectFrom(Require(node), node, xpath);
}

std::vector<XmlStuff::NodePtr> SelectAll(const XmlStuff::NodePtr& node, const std::string& xpath)
{
    ComPtr<IXMLDOMNodeList> list;
    Check(Require(node)->selectNodes(Wide(xpath).Get(), list.Out()), node);
    LONG length = 0;
    Check(Require(list)->get_length(&length), list);
    std::vector<XmlStuff::NodePtr> nodes;
    // A negative length reserves nothing, and the loop below then runs zero times.
    nodes.reserve(length > 0 ? static_cast<size_t>(length) : 0);
    for (LONG i = 0; i < length; ++i) {
        XmlStuff::NodePtr item;
        // Items are fetched by index from 0 to length-1, so the vector keeps the list's order.
        Check(list->get_item(i, item.Out()), list);
        nodes.push_back(std::move(item));
    }
    return nodes;
}

std::string TextOf(const XmlStuff::NodePtr& node)
{
    BStr text;
    Check(Require(node)->get_text(text.Out()), node);
    return Narrow(text);
}

XmlStuff::ElementPtr AsElement(const XmlStuff::NodePtr& node)
{
    // A node that is not an element gives an empty pointer, which the callers test rather than
    // catch.
    return node.As<IXMLDOMElement>();
}

} // namespace Tessaly::Dom
