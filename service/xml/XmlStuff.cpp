/*
 * Creates DOM documents of the XML document component that select with XPath, parses text into
 * them, and reads attributes with type conversion. Each reader fetches the attribute as a Variant
 * through AttributeValue and treats VT_NULL or VT_EMPTY as absent. It then converts the value in
 * place with VariantChangeType and narrows text with FromBstr. The forms with a default wrap the
 * strict reader and catch only XmlException, so a failing component call or a value that does not
 * convert still throws PlatformError. Component failures go through PlatformError::ThrowIfFailed
 * with the interface pointer and its iid.
 */
#include "service/xml/XmlStuff.h"

#include "common/Exceptions.h"
#include "common/StringConversion.h"
#include "platform/com/Activation.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace XmlStuff {

namespace {

// Lets CoCreateInstance use an in-process server, an in-process handler or a local server,
// whichever the component offers.
constexpr DWORD kAnyServerContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Keeps at most kMaxMessageLength characters; a longer message is cut at that count, even in the
// middle of the element text it quotes.
std::string Capped(std::string message)
{
    if (message.size() > kMaxMessageLength)
        message.resize(kMaxMessageLength);
    return message;
}

BStr Wide(const std::string& text)
{
    return BStr::Attach(ToBstr(text));
}

// The attribute's value, or VT_NULL/VT_EMPTY when the element has none.
Variant AttributeValue(const ElementPtr& element, const std::string& name)
{
    // Checked before any call, because getAttribute is called through this pointer.
    if (!element)
        throw PlatformError(E_POINTER);
    Variant value;
    PlatformError::ThrowIfFailed(element->getAttribute(Wide(name).Get(), value.Out()), element.Get(),
                                 IXMLDOMElement::iid);
    return value;
}

// getAttribute reports a missing attribute as VT_NULL; VT_EMPTY is treated the same way, so either
// form counts as absent.
bool IsAbsent(const Variant& value)
{
    return value.vt == VT_NULL || value.vt == VT_EMPTY;
}

[[noreturn]] void ThrowMissing(const std::string& name, const std::string& elementText)
{
    throw XmlException(Capped("Attribute " + name + " not found in element " + elementText));
}

// Called only after AttributeValue has rejected an empty element, so it needs no check of its own.
// Only the text reader uses it; the number readers quote the whole element through XmlOf instead.
std::string NodeNameOf(const ElementPtr& element)
{
    BStr name;
    PlatformError::ThrowIfFailed(element->get_nodeName(name.Out()), element.Get(), IXMLDOMElement::iid);
    return FromBstr(name.Get());
}

std::string XmlOf(const ElementPtr& element)
{
    BStr xml;
    PlatformError::ThrowIfFailed(element->get_xml(xml.Out()), element.Get(), IXMLDOMElement::iid);
    return FromBstr(xml.Get());
}

// The value converted in place with the platform's rules (flags 0).
void ConvertTo(Variant& value, VARTYPE type)
{
    // When the type already matches, no conversion is made. Otherwise the value is converted in
    // place: a VT_BSTR "42" becomes VT_INT 42, while "abc" fails with the conversion's code.
    if (value.vt == type)
        return;
    PlatformError::ThrowIfFailed(VariantChangeType(&value, &value, 0, type));
}

// Returns fallback only when read throws XmlException, which these readers throw only for an
// absent attribute; PlatformError passes through. The fallback is taken by value and must convert
// to read's result type.
template <typename Read, typename Fallback>
auto WithDefault(Read&& read, Fallback fallback) -> decltype(read())
{
    try {
        return read();
    } catch (const XmlException&) {
        return fallback;
    }
}

} // namespace

DocumentPtr CreateDocument()
{
    ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, kAnyServerContext, IUnknown::iid, object.OutVoid());
    if (FAILED(hr))
        throw PlatformError(hr);
    // IUnknown is asked for first, and the document interface is queried only after OleRun has put
    // the object in the running state.
    if (FAILED(hr = OleRun(object.Get())))
        throw PlatformError(hr);
    DocumentPtr document;
    // A query that succeeds but still yields an empty pointer is reported as E_NOINTERFACE.
    if (FAILED(hr = object.As(document)) || !document)
        throw PlatformError(FAILED(hr) ? hr : E_NOINTERFACE);
    // Drops the IUnknown reference; document keeps its own.
    object.Reset();

    // Sets the selection language to XPath, so the expressions given to SelectSingle and SelectAll
    // are read as XPath rather than in the component's default language.
    Variant xpath = Variant::FromString(u"XPath");
    PlatformError::ThrowIfFailed(document->setProperty(BStr(u"SelectionLanguage").Get(), xpath), document.Get(),
                                 IXMLDOMDocument2::iid);
    return document;
}

