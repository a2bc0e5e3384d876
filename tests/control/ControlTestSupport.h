// Helpers for the control tests: late-bound calls as a host makes them, a
// recording event sink, and the test control created through the registry.
#pragma once

#include "tests/support/TestRegistry.h"

#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"
#include "platform/control/MessageQueue.h"
#include "platform/values/Variant.h"
#include "typelib/TsTestControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>

// Calls member `name` with arguments left to right; puts pass the new value last.
inline HRESULT CallByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<Variant> args = {},
                          Variant* result = nullptr)
{
    DISPID id = DISPID_UNKNOWN;
    auto* text = const_cast<LPOLESTR>(name);
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_EN_US, &id);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    Variant ignored;
    EXCEPINFO exception{};
    hr = object->Invoke(id, GUID_NULL, LOCALE_EN_US, flags, &params, result ? result : &ignored, &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

inline Variant GetProperty(IDispatch* object, const char16_t* name)
{
    Variant value;
    EXPECT_EQ(CallByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &value), S_OK);
    return value;
}

inline HRESULT PutProperty(IDispatch* object, const char16_t* name, Variant value)
{
    return CallByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

inline LONG AsLong(const Variant& value)
{
    Variant converted;
    EXPECT_EQ(VariantChangeType(&converted, &value, 0, VT_I4), S_OK);
    return converted.lVal;
}

inline std::u16string AsText(const Variant& value)
{
    Variant converted;
    EXPECT_EQ(VariantChangeType(&converted, &value, 0, VT_BSTR), S_OK);
    return std::u16string(converted.bstrVal ? converted.bstrVal : u"", SysStringLen(converted.bstrVal));
}

// A late-bound event sink that records every call (arguments in declared
// order, by-reference ones read through) and may run a reaction.
class RecordingSink final : public IDispatch {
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
        *object = nullptr;
        if (riid == IUnknown::iid || (answersDispatch && riid == IDispatch::iid)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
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
    ~RecordingSink() { --alive; }
    std::atomic<ULONG> references_{1};
};

// Each test gets a registry of its own with the test control registered.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterServerModule(TS_TEST_CONTROL_MODULE, false), S_OK) << LastModuleLoadError();
    }
    void TearDown() override { CoFreeUnusedLibraries(); }

    static ComPtr<IDispatch> CreateControl()
    {
        ComPtr<IDispatch> control;
        EXPECT_EQ(CoCreateInstance(CLSID_TestControl, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, control.OutVoid()),
                  S_OK);
        return control;
    }

    static ComPtr<IConnectionPoint> EventPoint(IDispatch* control)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(control->QueryInterface(IConnectionPointContainer::iid, container.OutVoid()), S_OK);
        ComPtr<IConnectionPoint> point;
        if (container) {
            EXPECT_EQ(container->FindConnectionPoint(DIID__DTestControlEvents, point.Out()), S_OK);
        }
        return point;
    }

    // The module's own DllCanUnloadNow, without loading it.
    static HRESULT CanUnloadNow()
    {
        void* handle = dlopen(TS_TEST_CONTROL_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return S_OK; // not loaded at all
        auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
        HRESULT hr = entry ? entry() : E_UNEXPECTED;
        dlclose(handle);
        return hr;
    }

    tstest::TestRegistry registry_;
};
