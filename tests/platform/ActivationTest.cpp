/*
 * Drives in-process activation end to end against a registry that each test fills itself. Objects
 * are created from a registered test module, classes that cannot be activated fail with particular
 * codes and a load-error message, ProgIDs map to class ids through CurVer, and modules are
 * registered and unregistered. Most cases concern unloading: CoFreeUnusedLibrariesEx unloads an
 * idle module only at the second sweep that finds it idle. Live objects, class objects, server
 * locks and a thread still returning through the module's code each keep it mapped. Hooks the
 * module exports, reached through dlsym, hold a release open while the test sweeps.
 */
#include "ModuleTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "TestCounter.h"

#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Module.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

using tstest::TestRegistry;

namespace {

constexpr CLSID kUnknownClass = MakeGuid("{11111111-2222-3333-4444-555555555555}");

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sweeps before registering, so a module left idle by an earlier test is unloaded and this
        // test starts with a fresh load.
        SweepTwice();
        ASSERT_TRUE(reg.Register(TS_TEST_MODULE));
    }

    // Without the unload delay a module goes at the second sweep that finds it idle.
    static void Sweep() { CoFreeUnusedLibrariesEx(0, 0); }
    static void SweepTwice()
    {
        Sweep();
        Sweep();
    }

    // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    // Callers check the returned pointer, which stays null on failure.
    static ComPtr<ITestCounter> Create(DWORD context = CLSCTX_INPROC_SERVER)
    {
        ComPtr<ITestCounter> counter;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, context, ITestCounter::iid, counter.OutVoid()), S_OK);
        return counter;
    }

    // Asks the module itself whether it is idle. RTLD_NOLOAD only finds a module that is already
    // mapped and never loads one, so the answer is E_UNEXPECTED when the module is not loaded.
    // dlclose drops the reference dlopen added, so the probe itself does not keep the module
    // mapped.
    static HRESULT CanUnloadNow()
    {
        void* handle = dlopen(RealModulePath(TS_TEST_MODULE).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return E_UNEXPECTED;
        auto entry = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
        HRESULT hr = entry ? entry() : E_UNEXPECTED;
        dlclose(handle);
        return hr;
    }

    TestRegistry reg;
};

TEST_F(ActivationTest, CreatesObjectsOfARegisteredModule)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"TsTestModule.TestCounter", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);

    // The server context the libraries pass (in-process, handler, local).
    ComPtr<ITestCounter> first = Create(7);
    ComPtr<ITestCounter> second = Create();
    ASSERT_TRUE(first && second);
    LONG total = 0;
    EXPECT_EQ(first->put_Value(5), S_OK);
    EXPECT_EQ(first->Add(3, &total), S_OK);
    EXPECT_EQ(total, 8);
    EXPECT_EQ(second->get_Value(&total), S_OK);
    // second never had put_Value called, so it still holds the starting 0 while first reached 8.
    EXPECT_EQ(total, 0) << "each creation makes a new object";
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE));
}

TEST_F(ActivationTest, ClassesThatCannotBeActivated)
{
    const std::string notAModule = (reg.Folder() / "notes.so").string();
    TestRegistry::Write(notAModule, "this is text, not a module");
    // A working module, named from the current folder.
    const std::string relativeModule = std::filesystem::relative(TS_TEST_MODULE).string();
    struct Case {
        const char* what;
        std::optional<std::string> server; // InprocServer32 of kUnknownClass; nullopt: no class key
        CLSID clsid;
        DWORD context;
        HRESULT expected;
        const char* reason; // expected in LastModuleLoadError, when set
    };
    const Case cases[] = {
        {"not registered", std::nullopt, kUnknownClass, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, nullptr},
        {"no server key", "", kUnknownClass, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, nullptr},
        {"no such file", "/nonexistent/libNothing.so", kUnknownClass, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND,
         "/nonexistent/libNothing.so"},
        {"relative path", relativeModule, kUnknownClass, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND, "absolute"},
        {"not a module", notAModule, kUnknownClass, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL, "notes.so"},
        {"unresolved symbol", TS_TEST_BROKEN_MODULE, kUnknownClass, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL,
         "TsFunctionThatNothingProvides"},
        {"no entry point", TS_PLATFORM_LIBRARY, kUnknownClass, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL,
         "DllGetClassObject"},
        {"class not in module", TS_TEST_MODULE, kUnknownClass, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE,
         nullptr},
        {"no in-process context", std::nullopt, CLSID_TestCounter, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG, nullptr},
    };
    for (const Case& c : cases) {
        // Each case first deletes kUnknownClass's key tree, so nothing from the previous case
        // remains. An empty server string creates only the bare class key; any other string
        // becomes the default value of InprocServer32.
        const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(kUnknownClass);
        ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                      e.DeleteTree(key);
                      if (c.server && c.server->empty())
                          e.CreateKey(key);
                      else if (c.server)
                          e.SetString(key + "\\InprocServer32", "", *c.server);
                  }),
                  S_OK);
        // Starts non-null so that the check below shows every failure clears the out pointer.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, IUnknown::iid, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        // The reason is matched as a substring of the last load error, for example the unresolved
        // symbol's name or the word absolute for a relative path.
        if (c.reason) {
            EXPECT_NE(LastModuleLoadError().find(c.reason), std::string::npos)
                << c.what << ": " << LastModuleLoadError();
        }
    }
}

