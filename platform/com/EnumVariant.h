// IEnumVARIANT: the enumerator a collection hands out through its
// enumeration member (DISPID_NEWENUM, "_NewEnum"), which `For Each` walks.
#pragma once

#include "platform/com/Interfaces.h"
#include "platform/values/Variant.h"

constexpr DISPID DISPID_NEWENUM = -4;

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid = MakeGuid("{00020404-0000-0000-C000-000000000046}");
    // Up to `count` items into `items` (each initialised by the caller);
    // S_FALSE when fewer were left. `fetched` may be null when `count` is 1.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};
