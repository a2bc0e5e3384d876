/*
 * Tests LoadRegTypeLib against registry entries the tests write themselves. The fixture's SetUp
 * sweeps unused modules and requires the test module to be unloaded, so each test starts without
 * it. Each test then registers either the real server module or a bare library key through
 * RegisterLibrary, and checks the HRESULT and the library returned. The first test also follows
 * the module's lifetime: it must stay loaded while any interface obtained from it lives, and leave
 * when the last one is released.
 */
#include "ModuleTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "TestCounter.h"

#include "platform/com/Activation.h"
#include "platform/registry/Registry.h"
#include "platform/typeinfo/TypeInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

using tstest::TestRegistry;

namespace {

const std::string kLibraryKey = "HKEY_CLASSES_ROOT\\TypeLib\\" + GuidToString(LIBID_TsTestModule);

class LoadRegTypeLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoFreeUnusedLibrariesEx(0, 0); // without the delay a module goes at the second idle sweep
        CoFreeUnusedLibrariesEx(0, 0);
        // The unload checks further down mean nothing if the module is already present, so a
        // leftover stops the test here.
        ASSERT_FALSE(IsLoaded(TS_TEST_MODULE)) << "another test left the module loaded";
    }

    // Registers the library alone, under `version` and `locale`, in module `path`.
    static void RegisterLibrary(const std::string& version, const std::string& locale, const std::string& path)
    {
        ASSERT_EQ(Registry::Update([&](Registry::Edit& e) {
                      // Deleting the whole tree first removes any other version or locale, so the
                      // lookup can find only the one subkey written next.
                      e.DeleteTree(kLibraryKey);
                      e.SetString(kLibraryKey + "\\" + version + "\\" + locale + "\\win32", "", path);
                  }),
                  S_OK);
    }

    // Its Folder() gives the directory where the test writes scratch files.
    TestRegistry reg;
};

TEST_F(LoadRegTypeLibTest, LoadsTheRegisteredLibraryAndKeepsItsModuleWhileInUse)
{
    ASSERT_EQ(RegisterServerModule(TS_TEST_MODULE, false), S_OK);
    ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 0, LOCALE_EN_US, library.Out()), S_OK);
    EXPECT_EQ(library->Description()->libid, LIBID_TsTestModule);
    EXPECT_STREQ(library->Description()->helpString, "Tessaly Test Module 1.0 Type Library");

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(ITestCounter::iid, info.Out()), S_OK);
    EXPECT_STREQ(info->Description()->name, "ITestCounter");
    // One name is looked up, and the id it maps to must be 2.
    OLECHAR name[] = u"add";
    LPOLESTR names[] = {name};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 2);
    ComPtr<ITypeLib> container;
    UINT index = 99;
    ASSERT_EQ(info->GetContainingTypeLib(container.Out(), &index), S_OK);
    EXPECT_EQ(container.Get(), library.Get());
    // The extra reference is dropped here because it would otherwise keep the module loaded during
    // the checks below.
    container.Reset();

    // The module stays while any of them lives, and goes with the last.
    library.Reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(TS_TEST_MODULE));
    EXPECT_STREQ(info->Description()->name, "ITestCounter");
    info.Reset();
    // There is no sweep after the last release, so releasing it must unload the module by itself.
    EXPECT_FALSE(IsLoaded(TS_TEST_MODULE));
}

TEST_F(LoadRegTypeLibTest, FindsTheNewestMinorVersionAndTheLocale)
{
    // Only 1.3 for locale 409 is registered: a request for 1.0 in 409 takes it.
    RegisterLibrary("1.3", "409", TS_TEST_MODULE);
    ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 0, LOCALE_EN_US, library.Out()), S_OK);
    EXPECT_TRUE(library);
    // Minor 4 is newer than the registered 3, major 2 has no entry, and locale 0x407 has no
    // subkey, so each of these fails.
    EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 4, LOCALE_EN_US, library.Out()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 2, 0, LOCALE_EN_US, library.Out()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 0, 0x407, library.Out()), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(LoadRegTypeLibTest, LibrariesThatCannotBeLoaded)
{
    // The file exists but holds text, so it is found and still cannot load as a module.
    const std::string notAModule = (reg.Folder() / "notes.so").string();
    TestRegistry::Write(notAModule, "text");
    const std::pair<std::string, HRESULT> cases[] = {
        {"/nonexistent/libNothing.so", TYPE_E_CANTLOADLIBRARY},
        {std::filesystem::relative(TS_TEST_MODULE).string(), TYPE_E_CANTLOADLIBRARY}, // not absolute
        {notAModule, TYPE_E_CANTLOADLIBRARY},
        {TS_TEST_BROKEN_MODULE, TYPE_E_CANTLOADLIBRARY},
        {TS_PLATFORM_LIBRARY, TYPE_E_CANTLOADLIBRARY}, // no tables exported
        {"", TYPE_E_LIBNOTREGISTERED},
    };
    for (const auto& [path, expected] : cases) {
        // Each pass replaces the whole key with a single 1.0, locale 0 entry pointing at `path`.
        RegisterLibrary("1.0", "0", path);
        // The pointer starts non-null so that the check below shows the out pointer is cleared on
        // failure.
        ITypeLib* library = reinterpret_cast<ITypeLib*>(0x1);
        EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 0, 0, &library), expected) << path;
        EXPECT_EQ(library, nullptr);
    }
    // A module whose tables describe another library than the one registered.
    ASSERT_EQ(Registry::Update([](Registry::Edit& e) {
                  // The new key sits beside the test library's key but points at the test module,
                  // whose tables name a different library, so loading fails.
                  e.SetString(R"(HKEY_CLASSES_ROOT\TypeLib\{99999999-0000-0000-0000-000000000000}\1.0\0\win32)", "",
                              TS_TEST_MODULE);
              }),
              S_OK);
    ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(MakeGuid("{99999999-0000-0000-0000-000000000000}"), 1, 0, 0, library.Out()),
              TYPE_E_CANTLOADLIBRARY);
    // With no out pointer, the call fails with E_POINTER.
    EXPECT_EQ(LoadRegTypeLib(LIBID_TsTestModule, 1, 0, 0, nullptr), E_POINTER);
}

} // namespace
