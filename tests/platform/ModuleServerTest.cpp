/*
 * Tests registering and unregistering a COM module in the file-backed registry that TestRegistry
 * sets up, and the class factory's share in deciding whether a module may unload. Entries turns
 * the registry file into a set of key and value lines, so comparisons ignore order. Registration
 * is compared entry for entry against what one class and its type library need. Unregistration
 * must restore the earlier file and leave other entries alone. Several child processes registering
 * at once must all land in a well-formed file. LocalModule builds a one-class module description
 * inside this program and counts calls to its creation function.
 */
#include "ModuleTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"
#include "TestCounter.h"

#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Module.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>



using tstest::TestRegistry;

namespace {

// Every key of a registry file, and every value as "key|line".
std::set<std::string> Entries(const std::string& text)
{
    // For example, "[HKEY_CLASSES_ROOT\X]" followed by "@=\"y\"" yields "HKEY_CLASSES_ROOT\X" and
    // "HKEY_CLASSES_ROOT\X|@=\"y\"".
    std::set<std::string> entries;
    std::istringstream lines(text);
    std::string line, key;
    // Reads the first line and drops it before any key is parsed.
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // Strips the surrounding brackets. Value lines after this one are tagged with this
            // key.
            key = line.substr(1, line.size() - 2);
            entries.insert(key);
        } else {
            entries.insert(key + "|" + line);
        }
    }
    return entries;
}

TEST(ModuleServerTest, RegistersExactlyTheEntriesOfEachClassAndItsLibrary)
{
    TestRegistry reg;
    // The second argument says whether to unregister: false registers here, and true removes the
    // entries.
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, false), S_OK);

    const std::string path = RealModulePath(TS_TEST_MODULE);
    // HELPDIR is expected to be the module's folder, which is the resolved path up to its last
    // '/'.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string clsid = GuidToString(CLSID_TestCounter);
    const std::string libid = GuidToString(LIBID_TsTestModule);
    const std::string iid = GuidToString(ITestCounter::iid);
    const std::string cls = R"(HKEY_CLASSES_ROOT\CLSID\)" + clsid;
    const std::string lib = R"(HKEY_CLASSES_ROOT\TypeLib\)" + libid;
    const std::string itf = R"(HKEY_CLASSES_ROOT\Interface\)" + iid;
    // Parent keys such as HKEY_CLASSES_ROOT\CLSID are listed too, because Entries records every
    // key line in the file.
    const std::set<std::string> expected = {
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter.1)",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter.1|@="TestCounter Class")",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter.1\CLSID)",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter.1\CLSID|@=")" + clsid + "\"",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter)",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter|@="TestCounter Class")",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter\CLSID)",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter\CLSID|@=")" + clsid + "\"",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter\CurVer)",
        R"(HKEY_CLASSES_ROOT\TsTestModule.TestCounter\CurVer|@="TsTestModule.TestCounter.1")",
        R"(HKEY_CLASSES_ROOT\CLSID)",
        cls,
        cls + R"(|@="TestCounter Class")",
        cls + R"(\ProgID)",
        cls + R"(\ProgID|@="TsTestModule.TestCounter.1")",
        cls + R"(\VersionIndependentProgID)",
        cls + R"(\VersionIndependentProgID|@="TsTestModule.TestCounter")",
        cls + R"(\Programmable)",
        cls + R"(\InprocServer32)",
        cls + R"(\InprocServer32|@=")" + path + "\"",
        cls + R"(\InprocServer32|"ThreadingModel"="Both")",
        cls + R"(\TypeLib)",
        cls + R"(\TypeLib|@=")" + libid + "\"",
        R"(HKEY_CLASSES_ROOT\TypeLib)",
        lib,
        lib + R"(\1.0)",
        lib + R"(\1.0|@="Tessaly Test Module 1.0 Type Library")",
        lib + R"(\1.0\0)",
        lib + R"(\1.0\0\win32)",
        lib + R"(\1.0\0\win32|@=")" + path + "\"",
        lib + R"(\1.0\FLAGS)",
        lib + R"(\1.0\FLAGS|@="0")",
        lib + R"(\1.0\HELPDIR)",
        lib + R"(\1.0\HELPDIR|@=")" + folder + "\"",
        R"(HKEY_CLASSES_ROOT\Interface)",
        itf,
        itf + R"(|@="ITestCounter")",
        itf + R"(\TypeLib)",
        itf + R"(\TypeLib|@=")" + libid + "\"",
        itf + R"(\TypeLib|"Version"="1.0")",
    };
    // A set comparison fails on any entry that is missing or extra.
    EXPECT_EQ(Entries(TestRegistry::Read(reg.UserFile())), expected);
}

