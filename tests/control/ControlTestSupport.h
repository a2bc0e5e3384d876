// Helpers for the control tests: late-bound calls as a host makes them, and
// the test control created through the registry (the recording sink is in
// ControlProbes.h).
#pragma once

#include "tests/control/ControlProbes.h"
#include "tests/support/TestRegistry.h"

#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"
#include "platform/control/MessageQueue.h"
#include "platform/values/Variant.h"
#include "typelib/TsTestControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls member `name` with arguments left to right; puts pass the new value last.
inline HRESULT CallByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<Variant> args = {},
                          Variant* result = nullptr)
{
    // Stays DISPID_UNKNOWN until the name is resolved; a failed lookup returns its code before
    // anything is invoked.
    DISPID id = DISPID_UNKNOWN;
    auto* text = const_cast<LPOLESTR>(name);
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_EN_US, &id);
    if (FAILED(hr))
        return hr;
    // IDispatch takes arguments last first, so the vector is reversed. A put's new value, passed
    // last, therefore lands in rgvarg[0], which is where the single named argument
    // DISPID_PROPERTYPUT must point.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    Variant ignored;
    EXCEPINFO exception{};
    // The callee always gets a result slot, so members that write one work when the caller wants
    // none.
    hr = object->Invoke(id, GUID_NULL, LOCALE_EN_US, flags, &params, result ? result : &ignored, &exception, nullptr);
    // A failing member may fill these strings, and they belong to the caller; SysFreeString
    // ignores null, so they are freed unconditionally.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

inline Variant GetProperty(IDispatch* object, const char16_t* name)
{
    Variant value;
    // A property read is made with both flags together.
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
    // Converts from whatever type the control or sink produced (for example VT_I2 or VT_BSTR)
    // before reading lVal; a failed conversion is reported and yields the zeroed value.
    EXPECT_EQ(VariantChangeType(&converted, &value, 0, VT_I4), S_OK);
    return converted.lVal;
}

inline std::u16string AsText(const Variant& value)
{
    Variant converted;
    EXPECT_EQ(VariantChangeType(&converted, &value, 0, VT_BSTR), S_OK);
    // A null BSTR is read as empty; SysStringLen gives 0 for it.
    return std::u16string(converted.bstrVal ? converted.bstrVal : u"", SysStringLen(converted.bstrVal));
}

// Each test gets a registry of its own with the test control registered.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the module in the fixture's registry; on failure the loader's error is
        // printed.
        ASSERT_EQ(RegisterServerModule(TS_TEST_CONTROL_MODULE, false), S_OK) << LastModuleLoadError();
    }
    // Lets COM unload the module once its DllCanUnloadNow agrees, so each test starts from a fresh
    // load.
    void TearDown() override { CoFreeUnusedLibraries(); }

    static ComPtr<IDispatch> CreateControl()
    {
        ComPtr<IDispatch> control;
        // Uses EXPECT because a static helper that returns a value cannot ASSERT; on failure it
        // returns a null pointer.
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

    static HRESULT CanUnloadNow() { return LoadedModuleCanUnloadNow(TS_TEST_CONTROL_MODULE); }

    tstest::TestRegistry registry_;
};
