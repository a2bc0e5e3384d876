/*
 * Converts between BSTR and ANSI text through the code-page conversions.
 */
#include "platform/values/AnsiText.h"

#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"

#include <limits>

std::string AnsiFromBstr(BSTR text)
{
    if (!text)
        return {};
    return WideToAnsi(std::u16string_view(text, SysStringLen(text)));
}

BSTR NewBstrFromAnsi(std::string_view text)
{
    // Converted straight into the new string: one unit per byte.
    if (text.size() > std::numeric_limits<UINT>::max() / sizeof(OLECHAR) ||
        text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    // The ANSI page gives one unit per byte, so length units are exactly filled. An empty text
    // skips the conversion, which would fail on zero length.
    const auto length = static_cast<int>(text.size());
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result && length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, result, length);
    return result;
}
