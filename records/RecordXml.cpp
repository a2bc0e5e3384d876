/*
 * Reads attributes of record elements by asking the XML component directly. The string-named
 * readers fetch the attribute text only when it is present and convert it in place with
 * VariantChangeType, so a value that does not convert throws PlatformError rather than falling
 * back to the default. The AttributeName readers ask the element once through ValueOf. Whenever
 * the component gives something other than a string, they hand the lookup to the toolkit's
 * GetAttributeText, so its failure or conversion applies. DocumentText keeps the UTF-16 text and
 * skips the ANSI conversion.
 */
#include "records/RecordXml.h"

#include "common/Exceptions.h"
#include "common/StringConversion.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"
#include "service/xml/XmlElements.h"

namespace Tessaly::RecordXml {

std::optional<std::int32_t> OptionalInt(const XmlStuff::ElementPtr& element, const std::string& name)
{
    const std::optional<std::string> text = XmlStuff::GetAttributeTextIfPresent(element, name);
    if (!text)
        return std::nullopt;
    // The text is widened into a string Variant and converted in place. An absent attribute
    // returns earlier; only present text reaches a conversion that can throw.
    Variant value = Variant::FromString(AnsiToWide(*text));
    PlatformError::ThrowIfFailed(VariantChangeType(&value, &value, 0, VT_INT));
    return value.intVal;
}

std::string TextOr(const XmlStuff::ElementPtr& element, const std::string& name, const std::string& defaultText)
{
    return XmlStuff::GetAttributeTextIfPresent(element, name).value_or(defaultText);
}

std::int32_t IntOr(const XmlStuff::ElementPtr& element, const std::string& name, std::int32_t defaultValue)
{
    return OptionalInt(element, name).value_or(defaultValue);
}

std::optional<std::u16string> DocumentText(const XmlStuff::ElementPtr& element, const BStr& name)
{
    if (!element)
        return std::nullopt;
    Variant value;
    // A failed lookup throws with the element and its interface id attached. An absent attribute
    // is not a failure; it comes back as a non-string Variant.
    PlatformError::ThrowIfFailed(element->getAttribute(name.Get(), value.Out()), element.Get(), IXMLDOMElement::iid);
    // Anything but a string, including the VT_NULL of an absent attribute, counts as not present.
    if (value.vt != VT_BSTR)
        return std::nullopt;
    // The length comes from SysStringLen, so embedded nulls are kept. A null BSTR gives an empty
    // string, not nullopt.
    return value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : std::u16string();
}

double RealOr(const XmlStuff::ElementPtr& element, const std::string& name, double defaultValue)
{
    const std::optional<std::string> text = XmlStuff::GetAttributeTextIfPresent(element, name);
    if (!text)
        return defaultValue;
    Variant value = Variant::FromString(AnsiToWide(*text));
    PlatformError::ThrowIfFailed(VariantChangeType(&value, &value, 0, VT_R8));
    return value.dblVal;
}

namespace {

// The attribute's value as the component gives it: VT_BSTR, or VT_NULL
// when the element lacks it.
Variant ValueOf(const XmlStuff::ElementPtr& element, const AttributeName& name)
{
    // Unlike DocumentText, an empty element is an error here, not an absent attribute.
    if (!element)
        throw PlatformError(E_POINTER);
    Variant value;
    PlatformError::ThrowIfFailed(element->getAttribute(name.wide.Get(), value.Out()), element.Get(),
                                 IXMLDOMElement::iid);
    return value;
}

bool IsAbsent(const Variant& value)
{
    // Both forms count as absent, so the callers treat either one the same way.
    return value.vt == VT_NULL || value.vt == VT_EMPTY;
}

} // namespace

std::string Text(const XmlStuff::ElementPtr& element, const AttributeName& name)
{
    const Variant value = ValueOf(element, name);
    // An absent or non-string value goes to the toolkit, so a missing required attribute raises
    // the toolkit's usual error. That path costs a second lookup.
    if (IsAbsent(value) || value.vt != VT_BSTR)
        return XmlStuff::GetAttributeText(element, name.text);  // the toolkit's failure or conversion
    return FromBstr(value.bstrVal);
}

std::string TextOr(const XmlStuff::ElementPtr& element, const AttributeName& name, const std::string& defaultText)
{
    const Variant value = ValueOf(element, name);
    if (IsAbsent(value))
        return defaultText;
    // A present value that is not a string is converted by the toolkit, as the string-named reader
    // would do.
    if (value.vt != VT_BSTR)
        return XmlStuff::GetAttributeText(element, name.text);
    return FromBstr(value.bstrVal);
}

std::int32_t IntOr(const XmlStuff::ElementPtr& element, const AttributeName& name, std::int32_t defaultValue)
{
    Variant value = ValueOf(element, name);
    if (IsAbsent(value))
        return defaultValue;
    // A present value that does not convert throws instead of giving the default.
    PlatformError::ThrowIfFailed(VariantChangeType(&value, &value, 0, VT_INT));
    return value.intVal;
}

XmlStuff::ElementPtr FirstChildElement(const XmlStuff::NodePtr& node, const std::string& name)
{
    // Whatever SelectSingle finds for `name` is narrowed with AsElement.
    return XmlStuff::AsElement(XmlStuff::SelectSingle(node, name));
}

} // namespace Tessaly::RecordXml
