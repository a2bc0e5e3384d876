/*
 * Drives late-bound IDispatch objects for the station. Objects are created by programmatic
 * identifier, members are read through the late:: helpers, and members are written through
 * automation::Put. Failure codes become AutomationError with readable text. DescribeCode pairs the
 * platform's message with the hex code. Fail prefers the object's own exception description, and
 * the free functions build Variant arguments and convert results to UTF-8.
 */
#include "station/engine/Automation.h"

#include "station/grading/LateCall.h"

#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"
#include "platform/values/Messages.h"

#include <cstdio>
#include <vector>

namespace station {

namespace {

[[noreturn]] void Fail(HRESULT hr, std::u16string_view member, const ExceptionInfo* exception)
{
    std::string text;
    // The object's own description is preferred over the generic text for the code. The message
    // always starts with the member's name, as in "Open: ...".
    if (exception && !exception->Description().empty())
        text = WideToUtf8(exception->Description());
    else
        text = DescribeCode(hr);
    throw AutomationError(hr, WideToUtf8(member) + ": " + text);
}

} // namespace

std::string DescribeCode(HRESULT code)
{
    std::string text = SystemMessageText(code).value_or("");
    // Trailing CR, LF and spaces are stripped so the text and the hex code fit on one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(code));
    // A code with no message text becomes "error 0x" followed by eight hex digits; otherwise the
    // result is the text followed by the code in parentheses.
    return text.empty() ? std::string("error ") + hex : text + " (" + hex + ")";
}

Remote Remote::Create(std::u16string_view progId)
{
    ComPtr<IDispatch> object;
    HRESULT hr = automation::CreateObject(progId, object);
    // A success code that still leaves no object counts as a failure too, and that success code is
    // carried in the error.
    if (FAILED(hr) || !object)
        throw AutomationError(hr, "cannot create " + WideToUtf8(progId) + ": " + DescribeCode(hr) +
                                      " (is its module registered?)");
    return Remote(std::move(object));
}

// Reads go through the loaders' late-bound calls (station/grading/LateCall.h).
Variant Remote::Get(std::u16string_view name, std::initializer_list<Variant> args) const
{
    return late::Get(object_.Get(), name, args);
}

std::string Remote::Text(std::u16string_view name, std::initializer_list<Variant> args) const
{
    return late::GetText(object_.Get(), name, args);
}

int32_t Remote::Long(std::u16string_view name, std::initializer_list<Variant> args) const
{
    return late::GetLong(object_.Get(), name, args);
}

bool Remote::Bool(std::u16string_view name, std::initializer_list<Variant> args) const
{
    Variant value = Get(name, args);
    Variant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BOOL)))
        throw AutomationError(DISP_E_TYPEMISMATCH, WideToUtf8(name) + ": not a Boolean");
    // The test is against zero, not VARIANT_TRUE, so any true value counts.
    return converted.boolVal != 0;
}

Remote Remote::Object(std::u16string_view name, std::initializer_list<Variant> args) const
{
    return Remote(late::GetObject(object_.Get(), name, args));
}

void Remote::Put(std::u16string_view name, const Variant& value, std::initializer_list<Variant> args) const
{
    // The initializer list is copied into a vector because automation::Put takes a list.
    std::vector<Variant> list(args);
    ExceptionInfo exception;
    HRESULT hr = automation::Put(object_.Get(), name, list, value, &exception);
    if (FAILED(hr))
        Fail(hr, name, &exception);
}

Variant Text(std::string_view utf8) { return late::Text(utf8); }
Variant Long(int32_t value) { return Variant::FromLong(value); }
Variant Object(const Remote& object) { return Variant::FromDispatch(object.Get()); }

std::string TextOf(const VARIANT& value)
{
    // The length comes from SysStringLen, so embedded nulls survive. Any other type is converted
    // first, and a failed conversion gives "" rather than throwing.
    if (value.vt == VT_BSTR)
        return WideToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    Variant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return {};
    return WideToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal)));
}

} // namespace station
