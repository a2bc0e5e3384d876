// ITsUser::Validate end to end against the quiz-service double.
#include "tests/automation/AutomationTestFixture.h"

#include "platform/values/CodePage.h"
#include "platform/values/Messages.h"
#include "platform/registry/Registry.h"
#include "platform/values/Variant.h"
#include "tests/support/ReplyOutcomes.h"

#include <chrono>
#include <future>

namespace {

using tstest::QuizServiceDouble;

class ValidateTest : public AutomationTest {
protected:
    // Validate(url, "teacher", "secret") on a new user; expects S_OK.
    ComPtr<ITsServiceResponse> Validate(const std::string& url)
    {
        // Each call replaces `user` with a new object, so every table row starts from a fresh user
        // and ExpectUserKeeps checks the one this call made.
        user = Create<ITsUser>(CLSID_TsUser);
        ComPtr<ITsServiceResponse> response;
        EXPECT_EQ(user->Validate(Text(url).Get(), Text("teacher").Get(), Text("secret").Get(), response.Out()), S_OK);
        return response;
    }
    void ExpectUserKeeps(const std::string& url)
    {
        BStr name, password, server;
        user->get_UserName(name.Out());
        user->get_Password(password.Out());
        user->get_ServerURL(server.Out());
        EXPECT_EQ(Utf8(name.Get()), "teacher");
        EXPECT_EQ(Utf8(password.Get()), "secret");
        EXPECT_EQ(Utf8(server.Get()), url);
    }

    ComPtr<ITsUser> user;
};

// The objects' part of the shared table: the outcome arrives in the response
// object, the user keeps what it was given, and the time-out that governs the
// request is the one set through any TsService object.
TEST_F(ValidateTest, TheOutcomeOfEachReplyArrivesInTheResponse)
{
    // A single TsService object sets the time-out for all rows; a user created afterwards still
    // obeys it, showing the setting is shared between objects.
    auto library = Create<ITsService>(CLSID_TsService);
    for (const tstest::ReplyOutcome& row : tstest::ReplyOutcomes()) {
        SCOPED_TRACE(row.what);
        // Arrange prepares the quiz-service double for this row's reply and returns the URL the
        // request must go to.
        const std::string url = row.Arrange(service);
        ASSERT_EQ(library->put_TimeoutMs(row.timeoutMs), S_OK);
        const Outcome outcome = Read(Validate(url).Get());
        EXPECT_EQ(outcome.isSuccess, row.code == 0);
        EXPECT_EQ(outcome.errorCode, row.code);
        EXPECT_TRUE(row.TextMatches(outcome.errorText, url)) << outcome.errorText;
        ExpectUserKeeps(url);
    }
    // The body the service received.
    const tstest::ServiceCall call = service.LastCall();
    EXPECT_EQ(call.soapAction, "\"urn:tessalyUser\"");
    EXPECT_EQ(call.Outline(),
              "ns1:validateUser{xmlns:ns1=urn:tessalyUser}(request{user_name=teacher password=secret})");
}

TEST_F(ValidateTest, MalformedReplyDataFailsTheMember)
{
    // A non-numeric error_code makes Validate itself fail with DISP_E_TYPEMISMATCH instead of
    // reporting a failure inside the response.
    service.Respond("validateUser", QuizServiceDouble::Envelope("<response error_code=\"twelve\"/>"));
    user = Create<ITsUser>(CLSID_TsUser);
    ComPtr<ITsServiceResponse> response;
    EXPECT_EQ(user->Validate(Text(service.Url()).Get(), Text("teacher").Get(), Text("secret").Get(),
                             response.Out()),
              DISP_E_TYPEMISMATCH);
    const ErrorDetails error = TakeErrorInfo();
    EXPECT_EQ(error.source, "TessalyLib.TsUser.1");
    EXPECT_EQ(error.guid, IID_ITsUser);
    // The response handed out before the exchange still shows success.
    const Outcome outcome = Read(response.Get());
    EXPECT_TRUE(outcome.isSuccess);
    EXPECT_EQ(outcome.errorCode, 0);
    ExpectUserKeeps(service.Url());
    // The object's lock was let go: another thread gets in.
    auto other = std::async(std::launch::async, [&] {
        BStr name;
        return user->get_UserName(name.Out());
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(other.get(), S_OK);
}

TEST_F(ValidateTest, ANullResultArgumentChangesNothing)
{
    user = Create<ITsUser>(CLSID_TsUser);
    // A null result pointer is refused with E_POINTER before anything else happens: the user name
    // stays empty and the double receives no call.
    EXPECT_EQ(user->Validate(Text(service.Url()).Get(), Text("teacher").Get(), Text("secret").Get(), nullptr),
              E_POINTER);
    BStr name;
    user->get_UserName(name.Out());
    EXPECT_EQ(Utf8(name.Get()), "");
    EXPECT_EQ(service.CallCount(), 0u);
}

TEST_F(ValidateTest, ValidateThroughIDispatchReturnsTheResponseObject)
{
    service.Respond("validateUser", QuizServiceDouble::Response(0, "Hello"));
    auto dispatch = Create<IDispatch>(CLSID_TsUser);
    ASSERT_TRUE(dispatch);
    // Arguments in reverse order: password, user name, URL.
    Variant arguments[3] = {Variant::FromString(u"secret"), Variant::FromString(u"teacher"),
                            Variant::FromString(Utf8ToWide(service.Url()))};
    DISPPARAMS params{arguments, nullptr, 3, 0};
    Variant result;
    // Id 5 is Validate's dispatch id, the same number TypeLibraryTest checks; DISPPARAMS lists
    // three positional arguments and no named ones.
    ASSERT_EQ(dispatch->Invoke(5, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                               &result, nullptr, nullptr),
              S_OK);
    // The returned object may arrive as either variant type; both keep the interface pointer in
    // the same union member, read here as punkVal.
    ASSERT_TRUE(result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN);
    ComPtr<ITsServiceResponse> response = ComPtr<IUnknown>(result.punkVal).As<ITsServiceResponse>();
    const Outcome outcome = Read(response.Get());
    EXPECT_TRUE(outcome.isSuccess);
    EXPECT_EQ(outcome.errorText, "Hello");
}

TEST_F(ValidateTest, AResponseThatCannotBeCreatedFailsWithTheCreationCode)
{
    service.Respond("validateUser", QuizServiceDouble::Response(0));
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(CLSID_TsServiceResponse);
    // Deleting the class key of TsServiceResponse makes creating the response object fail before
    // any request is built.
    ASSERT_EQ(Registry::Update([&](Registry::Edit& edit) { edit.DeleteTree(key); }), S_OK);
    user = Create<ITsUser>(CLSID_TsUser);
    ComPtr<ITsServiceResponse> response;
    const HRESULT hr =
        user->Validate(Text(service.Url()).Get(), Text("teacher").Get(), Text("secret").Get(), response.Out());
    // The error information is taken before the module is registered again, and the registration
    // puts the deleted key back for the tests that follow.
    const ErrorDetails error = TakeErrorInfo();
    ASSERT_TRUE(ModuleRegistry().Register(TS_TESSALYLIB_MODULE));

    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(response);
    EXPECT_EQ(error.source, "TessalyLib.TsUser.1");
    EXPECT_EQ(error.description, *SystemMessageText(REGDB_E_CLASSNOTREG));
    // The response is created before the exchange, so when creation fails nothing reaches the
    // service.
    EXPECT_EQ(service.CallCount(), 0u);  // nothing was sent
}

} // namespace