DocumentPtr LoadXmlText(const std::string& text)
{
    DocumentPtr document = CreateDocument();
    // Turns off asynchronous loading, so parsing has finished when loadXML returns and loaded can
    // be relied on.
    PlatformError::ThrowIfFailed(document->put_async(VARIANT_FALSE), document.Get(), IXMLDOMDocument2::iid);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    PlatformError::ThrowIfFailed(document->loadXML(Wide(text).Get(), &loaded), document.Get(),
                                 IXMLDOMDocument2::iid);
    // loadXML succeeds as a call even when the text does not parse; only loaded tells the two
    // cases apart.
    if (loaded != VARIANT_FALSE)
        return document;

    // The details come from the parse error object. Each read of it is checked, and a failing read
    // throws PlatformError instead of the parse message.
    ComPtr<IXMLDOMParseError> error;
    PlatformError::ThrowIfFailed(document->get_parseError(error.Out()), document.Get(), IXMLDOMDocument2::iid);
    if (!error)
        throw PlatformError(E_POINTER);
    LONG code = 0, line = 0, position = 0;
    BStr reason;
    PlatformError::ThrowIfFailed(error->get_errorCode(&code), error.Get(), IXMLDOMParseError::iid);
    PlatformError::ThrowIfFailed(error->get_line(&line), error.Get(), IXMLDOMParseError::iid);
    PlatformError::ThrowIfFailed(error->get_linepos(&position), error.Get(), IXMLDOMParseError::iid);
    PlatformError::ThrowIfFailed(error->get_reason(reason.Out()), error.Get(), IXMLDOMParseError::iid);

    // snprintf truncates rather than overflows the 96 bytes. The code is printed as unsigned hex,
    // so -1 appears as ffffffff.
    char head[96];
    std::snprintf(head, sizeof head, "ErrorCode: %" PRIx32 ". At line:char (%" PRId32 ":%" PRId32 ") Reason: ",
                  static_cast<std::uint32_t>(code), line, position);
    // A parse failure throws std::runtime_error, not PlatformError or XmlException.
    throw std::runtime_error(Capped(head + FromBstr(reason.Get())));
}

std::string GetAttributeText(const ElementPtr& element, const std::string& name)
{
    Variant value = AttributeValue(element, name);
    if (IsAbsent(value))
        ThrowMissing(name, NodeNameOf(element));
    // Any variant type is turned into text, and an empty attribute yields an empty string rather
    // than an error.
    ConvertTo(value, VT_BSTR);
    return FromBstr(value.bstrVal);
}

std::string GetAttributeText(const ElementPtr& element, const std::string& name, const std::string& defaultText)
{
    return WithDefault([&] { return GetAttributeText(element, name); }, defaultText);
}

// Same steps as the strict text reader, but absence gives nullopt instead of throwing, so an empty
// value and a missing one stay distinct.
std::optional<std::string> GetAttributeTextIfPresent(const ElementPtr& element, const std::string& name)
{
    Variant value = AttributeValue(element, name);
    if (IsAbsent(value))
        return std::nullopt;
    ConvertTo(value, VT_BSTR);
    return FromBstr(value.bstrVal);
}

std::int32_t GetAttributeInt(const ElementPtr& element, const std::string& name)
{
    Variant value = AttributeValue(element, name);
    if (IsAbsent(value))
        ThrowMissing(name, XmlOf(element));
    // Text beyond the range of int fails the conversion and throws PlatformError; it is not
    // treated as absent.
    ConvertTo(value, VT_INT);
    return value.intVal;
}

std::int32_t GetAttributeInt(const ElementPtr& element, const std::string& name, std::int32_t defaultValue)
{
    // Returns defaultValue only for an absent attribute; a present "abc" still throws
    // PlatformError.
    return WithDefault([&] { return GetAttributeInt(element, name); }, defaultValue);
}

double GetAttributeReal(const ElementPtr& element, const std::string& name)
{
    Variant value = AttributeValue(element, name);
    if (IsAbsent(value))
        ThrowMissing(name, XmlOf(element));
    // Text converts with the platform's rules, so "2.5" becomes 2.5 and a present empty value
    // fails as PlatformError.
    ConvertTo(value, VT_R8);
    return value.dblVal;
}

double GetAttributeReal(const ElementPtr& element, const std::string& name, double defaultValue)
{
    return WithDefault([&] { return GetAttributeReal(element, name); }, defaultValue);
}

} // namespace XmlStuff
