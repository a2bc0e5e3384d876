// What a test sees of a control from outside: a late-bound event sink that
// records what it is called with, and the answer of the control's module to
// DllCanUnloadNow.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/CountedObject.h"
#include "platform/values/Variant.h"

#include <atomic>
#include <functional>
#include <vector>

#include <dlfcn.h>

// A late-bound event sink that records every call (arguments in declared
// order, by-reference ones read through) and may run a reaction.
class RecordingSink final : public CountedObject<IDispatch> {
public:
    struct Call {
        DISPID id;
        std::vector<Variant> args;
    };

    static ComPtr<RecordingSink> Create() { return ComPtr<RecordingSink>::Attach(new RecordingSink()); }

    std::vector<Call> calls;
    // Runs inside the event with its DISPPARAMS (a by-reference argument
    // may be written).
    std::function<void(DISPID, DISPPARAMS*)> reaction;
    bool answersDispatch = true;
    static inline std::atomic<int> alive{0};

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == IDispatch::iid && !answersDispatch) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return CountedObject::QueryInterface(riid, object);
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (reaction)
            reaction(id, params);
        Call call{id, {}};
        for (UINT i = params->cArgs; i-- > 0;) {
            Variant plain;
            VariantCopyInd(&plain, &params->rgvarg[i]);
            call.args.push_back(std::move(plain));
        }
        calls.push_back(std::move(call));
        return S_OK;
    }

private:
    RecordingSink() { ++alive; }
    ~RecordingSink() override { --alive; }
};

// The module's own DllCanUnloadNow, without loading it (S_OK when it is not loaded).
inline HRESULT LoadedModuleCanUnloadNow(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return S_OK;
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = entry ? entry() : E_UNEXPECTED;
    dlclose(handle);
    return hr;
}
