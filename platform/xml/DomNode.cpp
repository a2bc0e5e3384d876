#include "platform/xml/DomNode.h"

#include "platform/xml/DomCall.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/NodeNames.h"
#include "platform/xml/NodeText.h"
#include "platform/xml/TreeEdit.h"
#include "platform/xml/Utf8Text.h"

#include <algorithm>
#include <mutex>

namespace xmldom {

namespace {

// Node classes are not creatable: their class ids only tell this
// component's objects apart.
const CoClassDescription PlainNodeClass = {
    "DOMNode", MakeGuid("{C6A8D652-AEEC-4749-A736-A8802DC02A5D}"), nullptr, nullptr, nullptr,
    &IXMLDOMNode_Interface, nullptr};
const CoClassDescription ElementClass = {
    "DOMElement", MakeGuid("{2EAC6769-C60F-4248-AF0E-8404724156BC}"), nullptr, nullptr, nullptr,
    &IXMLDOMElement_Interface, nullptr};

ComPtr<IXMLDOMDocument2> OwnerInterface(const NodeRef& from)
{
    return ComPtr<IXMLDOMDocument2>(from.owner);
}

template <typename Body>
HRESULT OnElement(const NodeRef& ref, Body&& body)
{
    return DomCall(IXMLDOMElement::iid, [&]() -> HRESULT {
        TreeLock lock(*ref.tree);
        return body(ref.node);
    });
}

} // namespace

const CoClassDescription& DomPlainNode::CoClass() { return PlainNodeClass; }
const CoClassDescription& DomElement::CoClass() { return ElementClass; }

ComPtr<IXMLDOMElement> WrapElement(const NodeRef& from, xmlNodePtr element)
{
    if (!element)
        return {};
    ComPtr<DomElement> object = CreateComponentObject<DomElement>();
    object->Bind(OwnerInterface(from), NodeRef{from.owner, from.tree, element});
    return ComPtr<IXMLDOMElement>(object.Get());
}

ComPtr<IXMLDOMNode> WrapNode(const NodeRef& from, xmlNodePtr node)
{
    if (!node)
        return {};
    if (node->type == XML_ELEMENT_NODE)
        return ComPtr<IXMLDOMNode>(WrapElement(from, node).Get());
    if (node->type == XML_DOCUMENT_NODE && from.owner->CurrentTree() == from.tree)
        return ComPtr<IXMLDOMNode>(static_cast<IXMLDOMDocument2*>(from.owner));
    ComPtr<DomPlainNode> object = CreateComponentObject<DomPlainNode>();
    object->Bind(OwnerInterface(from), NodeRef{from.owner, from.tree, node});
    return ComPtr<IXMLDOMNode>(object.Get());
}

HRESULT DomElement::get_tagName(BSTR* tagName)
{
    return OnElement(Bound(), [&](xmlNodePtr node) {
        ClearOut(tagName);
        *tagName = BstrFromUtf8(QualifiedName(node));
        return S_OK;
    });
}

HRESULT DomElement::getAttribute(BSTR name, VARIANT* value)
{
    return OnElement(Bound(), [&](xmlNodePtr node) {
        ClearOut(value);
        std::optional<std::string> found = GetAttribute(node, Utf8FromBstr(name));
        if (!found) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        value->bstrVal = BstrFromUtf8(*found);
        value->vt = VT_BSTR;
        return S_OK;
    });
}

namespace {

// An attribute's value as text: strings as they are, numbers and other
// values as the platform's conversion writes them (an integer directly,
// in the same decimal form).
std::string AttributeValueText(const VARIANT& value, BSTR name)
{
    if (value.vt == VT_BSTR)
        return Utf8Argument(value.bstrVal, "The attribute value");
    if (value.vt == VT_I4)
        return std::to_string(value.lVal);
    Variant text;
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr))
        throw DomError(hr, "The value of attribute " + Utf8FromBstr(name) + " cannot be turned into text");
    return Utf8Argument(text.bstrVal, "The attribute value");
}

// Values that convert to text without running anything outside the
// component; an object's conversion calls its members, which must not run
// while the tree is locked.
bool ConvertsInPlace(const VARIANT& value)
{
    return value.vt == VT_BSTR || value.vt == VT_I4 || value.vt == VT_R8;
}

// setAttribute's checks and work, in its order (NUL in the name, the
// value's conversion, the name's validity), with the tree locked.
void SetAttributeLocked(XmlTree& tree, xmlNodePtr element, BSTR name, const VARIANT& value)
{
    // A name seen before is known to pass both checks.
    const xmlChar* known = tree.KnownName(WideView(name));
    if (!known)
        RefuseNul(name, "The attribute name");
    std::string text = AttributeValueText(value, name);
    SetAttribute(element, known ? known : CheckedName(tree, name, "attribute"), text);
}

// setAttribute on an element of `tree`; the value converted before the
// tree is locked when its conversion may call out of the component.
void SetAttributeOf(XmlTree& tree, xmlNodePtr element, BSTR name, const VARIANT& value)
{
    if (ConvertsInPlace(value)) {
        TreeLock lock(tree);
        SetAttributeLocked(tree, element, name, value);
        return;
    }
    RefuseNul(name, "The attribute name");
    std::string text = AttributeValueText(value, name);
    TreeLock lock(tree);
    SetAttribute(element, CheckedName(tree, name, "attribute"), text);
}

} // namespace

HRESULT DomElement::setAttribute(BSTR name, VARIANT value)
{
    return DomCall(IXMLDOMElement::iid, [&] {
        SetAttributeOf(*Bound().tree, Bound().node, name, value);
        return S_OK;
    });
}

HRESULT DomElement::AppendElement(BSTR name, ULONG count, const BSTR* names, const VARIANT* values,
                                  IXMLDOMElement** created)
{
    return DomCall(IXMLDOMElement::iid, [&] {
        if (created)
            *created = nullptr;
        if (count > 0 && (!names || !values))
            throw DomError(E_POINTER, "The attribute names or values are missing");
        const NodeRef& parent = Bound();
        XmlTree& tree = *parent.tree;
        // The tree stays locked for the whole element unless a value's
        // conversion may call out of the component.
        const bool inPlace = std::all_of(values, values + count, ConvertsInPlace);
        std::unique_lock<std::recursive_mutex> hold(tree.Mutex(), std::defer_lock);
        if (inPlace)
            hold.lock();
        xmlNodePtr element = nullptr;
        {
            TreeLock lock(tree);
            element = CreateElement(tree, CheckedName(tree, name, "element"));
        }
        for (ULONG i = 0; i < count; ++i) {
            if (inPlace)
                SetAttributeLocked(tree, element, names[i], values[i]);
            else
                SetAttributeOf(tree, element, names[i], values[i]);
        }
        TreeLock lock(tree);
        xmldom::AppendChild(parent.node, element);
        if (created)
            *created = WrapElement(parent, element).Detach();
        return S_OK;
    });
}

} // namespace xmldom