TEST_F(ActivationTest, ProgIdsAndClassIds)
{
    CLSID clsid{};
    // Both the versioned name and a differently cased name resolve, so the lookup ignores case.
    for (const char16_t* name : {u"TsTestModule.TestCounter.1", u"tstestmodule.TESTCOUNTER"}) {
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestCounter);
    }
    LPOLESTR progId = nullptr;
    // The versioned ProgID is returned in memory that the caller frees with CoTaskMemFree. An
    // unknown class leaves the out pointer null.
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestCounter, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"TsTestModule.TestCounter.1");
    CoTaskMemFree(progId);
    EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);

    // Names reached only through CurVer, a CurVer loop, a broken class id.
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) {
                  e.SetString(R"(HKEY_CLASSES_ROOT\Only.CurVer\CurVer)", "", "TsTestModule.TestCounter.1");
                  e.SetString(R"(HKEY_CLASSES_ROOT\Loop.A\CurVer)", "", "Loop.B");
                  e.SetString(R"(HKEY_CLASSES_ROOT\Loop.B\CurVer)", "", "Loop.A");
                  e.SetString(R"(HKEY_CLASSES_ROOT\Broken.Id\CLSID)", "", "{not a guid}");
              }),
              S_OK);
    EXPECT_EQ(CLSIDFromProgID(u"Only.CurVer", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
    // The CurVer loop ends in failure instead of recursing forever. Each failure also resets clsid
    // to GUID_NULL.
    for (const char16_t* name : {u"Loop.A", u"Broken.Id", u"No.Such.Name", u"", u"CLSID\\{X}"}) {
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
    }
    // A null name or a null out pointer is rejected with E_INVALIDARG.
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(ProgIDFromCLSID(CLSID_TestCounter, nullptr), E_INVALIDARG);
}

TEST_F(ActivationTest, UnloadsAModuleOnlyWhenItIsIdle)
{
    ComPtr<ITestCounter> counter = Create();
    ASSERT_TRUE(counter);
    // While an object is live the module reports S_FALSE, and a sweep leaves it loaded.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Sweep();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE));

    counter.Reset();
    // Once the last object is gone the module reports idle, but unloading still takes two sweeps.
    EXPECT_EQ(CanUnloadNow(), S_OK);
    Sweep();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE)) << "the first sweep that finds it idle keeps it";
    Sweep();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));

    // The next creation loads it again.
    counter = Create();
    ASSERT_TRUE(counter);
    LONG total = 0;
    EXPECT_EQ(counter->Add(2, &total), S_OK);
    EXPECT_EQ(total, 2);

    // A creation between two idle sweeps starts the wait afresh.
    counter.Reset();
    // This sweep is the first to find the module idle. The temporary made in the next statement is
    // released at once and restarts the wait, so the sweep after it keeps the module and only the
    // third one unloads it.
    Sweep();
    EXPECT_TRUE(Create());
    Sweep();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE));
    Sweep();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

// A thread still inside an object's last release, after the object is torn
// down, keeps the module mapped through any number of sweeps; the module
// goes once that release has returned.
std::latch* releaseEntered = nullptr;
// These are globals because the module's hook takes a plain function pointer that can capture
// nothing; each test points them at its own latches.
std::latch* releaseMayFinish = nullptr;

// Signals that the release has been entered, then blocks inside the module's code until the test
// lets it finish.
void HoldRelease()
{
    releaseEntered->count_down();
    releaseMayFinish->wait();
}

