// TsService, TsServiceResponse and TsUser as plain objects.
#include "tests/automation/AutomationTestFixture.h"

#include "platform/values/Messages.h"
#include "platform/values/Variant.h"

namespace {

// A new response reports success. A negative code turns it into failure, and setting 0 again turns
// it back into success.
TEST_F(AutomationTest, ANewResponseShowsSuccessUntilACodeIsSet)
{
    auto response = Create<ITsServiceResponse>(CLSID_TsServiceResponse);
    ASSERT_TRUE(response);
    Outcome fresh = Read(response.Get());
    EXPECT_TRUE(fresh.isSuccess);
    EXPECT_EQ(fresh.errorCode, 0);
    EXPECT_EQ(fresh.errorText, "");

    ASSERT_EQ(response->put_ErrorCode(-3), S_OK);
    EXPECT_FALSE(Read(response.Get()).isSuccess);
    ASSERT_EQ(response->put_ErrorCode(0), S_OK);
    EXPECT_TRUE(Read(response.Get()).isSuccess);
}

TEST_F(AutomationTest, StringPropertiesConvertThroughTheCodePage)
{
    auto user = Create<ITsUser>(CLSID_TsUser);
    ASSERT_TRUE(user);
    struct Case {
        const char* put;  // UTF-8; nullptr puts a null BSTR
        const char* read;
    };
    // A null BSTR reads back as an empty string. Characters outside the code page come back as
    // "?".
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"Zoë Ñúñez", "Zoë Ñúñez"},
        {"€ and 中", "€ and ?"},  // the euro sign is in Windows-1252, the ideograph is not
    };
    for (const Case& c : cases) {
        BStr value = c.put ? Text(c.put) : BStr();
        ASSERT_EQ(user->put_UserName(value.Get()), S_OK);
        BStr read;
        ASSERT_EQ(user->get_UserName(read.Out()), S_OK);
        ASSERT_FALSE(read.IsNull());  // an empty text is an empty BSTR, not a null one
        EXPECT_EQ(Utf8(read.Get()), c.read);
    }

    // A new user holds three empty strings.
    auto fresh = Create<ITsUser>(CLSID_TsUser);
    BStr name, password, url;
    fresh->get_UserName(name.Out());
    fresh->get_Password(password.Out());
    fresh->get_ServerURL(url.Out());
    EXPECT_EQ(Utf8(name.Get()) + Utf8(password.Get()) + Utf8(url.Get()), "");
}

// The timeout is one value for the whole library: a value put through one service object reads
// back through another. The default is 30000, and -1 and 0 are accepted unchanged. The loop ends
// on 30000, so later tests see the default again.
TEST_F(AutomationTest, TheTimeOutIsOneValueForTheWholeLibrary)
{
    auto first = Create<ITsService>(CLSID_TsService);
    auto second = Create<ITsService>(CLSID_TsService);
    LONG value = 0;
    ASSERT_EQ(second->get_TimeoutMs(&value), S_OK);
    EXPECT_EQ(value, 30000);
    for (LONG set : {5000, -1, 0, 30000}) {
        ASSERT_EQ(first->put_TimeoutMs(set), S_OK);
        ASSERT_EQ(second->get_TimeoutMs(&value), S_OK);
        EXPECT_EQ(value, set);
    }
}

TEST_F(AutomationTest, AFailingMemberNamesItsClassAndInterface)
{
    auto user = Create<ITsUser>(CLSID_TsUser);
    EXPECT_EQ(user->get_UserName(nullptr), E_POINTER);
    const ErrorDetails error = TakeErrorInfo();
    EXPECT_EQ(error.guid, IID_ITsUser);
    EXPECT_EQ(error.source, "TessalyLib.TsUser.1");
    // The description is the system message for the code with its trailing CRLF removed.
    EXPECT_EQ(error.description + "\r\n", *SystemMessageText(E_POINTER)) << "the system text without its line break";

    auto support = user.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    // ISupportErrorInfo reports support only for the object's own interface, with S_FALSE for
    // ITsService.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITsUser), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITsService), S_FALSE);
}

TEST_F(AutomationTest, MembersAreReachedByNameThroughIDispatch)
{
    auto user = Create<IDispatch>(CLSID_TsUser);
    ASSERT_TRUE(user);
    struct Case {
        const char16_t* name;
        DISPID id;
    };
    // Names are matched regardless of case. The ids are 1, 2 and 3 for the properties and 5 for
    // Validate.
    const Case cases[] = {{u"UserName", 1}, {u"password", 2}, {u"SERVERURL", 3}, {u"Validate", 5}};
    for (const Case& c : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(user->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }

    Variant value = Variant::FromString(u"teacher");
    DISPID put = DISPID_PROPERTYPUT;
    // The fields are the argument array, the named-argument ids and their two counts. A property
    // put passes its value as one argument named DISPID_PROPERTYPUT, as IDispatch requires.
    DISPPARAMS putParams{&value, &put, 1, 1};
    ASSERT_EQ(user->Invoke(1, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &putParams, nullptr, nullptr,
                           nullptr),
              S_OK);
    Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // A property get takes no arguments and returns the text as a VT_BSTR in the result VARIANT.
    ASSERT_EQ(user->Invoke(1, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(Utf8(result.bstrVal), "teacher");
}

} // namespace
