// Calls that answer with a result code report memory running short as
// E_OUTOFMEMORY, instead of letting std::bad_alloc out through a boundary
// that no exception may cross. Each call is run with its first allocation
// failing, then with its second, and so on, until a run needs no more.
#include "DispatchTestCaller.h"
#include "DispatchTestObjects.h"
#include "FailingAllocator.h"
#include "tests/support/TestRegistry.h"

#include "platform/registry/Registry.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>

using tstest::TestRegistry;

namespace {

// Collects the results of one call under RunWithEachAllocationFailing.
struct Runs {
    std::vector<HRESULT> failed; // of the runs where an allocation failed, in order
    // Stays E_UNEXPECTED if no run completes without a failed allocation.
    HRESULT complete = E_UNEXPECTED;
};

// `call` runs with its allocations failing from the first, the second, ...;
// `afterFailedRun` sees the result of each run in which one failed.
Runs RunWithEachAllocationFailing(const std::function<HRESULT()>& call,
                                  const std::function<void(HRESULT)>& afterFailedRun = {})
{
    Runs runs;
    // The cap stops the loop for a call that allocates again on every run.
    for (long first = 0; first < 100000; ++first) {
        HRESULT hr = E_UNEXPECTED;
        bool fired = false;
        {
            tstest::AllocationFailure failing(first);
            hr = call();
            fired = failing.Fired();
        }
        // If no allocation failed, the call needed no more than `first` allocations. For example,
        // a call with 2 allocations fails at first = 0 and 1, then completes at 2.
        if (!fired) {
            runs.complete = hr;
            return runs;
        }
        runs.failed.push_back(hr);
        if (afterFailedRun)
            afterFailedRun(hr);
    }
    ADD_FAILURE() << "the call never ran without a failing allocation";
    return runs;
}

TEST(OutOfMemory, VariantChangeTypeReportsItAndLeavesTheDestination)
{
    struct Case {
        Variant source;
        VARTYPE type;
        std::u16string expected; // as text
    };
    // Each conversion allocates: a large string parsed to VT_UI8, and numbers turned into BSTRs.
    const Case cases[] = {
        {Variant::FromString(u"12345678901234567890.5"), VT_UI8, u"12345678901234567890"},
        {Variant::FromLong(123456789), VT_BSTR, u"123456789"},
        {Variant::FromDouble(0.123456789), VT_BSTR, u"0.123456789"},
    };
    for (const Case& c : cases) {
        // Preset to VT_I4 7 so that each failed run can be checked to have left the destination
        // untouched.
        Variant destination = Variant::FromLong(7);
        Runs runs = RunWithEachAllocationFailing(
            [&] { return VariantChangeType(&destination, &c.source, 0, c.type); },
            [&](HRESULT) {
                EXPECT_EQ(destination.vt, VT_I4);
                EXPECT_EQ(destination.lVal, 7);
            });
        // An empty list means the conversion allocated nothing, so the case tests nothing.
        EXPECT_FALSE(runs.failed.empty()) << "nothing allocated for " << WideToUtf8(c.expected) << ": the case shows nothing";
        for (HRESULT hr : runs.failed)
            EXPECT_EQ(hr, E_OUTOFMEMORY);
        ASSERT_EQ(runs.complete, S_OK);
        EXPECT_EQ(destination.vt, c.type);
        Variant text;
        // The result is turned back into text so it can be compared with the expected string.
        ASSERT_EQ(VariantChangeType(&text, &destination, 0, VT_BSTR), S_OK);
        EXPECT_EQ(std::u16string(text.bstrVal, SysStringLen(text.bstrVal)), c.expected);
    }
}

TEST(OutOfMemory, InvokeReportsIt)
{
    ComPtr<ITestDispatch> object = MakeTestObject<CTestDispatch>();
    DispatchCaller caller(object.Get());

    // Ten arguments take a call frame from the heap.
    std::vector<VARIANT> ten(10, Variant::FromLong(1));
    // DISPPARAMS with ten positional arguments and no named ones.
    DISPPARAMS wide{ten.data(), nullptr, 10, 0};
    const DISPID wideId = caller.Id(u"Wide");
    VARIANT result;
    VariantInit(&result);
    Runs runs = RunWithEachAllocationFailing([&] {
        // Clears any result left by the previous run before the next Invoke.
        VariantClear(&result);
        return object->Invoke(wideId, GUID_NULL, LOCALE_EN_US, DISPATCH_METHOD, &wide, &result, nullptr, nullptr);
    });
    EXPECT_FALSE(runs.failed.empty());
    for (HRESULT hr : runs.failed)
        EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(runs.complete, S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 55);

    // A member failing without error information gets the system's text;
    // without memory for it, the failure comes without a text.
    VARIANT failArgs[2];
    // DISPPARAMS holds positional arguments in reverse order, so failArgs[1] is the code and
    // failArgs[0] the description.
    failArgs[1] = Variant::FromLong(E_ACCESSDENIED).Detach();
    failArgs[0] = Variant::FromString(u"").Detach();
    DISPPARAMS fail{failArgs, nullptr, 2, 0};
    const DISPID failId = caller.Id(u"Fail");
    EXCEPINFO exception{};
    // Frees the texts left by the previous run. SysFreeString does nothing with null.
    auto clearException = [&] {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        exception = EXCEPINFO{};
    };
    runs = RunWithEachAllocationFailing(
        [&] {
            clearException();
            return object->Invoke(failId, GUID_NULL, LOCALE_EN_US, DISPATCH_METHOD, &fail, nullptr, &exception,
                                  nullptr);
        },
        [&](HRESULT hr) {
            // A run that fails for lack of memory either reports E_OUTOFMEMORY directly or reports
            // an exception that still carries the member's code.
            EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == DISP_E_EXCEPTION) << std::hex << hr;
            if (hr == DISP_E_EXCEPTION) {
                EXPECT_EQ(exception.scode, E_ACCESSDENIED);
            }
        });
    EXPECT_FALSE(runs.failed.empty());
    EXPECT_EQ(runs.complete, DISP_E_EXCEPTION);
    // A complete run carries a description text in the exception.
    EXPECT_NE(exception.bstrDescription, nullptr);
    clearException();
    // Frees the argument variants, including the string detached into failArgs[0].
    for (VARIANT& v : failArgs)
        VariantClear(&v);
}

