// A control registers as one: Control and Insertable, its MiscStatus and
// toolbox bitmap, the library's version, and no threading model; its
// property page as a plain class.
#include "ControlTestSupport.h"

#include "platform/registry/Registry.h"

namespace {

using RegistrationTest = ControlFixture;

// The control's CLSID key must hold Control and Insertable, and its ProgID must also be
// Insertable. MiscStatus\1 holds 0x20591 as decimal text, and the toolbox bitmap is resource 1 of
// the InprocServer32 module. The control gets no ThreadingModel value, while the page class gets
// "Both" and no Control key.
TEST_F(RegistrationTest, ControlClassIsRegisteredAsAControl)
{
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\{330D4B1B-770A-49E4-86DB-7E28FFF5E1F3}";
    EXPECT_TRUE(Registry::KeyExists(key + "\\Control"));
    EXPECT_TRUE(Registry::KeyExists(key + "\\Insertable"));
    EXPECT_TRUE(Registry::KeyExists("HKEY_CLASSES_ROOT\\TsTestControl.TestControl.1\\Insertable"));
    EXPECT_EQ(Registry::GetString(key + "\\MiscStatus\\1"), std::to_string(0x20591));
    EXPECT_EQ(Registry::GetString(key + "\\Version"), "1.0");
    auto module = Registry::GetString(key + "\\InprocServer32");
    ASSERT_TRUE(module);
    EXPECT_EQ(Registry::GetString(key + "\\ToolboxBitmap32"), *module + ", 1");
    EXPECT_EQ(Registry::GetString(key + "\\InprocServer32", "ThreadingModel"), std::nullopt);

    const std::string page = "HKEY_CLASSES_ROOT\\CLSID\\{BB3037F5-1791-4B14-A93B-E4A178DEEEAD}";
    EXPECT_EQ(Registry::GetString(page), "Tessaly Test Control Property Page");
    EXPECT_FALSE(Registry::KeyExists(page + "\\Control"));
    EXPECT_EQ(Registry::GetString(page + "\\InprocServer32", "ThreadingModel"), "Both");

    // Called with true, it must remove both the control's CLSID key and its ProgID key.
    ASSERT_EQ(RegisterServerModule(TS_TEST_CONTROL_MODULE, true), S_OK);
    EXPECT_FALSE(Registry::KeyExists(key));
    EXPECT_FALSE(Registry::KeyExists("HKEY_CLASSES_ROOT\\TsTestControl.TestControl.1"));
}

} // namespace
