// The conventions of a component's property members, written once for every
// component (the automation classes frame them in their own error handling,
// the controls call them as they stand):
//
//   HRESULT get_Count(LONG* value) override { return member::Get(value, record_.count); }
//   HRESULT get_Name(BSTR* value) override { return member::GetText(value, record_.name); }
//   HRESULT put_Name(BSTR value) override { record_.name = member::Text(value); return S_OK; }
//
// A member whose body can fail runs it in the guarded frame
// (platform/com/GuardedCall.h) with the component's failure mapping.
#pragma once

#include "platform/com/Types.h"
#include "platform/values/AnsiText.h"

#include <string>
#include <string_view>

namespace member {

// A property get: E_POINTER for a null out parameter, otherwise the value.
template <typename Out, typename Value>
HRESULT Get(Out* out, const Value& value)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<Out>(value);
    return S_OK;
}

// A text property get: a new BSTR holding the ANSI text; E_POINTER for a
// null out parameter, E_OUTOFMEMORY (and a null BSTR) when memory is short.
inline HRESULT GetText(BSTR* out, std::string_view text)
{
    if (!out)
        return E_POINTER;
    *out = NewBstrFromAnsi(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A text property put: the BSTR (null as empty) as ANSI text.
inline std::string Text(BSTR value) { return AnsiFromBstr(value); }

} // namespace member
