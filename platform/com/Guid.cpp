/*
 * Formats GUIDs as upper-case braced text and parses text back through guid_detail::Parse. The
 * platform's wide-string entry points sit on top of these two, and IIDFromString reuses
 * CLSIDFromString with a different failure code.
 */
#include "platform/com/Guid.h"

#include <cstdio>

std::string GuidToString(REFGUID g)
{
    char buf[40];
    // The formatted text is 38 characters plus the terminator, which fits in 40. For example,
    // Data1 0x1 formats as 00000001.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::optional<GUID> GuidFromString(std::string_view text)
{
    return guid_detail::Parse(text);
}

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int capacity)
{
    std::string s = GuidToString(g);
    // Writes nothing and returns 0 when capacity is below 39.
    if (!buffer || capacity < static_cast<int>(s.size()) + 1)
        return 0;
    for (size_t i = 0; i < s.size(); ++i)
        buffer[i] = static_cast<OLECHAR>(s[i]);
    buffer[s.size()] = 0;
    return static_cast<int>(s.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    std::string narrow;
    // Copying stops after 41 characters so a long input is not copied whole; any such length fails
    // the 38-character check below. A character above 0x7F is refused at once without touching
    // *clsid.
    for (const OLECHAR* p = text; *p && narrow.size() <= 40; ++p) {
        if (*p > 0x7F)
            return CO_E_CLASSSTRING;
        narrow.push_back(static_cast<char>(*p));
    }
    // Only the braced 38-character form passes, although Parse by itself would also accept the
    // 36-character form without braces.
    if (narrow.size() != 38) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    auto g = guid_detail::Parse(narrow);
    if (!g) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *clsid = *g;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    HRESULT hr = CLSIDFromString(text, iid);
    // A parse failure is reported as E_INVALIDARG; other results pass through unchanged.
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
