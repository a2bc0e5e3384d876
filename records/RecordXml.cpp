#include "records/RecordXml.h"

#include "common/Exceptions.h"
#include "common/StringConversion.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"
#include "service/pipeline/ServiceDom.h"

namespace Tessaly::RecordXml {

namespace {

// The attribute as the component gives it, or nullopt when it is absent.
std::optional<Variant> PresentValue(const XmlStuff::ElementPtr& element, const std::string& name, VARTYPE type)
{
    if (!element)
        throw PlatformError(E_POINTER);
    Variant value;
    BStr wideName(AnsiToWide(name));
    PlatformError::ThrowIfFailed(element->getAttribute(wideName.Get(), value.Out()), element.Get(),
                                 IXMLDOMElement::iid);
    if (value.vt == VT_NULL || value.vt == VT_EMPTY)
        return std::nullopt;
    if (value.vt != type)
        PlatformError::ThrowIfFailed(VariantChangeType(&value, &value, 0, type));
    return value;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> OptionalText(const XmlStuff::ElementPtr& element, const std::string& name)
{
    std::optional<Variant> value = PresentValue(element, name, VT_BSTR);
    if (!value)
        return std::nullopt;
    return FromBstr(value->bstrVal);
}

std::optional<std::int32_t> OptionalInt(const XmlStuff::ElementPtr& element, const std::string& name)
{
    std::optional<Variant> value = PresentValue(element, name, VT_INT);
    if (!value)
        return std::nullopt;
    return value->intVal;
}

std::string NodeName(const XmlStuff::NodePtr& node)
{
    if (!node)
        throw PlatformError(E_POINTER);
    BStr name;
    PlatformError::ThrowIfFailed(node->get_nodeName(name.Out()), node.Get(), IXMLDOMNode::iid);
    return FromBstr(name.Get());
}

XmlStuff::ElementPtr FirstChildElement(const XmlStuff::NodePtr& node, const std::string& name)
{
    return Dom::AsElement(Dom::SelectSingle(node, name));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

} // namespace Tessaly::RecordXml