TEST_F(ActivationTest, AReleaseInFlightKeepsItsModule)
{
    ComPtr<ITestCounter> counter = Create();
    ASSERT_TRUE(counter);
    // The NOLOAD handle is needed only for dlsym. The live counter keeps the module mapped after
    // dlclose, so setHook stays callable.
    void* module = dlopen(RealModulePath(TS_TEST_MODULE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(module);
    auto setHook = reinterpret_cast<void (*)(void (*)())>(dlsym(module, "TsTestSetReleaseHook"));
    dlclose(module);
    ASSERT_TRUE(setHook);

    std::latch entered(1), mayFinish(1);
    releaseEntered = &entered;
    releaseMayFinish = &mayFinish;
    setHook(HoldRelease);
    // The last release runs on another thread and stops in the hook after the object is torn down
    // but before the release returns.
    std::thread releasing([&] { counter.Reset(); });
    entered.wait();
    SweepTwice();
    SweepTwice();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE)) << "unloaded under a release in flight";
    // The module counts that release as still running and reports S_FALSE.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // The hook is cleared before the held release may finish, so later releases run unhooked.
    setHook(nullptr);
    mayFinish.count_down();
    releasing.join();

    // With the release returned, two sweeps unload the module.
    SweepTwice();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

// Once its last object is gone the module reports idle, yet the releasing
// thread may still have the module's code to return through: sweeps in quick
// succession, from two threads, leave the module until it has been idle for
// the delay.
TEST_F(ActivationTest, SweepsInQuickSuccessionKeepAModuleAThreadReturnsThrough)
{
    ComPtr<ITestCounter> counter = Create();
    ASSERT_TRUE(counter);
    void* module = dlopen(RealModulePath(TS_TEST_MODULE).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(module);
    auto releaseThenRun = reinterpret_cast<void (*)(IUnknown*, void (*)())>(dlsym(module, "TsTestReleaseThenRun"));
    dlclose(module);
    ASSERT_TRUE(releaseThenRun);

    std::latch entered(1), mayFinish(1);
    releaseEntered = &entered;
    releaseMayFinish = &mayFinish;
    // Detach hands the test's reference to the module's function, which releases it and then calls
    // HoldRelease. The ComPtr therefore does not release it a second time.
    std::thread releasing([&] { releaseThenRun(counter.Detach(), HoldRelease); });
    entered.wait();
    EXPECT_EQ(CanUnloadNow(), S_OK) << "the module reports idle with the thread still in it";

    // A delay far beyond anything this test takes, so that no machine is too slow for it.
    constexpr DWORD kHour = 3600 * 1000;
    // Every sweep passes the hour-long delay. The module already reports idle, so only the delay
    // keeps it, and 100 sweeps from two threads must not add up to an unload.
    auto sweepOften = [] {
        for (int n = 0; n < 50; ++n)
            CoFreeUnusedLibrariesEx(kHour, 0);
    };
    std::thread otherSweeper(sweepOften);
    sweepOften();
    otherSweeper.join();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE)) << "unloaded under a thread returning through it";

    // Once the thread has returned, sweeps with no delay unload the module in two passes.
    mayFinish.count_down();
    releasing.join();
    SweepTwice();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

TEST_F(ActivationTest, ClassObjectsAndServerLocksKeepTheModule)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               factory.OutVoid()),
              S_OK);
    // An outstanding class factory keeps the module loaded through a sweep.
    Sweep();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE)) << "a class object counts as a live object";

    // LockServer(1) keeps the module loaded even after the factory itself is released.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory.Reset();
    Sweep();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE)) << "a server lock outlives the class object";

    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               factory.OutVoid()),
              S_OK);
    // A fresh factory undoes the lock with LockServer(0). With neither a factory nor a lock left,
    // two sweeps unload the module.
    EXPECT_EQ(factory->LockServer(0), S_OK);
    factory.Reset();
    SweepTwice();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

TEST_F(ActivationTest, RegisteringModules)
{
    const std::string notAModule = (reg.Folder() / "notes.so").string();
    TestRegistry::Write(notAModule, "text");
    // These paths cannot be loaded or lack the module's registration entry point. Each is paired
    // with the code that both registering and unregistering return.
    const std::pair<std::string, HRESULT> failures[] = {
        {"/nonexistent/libNothing.so", CO_E_DLLNOTFOUND},
        {reg.Folder().string(), CO_E_DLLNOTFOUND},
        {notAModule, CO_E_ERRORINDLL},
        {TS_TEST_BROKEN_MODULE, CO_E_ERRORINDLL},
        {TS_PLATFORM_LIBRARY, HResultFromWin32(ERROR_PROC_NOT_FOUND)},
    };
    for (const auto& [path, expected] : failures) {
        // As the sequence below shows, true as the second argument unregisters. Each failure gives
        // the same code either way.
        EXPECT_EQ(RegisterServerModule(path, false), expected) << path;
        EXPECT_EQ(RegisterServerModule(path, true), expected) << path;
    }

    // Unregistered, the class is gone; registered again, it works.
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, true), S_OK);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, &object),
              REGDB_E_CLASSNOTREG);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"TsTestModule.TestCounter", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, false), S_OK);
    EXPECT_TRUE(Create());
}

TEST_F(ActivationTest, CreationAndUnloadingFromSeveralThreads)
{
    std::vector<std::thread> threads;
    // Four threads each make 40 objects. A thread sweeps when n % 4 equals its index, so each
    // thread sweeps 10 times, interleaved with the other threads' creations. Every new object
    // starts at 0, so Add(t) totals t.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < 40; ++n) {
                ComPtr<ITestCounter> counter;
                // An ASSERT inside the lambda returns only from the lambda, ending that thread's
                // loop.
                ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, ITestCounter::iid,
                                           counter.OutVoid()),
                          S_OK);
                LONG total = 0;
                EXPECT_EQ(counter->Add(t, &total), S_OK);
                EXPECT_EQ(total, t);
                counter.Reset();
                if (n % 4 == t)
                    Sweep();
            }
        });
    for (auto& t : threads)
        t.join();
    // With every object released, two final sweeps unload the module.
    SweepTwice();
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

} // namespace