TEST(ModuleServerTest, UnregisteringRemovesOnlyTheModulesEntries)
{
    TestRegistry reg;
    const std::string lib = R"(HKEY_CLASSES_ROOT\TypeLib\)" + GuidToString(LIBID_TsTestModule);
    // Adds entries from another class and a version 2.0 of the same library, none of which
    // unregistering may touch.
    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                  e.SetString(R"(HKEY_CLASSES_ROOT\Other.Thing\CLSID)", "", "{other}");
                  e.SetString(R"(HKEY_CLASSES_ROOT\CLSID\{other}\InprocServer32)", "", "/opt/other.so");
                  e.SetString(lib + R"(\2.0\0\win32)", "", "/opt/newer.so");
                  e.SetString(R"(HKEY_CLASSES_ROOT\Interface\{other})", "", "IOther");
              }),
              S_OK);
    const std::string before = TestRegistry::Read(reg.UserFile());

    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, false), S_OK);
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, true), S_OK);
    // Registering and then unregistering must give back the file exactly as it was.
    EXPECT_EQ(TestRegistry::Read(reg.UserFile()), before) << "version 2.0 of the library stays registered";

    // Without another version the library's key goes too.
    ASSERT_EQ(Registry::Update([&](Registry::Edit& e) { e.DeleteTree(lib); }), S_OK);
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, false), S_OK);
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, true), S_OK);
    EXPECT_FALSE(Registry::KeyExists(lib));
    // Unregistering when nothing is registered still returns S_OK.
    EXPECT_EQ(RegisterServerModule(TS_TEST_MODULE, true), S_OK) << "unregistering twice is harmless";
}

TEST(ModuleServerTest, RegistrationsFromSeveralProcessesAllLand)
{
    TestRegistry reg;
    constexpr unsigned kProcesses = 6;
    std::vector<tstest::ChildProcess> writers;
    // Each child runs the writer program with "module" and its index n, and registers its own
    // class.
    for (unsigned n = 0; n < kProcesses; ++n)
        writers.emplace_back(std::vector<std::string>{TS_REGISTRY_WRITER, "module", std::to_string(n)});
    for (tstest::ChildProcess& writer : writers) {
        // Finish waits for the child to end; its error output is shown if the status is not 0.
        const tstest::ProcessResult r = writer.Finish();
        EXPECT_EQ(r.status, 0) << r.err;
    }

    // A well-formed file after concurrent writes shows that no update overwrote or corrupted
    // another.
    EXPECT_EQ(Registry::FileProblem(reg.UserFile()), std::nullopt);
    const std::string writer = RealModulePath(TS_REGISTRY_WRITER);
    for (unsigned n = 0; n < kProcesses; ++n) {
        CLSID clsid = MakeGuid("{A0000000-0000-4000-8000-000000000000}");
        // Writer n's class id is the base id with Data1 increased by n; for example, n = 3 gives
        // Data1 0xA0000003.
        clsid.Data1 += n;
        const std::string key = R"(HKEY_CLASSES_ROOT\CLSID\)" + GuidToString(clsid);
        EXPECT_EQ(Registry::GetString(key + R"(\InprocServer32)"), writer) << "a program is found through /proc";
        EXPECT_EQ(Registry::GetString(key + R"(\ProgID)"), "TsWriter.Class" + std::to_string(n) + ".1");
        CLSID found{};
        // Builds the name from one digit, which works for n below 10, as with these 6 processes.
        std::u16string progId = u"TsWriter.Class" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &found), S_OK);
        EXPECT_EQ(found, clsid);
    }
}

// A module description of this test program's own, for the class factory.
struct LocalModule {
    // Static so tests can read them without going through the factory; they are not reset between
    // tests.
    static inline int created = 0;
    static inline IUnknown* lastOuter = nullptr;
    // Records the call and the outer object, then returns E_NOTIMPL without making an object.
    static HRESULT Create(IUnknown* outer, REFIID, void** object)
    {
        ++created;
        lastOuter = outer;
        *object = nullptr;
        return E_NOTIMPL;
    }

