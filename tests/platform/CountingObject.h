// An object that only counts its references (it is never freed), so that a
// test sees every AddRef and Release a platform function makes on it.
#pragma once

#include "platform/com/Interfaces.h"

namespace tstest {

class CountingObject final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        *object = riid == IUnknown::iid ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

} // namespace tstest