TEST(OutOfMemory, RegistryUpdateReportsItAndWritesNothing)
{
    TestRegistry reg;
    // An earlier entry that every failed run must leave in place.
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) { e.SetString(R"(HKEY_CLASSES_ROOT\Kept)", "", "yes"); }), S_OK);
    const std::string before = TestRegistry::Read(reg.UserFile());

    auto update = [] {
        return Registry::Update([](Registry::Edit& e) {
            e.SetString(R"(HKEY_CLASSES_ROOT\CLSID\{X}\InprocServer32)", "", "/opt/lib/libSomething.so");
            e.SetString(R"(HKEY_CLASSES_ROOT\CLSID\{X}\InprocServer32)", "ThreadingModel", "Both");
        });
    };
    // Each failed run must report E_OUTOFMEMORY and leave the file exactly as it was, with neither
    // of the two values written.
    Runs runs = RunWithEachAllocationFailing(update, [&](HRESULT hr) {
        EXPECT_EQ(hr, E_OUTOFMEMORY);
        EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before);
    });
    EXPECT_FALSE(runs.failed.empty());
    EXPECT_EQ(runs.complete, S_OK);
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\CLSID\{X}\InprocServer32)", "ThreadingModel"), "Both");
    EXPECT_EQ(Registry::GetString(R"(HKEY_CLASSES_ROOT\Kept)"), "yes");

    // The same through a module's own registration entry point.
    void* module = dlopen(TS_TEST_MODULE, RTLD_NOW);
    ASSERT_TRUE(module) << dlerror();
    // Looks up the module's exported registration function, which takes no arguments and returns
    // an HRESULT.
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    ASSERT_TRUE(registerServer);
    // Snapshot taken after the first update, so later runs are compared with the file as it now
    // stands.
    const std::string beforeModule = TestRegistry::Read(reg.UserFile());
    runs = RunWithEachAllocationFailing(registerServer, [&](HRESULT hr) {
        EXPECT_EQ(hr, E_OUTOFMEMORY);
        EXPECT_EQ(TestRegistry::Read(reg.UserFile()), beforeModule);
    });
    EXPECT_FALSE(runs.failed.empty());
    EXPECT_EQ(runs.complete, S_OK);
    // The completed run did register the module's class.
    EXPECT_TRUE(Registry::KeyExists(R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter)"));
    dlclose(module);
}

} // namespace
