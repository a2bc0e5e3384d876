/*
 * Sets up the process-wide registry that every automation test uses, and supplies the helpers
 * those tests share. A global test environment is added during static initialisation. Before any
 * test runs, it creates the registry and registers the XML document module and then the module
 * named by TS_TESSALYLIB_MODULE; after all tests, it drops the registry. ModuleRegistry hands out
 * that same instance. The other functions convert text between UTF-8 and BSTR, collect a failing
 * member's error information, restore the service time-out after each test and read a response
 * object's three properties.
 */
#include "tests/automation/AutomationTestFixture.h"

#include "platform/values/CodePage.h"
#include "tests/support/TestRegistry.h"

#include <memory>

#ifndef TS_TESSALYLIB_MODULE
#error "TS_TESSALYLIB_MODULE must name the module under test"
#endif

namespace {

// Registers both modules into a registry of this process's own before any
// test runs.
class RegisteredModules : public testing::Environment {
public:
    void SetUp() override
    {
        Registry() = std::make_unique<tstest::TestRegistry>();
        // ASSERT returns from SetUp at once, so if the XML module fails to register, the library
        // under test is never registered.
        ASSERT_TRUE(Registry()->Register(TS_XMLDOM_MODULE));
        ASSERT_TRUE(Registry()->Register(TS_TESSALYLIB_MODULE));
    }
    // After this the pointer is null, so ModuleRegistry may only be called between SetUp and
    // TearDown.
    void TearDown() override { Registry().reset(); }

    static std::unique_ptr<tstest::TestRegistry>& Registry()
    {
        // A function-local static, so SetUp, TearDown and ModuleRegistry share one storage slot no
        // matter when the environment object is made.
        static std::unique_ptr<tstest::TestRegistry> registry;
        return registry;
    }
};

// Holding the result in a namespace-scope constant makes AddGlobalTestEnvironment run before main,
// and the framework owns the environment afterwards.
[[maybe_unused]] testing::Environment* const registeredModules =
    testing::AddGlobalTestEnvironment(new RegisteredModules);

} // namespace

tstest::TestRegistry& ModuleRegistry()
{
    return *RegisteredModules::Registry();
}

BStr Text(std::string_view utf8)
{
    return BStr(Utf8ToWide(utf8));
}

std::string Utf8(BSTR text)
{
    // A null BSTR reads as empty text; otherwise the length comes from SysStringLen, so embedded
    // null characters are kept.
    return text ? WideToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

ErrorDetails TakeErrorInfo()
{
    ErrorDetails details;
    ComPtr<IErrorInfo> info;
    // Nothing left means a test failure here, yet empty details are still returned, so the
    // caller's comparisons fail as well.
    if (GetErrorInfo(0, info.Out()) != S_OK || !info) {
        ADD_FAILURE() << "no error information was left";
        return details;
    }
    info->GetGUID(&details.guid);
    BStr source;
    BStr description;
    info->GetSource(source.Out());
    info->GetDescription(description.Out());
    details.source = Utf8(source.Get());
    details.description = Utf8(description.Get());
    return details;
}

void AutomationTest::TearDown()
{
    // The time-out outlives any one service object, so it is reset after each test; the
    // service-failure test lowers it to 300.
    if (auto service = Create<ITsService>(CLSID_TsService))
        service->put_TimeoutMs(30000);
}

AutomationTest::Outcome AutomationTest::Read(ITsServiceResponse* response)
{
    // Value-initialised, so a missing response reads as failure with code 0 and empty text.
    Outcome outcome{};
    if (!response) {
        ADD_FAILURE() << "no response object";
        return outcome;
    }
    VARIANT_BOOL success = 0;
    BStr text;
    EXPECT_EQ(response->get_IsSuccess(&success), S_OK);
    EXPECT_EQ(response->get_ErrorCode(&outcome.errorCode), S_OK);
    EXPECT_EQ(response->get_ErrorText(text.Out()), S_OK);
    // Only VARIANT_TRUE counts as success; any other nonzero value reads as failure.
    outcome.isSuccess = success == VARIANT_TRUE;
    outcome.errorText = Utf8(text.Get());
    return outcome;
}
