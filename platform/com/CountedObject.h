// The small objects of the platform itself (class factories, library
// wrappers): one interface, an atomic count starting at 1 for the creator,
// deleted at zero. Automation classes use DispatchObject instead.
#pragma once

#include "platform/com/Interfaces.h"

#include <atomic>

template <typename Interface>
class CountedObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid != IUnknown::iid && riid != Interface::iid)
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        ULONG left = --references_;
        if (left == 0 && !TookOverEnd())
            delete this;
        return left;
    }

protected:
    virtual ~CountedObject() = default;
    // Called when the count reaches zero, before the object is deleted. An
    // object that runs code of its own at its end takes a reference again
    // (AddRef), runs it, lets that reference go (Release, which deletes the
    // object unless the code kept it) and returns true: the object may be
    // gone by then and is not touched again.
    virtual bool TookOverEnd() { return false; }

private:
    std::atomic<ULONG> references_{1};
};
