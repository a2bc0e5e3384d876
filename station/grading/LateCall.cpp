/*
 * Wraps late-bound member reads on IDispatch. Get calls the member through automation::Get and
 * turns any failing HRESULT into a std::runtime_error through Fail. GetLong, GetText and GetObject
 * build on Get and coerce its result to a long, to UTF-8 text or to an IDispatch. Text wraps UTF-8
 * as a string Variant for use as an argument.
 */
#include "station/grading/LateCall.h"

#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace station::late {

namespace {

// The message prefers the object's own exception description; without one it shows the HRESULT as
// eight upper-case hex digits, so E_POINTER on "Title" gives "Title failed (0x80004003)".
[[noreturn]] void Fail(std::u16string_view member, HRESULT hr, const ExceptionInfo* exception)
{
    std::string text = WideToUtf8(member) + " failed";
    if (exception && !exception->Description().empty()) {
        text += ": " + WideToUtf8(exception->Description());
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        text += " (" + std::string(code) + ")";
    }
    throw std::runtime_error(text);
}

Variant Converted(std::u16string_view member, Variant value, VARTYPE type)
{
    // A value already of the wanted type is returned unchanged; otherwise VariantChangeType
    // coerces it with no flags, and a failed coercion, such as text "abc" to VT_I4, throws naming
    // the member.
    if (value.vt == type)
        return value;
    Variant converted;
    if (HRESULT hr = VariantChangeType(&converted, &value, 0, type); FAILED(hr))
        Fail(member, hr, nullptr);
    return converted;
}

}  // namespace

Variant Get(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args)
{
    // A null object fails as a failed call would, with E_POINTER, and is never dereferenced.
    if (!object)
        Fail(member, E_POINTER, nullptr);
    std::vector<Variant> arguments(args.begin(), args.end());
    Variant result;
    ExceptionInfo exception;
    HRESULT hr = automation::Get(object, member, arguments, result, &exception);
    if (FAILED(hr))
        Fail(member, hr, hr == DISP_E_EXCEPTION ? &exception : nullptr);
    return result;
}

int32_t GetLong(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args)
{
    return Converted(member, Get(object, member, args), VT_I4).lVal;
}

std::string GetText(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args)
{
    Variant text = Converted(member, Get(object, member, args), VT_BSTR);
    // A null BSTR becomes empty text; the length comes from SysStringLen, so embedded NULs are
    // kept.
    return text.bstrVal ? WideToUtf8(std::u16string_view(text.bstrVal, SysStringLen(text.bstrVal))) : std::string();
}

ComPtr<IDispatch> GetObject(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args)
{
    Variant value = Get(object, member, args);
    ComPtr<IDispatch> result;
    // Both dispatch and unknown results are asked for IDispatch; any other type, a null pointer or
    // a refused query throws with E_NOINTERFACE.
    if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal)
        value.punkVal->QueryInterface(IDispatch::iid, result.OutVoid());
    if (!result)
        Fail(member, E_NOINTERFACE, nullptr);
    return result;
}

Variant Text(std::string_view utf8) { return Variant::FromString(Utf8ToWide(utf8)); }

}  // namespace station::late