    CoClassDescription coclass{"Local",           MakeGuid("{B0000000-0000-4000-8000-000000000001}"),
                               "Local.Thing.1",   "Local.Thing",
                               "Local Class",     nullptr,
                               nullptr};
    ClassEntry entry{&coclass, &Create};
    ModuleState state;
    // A module of one class entry whose bookkeeping lives in state.
    ModuleDescription module{nullptr, &entry, 1, &state};
};

TEST(ModuleServerTest, TheClassFactoryCountsAsALiveObject)
{
    LocalModule local;
    ComPtr<IClassFactory> factory;
    // The factory itself counts as one live object, so the module may not unload while it exists.
    ASSERT_EQ(ModuleGetClassObject(local.module, local.coclass.clsid, IClassFactory::iid, factory.OutVoid()), S_OK);
    EXPECT_EQ(local.state.Objects(), 1);
    EXPECT_EQ(ModuleCanUnloadNow(local.module), S_FALSE);

    // CreateInstance goes to the class's creation function, aggregation checked first.
    void* object = nullptr;
    // Any non-null pointer serves as the outer object here.
    IUnknown* outer = factory.Get();
    // Aggregation asking for IUnknown is allowed and reaches Create together with the outer
    // object.
    EXPECT_EQ(factory->CreateInstance(outer, IUnknown::iid, &object), E_NOTIMPL);
    EXPECT_EQ(LocalModule::created, 1);
    EXPECT_EQ(LocalModule::lastOuter, outer);
    // Aggregation asking for another interface is refused before Create runs, so created stays 1.
    EXPECT_EQ(factory->CreateInstance(outer, IDispatch::iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(LocalModule::created, 1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, nullptr), E_POINTER);

    // The lock keeps the module loaded after the last object goes: Objects is 0 but unloading is
    // still refused.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    factory.Reset();
    EXPECT_EQ(local.state.Objects(), 0);
    EXPECT_EQ(ModuleCanUnloadNow(local.module), S_FALSE) << "locked";
    ASSERT_EQ(ModuleGetClassObject(local.module, local.coclass.clsid, IUnknown::iid, factory.OutVoid()), S_OK);
    // Unlocking through a fresh factory, then releasing that factory, lets the module unload.
    EXPECT_EQ(factory->LockServer(0), S_OK);
    factory.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(local.module), S_OK);

    // Starts non-null so the next check shows that a failure writes null to the output.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ModuleGetClassObject(local.module, CLSID_TestCounter, IClassFactory::iid, &none),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    // The factory is made, but the interface is refused, so the factory is released again.
    EXPECT_EQ(ModuleGetClassObject(local.module, local.coclass.clsid, IDispatch::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(local.state.Objects(), 0) << "a factory nobody took is gone";
    EXPECT_EQ(ModuleGetClassObject(local.module, local.coclass.clsid, IClassFactory::iid, nullptr), E_POINTER);

    // With no state to count objects, unloading is always refused.
    local.module.state = nullptr;
    EXPECT_EQ(ModuleCanUnloadNow(local.module), S_FALSE) << "without bookkeeping a module stays";
}

TEST(ModuleServerTest, RefusesDescriptionsThatWouldMisplaceKeys)
{
    TestRegistry reg;
    LocalModule local;
    // A backslash in a ProgID would place keys under another path, so both directions refuse the
    // description with SELFREG_E_CLASS.
    local.coclass.progId = "Local\\Thing.1";
    EXPECT_EQ(ModuleRegisterServer(local.module), SELFREG_E_CLASS);
    EXPECT_EQ(ModuleUnregisterServer(local.module), SELFREG_E_CLASS);
    // Being refused writes nothing, not even the registry file.
    EXPECT_FALSE(std::filesystem::exists(reg.UserFile()));

    // Without names a class still gets its class id entries; the path is this program.
    local.coclass.progId = nullptr;
    local.coclass.versionIndependentProgId = nullptr;
    ASSERT_EQ(ModuleRegisterServer(local.module), S_OK);
    const std::string key = R"(HKEY_CLASSES_ROOT\CLSID\)" + GuidToString(local.coclass.clsid);
    // The class lives in this program, so its server path is the resolved path of the running
    // executable.
    EXPECT_EQ(Registry::GetString(key + R"(\InprocServer32)"), RealModulePath("/proc/self/exe"));
    EXPECT_FALSE(Registry::KeyExists(key + R"(\ProgID)"));
    EXPECT_FALSE(Registry::KeyExists(key + R"(\TypeLib)"));
}

} // namespace
