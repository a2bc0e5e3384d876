#include "platform/xml/Utf8Text.h"

#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/xml/DomError.h"

#include <limits>
#include <new>

namespace xmldom {

namespace {

[[noreturn]] void ThrowNul(const char* what)
{
    throw DomError(E_INVALIDARG, std::string(what) + " contains a NUL character");
}

BSTR Allocated(BSTR text)
{
    if (!text)
        throw std::bad_alloc();
    return text;
}

} // namespace

std::u16string_view WideView(BSTR text)
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

std::string Utf8FromBstr(BSTR text)
{
    return WideToUtf8(WideView(text));
}

std::string Utf8Argument(BSTR text, const char* what)
{
    std::string utf8 = Utf8FromBstr(text);
    if (utf8.find('\0') != std::string::npos)
        ThrowNul(what);
    return utf8;
}

void RefuseNul(BSTR text, const char* what)
{
    // U+0000 is the only character whose UTF-8 form holds a zero byte.
    if (WideView(text).find(u'\0') != std::u16string_view::npos)
        ThrowNul(what);
}

BSTR BstrFromUtf8(std::string_view text)
{
    if (text.size() > std::numeric_limits<UINT>::max())
        throw std::bad_alloc();
    // Text of ASCII only (names, numbers, most documents) is widened
    // straight into the new string.
    BSTR result = Allocated(SysAllocStringLen(nullptr, static_cast<UINT>(text.size())));
    if (CopyAsciiPrefix(text, result) == text.size())
        return result;
    SysFreeString(result);
    std::u16string wide = Utf8ToWide(text);
    return Allocated(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

} // namespace xmldom
