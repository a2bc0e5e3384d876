// Property bags, the control's persistence, its site and its property page.
#include "ControlTestSupport.h"

#include "platform/com/ErrorInfo.h"
#include "platform/control/ClientSite.h"
#include "platform/control/PropertyPage.h"
#include "platform/control/TextPropertyBag.h"
#include "platform/values/CodePage.h"

namespace {

// Returns the description of the error object set on the current thread, or an empty string when
// none is set; GetErrorInfo also clears that object, so each call sees the error of the latest
// failing call once.
std::u16string ErrorDescription()
{
    ComPtr<IErrorInfo> info;
    // S_FALSE means no error object was set, so only S_OK goes on to read a description.
    if (GetErrorInfo(0, info.Out()) != S_OK)
        return u"";
    BStr text;
    info->GetDescription(text.Out());
    return std::u16string(text.View());
}

// Parses text as a bag named "bag", which is the prefix of its error messages, such as "bag:2:
// ...". A failed parse fails the current test with the parser's message but still returns null, so
// callers must check the result themselves.
ComPtr<TextPropertyBag> ParseBag(const std::string& text)
{
    std::string error;
    ComPtr<TextPropertyBag> bag = TextPropertyBag::Parse(text, "bag", &error);
    EXPECT_TRUE(bag) << error;
    return bag;
}

TEST(TextPropertyBagTest, ReadsCommentsQuotesAndLineEndings)
{
    // The text mixes CRLF and LF endings and holds a blank line and comment lines starting with
    // '#' and, after leading spaces, ';'. It also has a quoted value with doubled quotes and an
    // '=' inside, trailing spaces after a closing quote, a comma list and an empty value.
    auto bag = ParseBag("# a comment\r\n\r\n  ; another\nCount = 3\r\nLabel = \"say \"\"hi\"\" = now\"  \n"
                        "Protocol = 9600,n,8,1\nEmpty =\n");
    ASSERT_TRUE(bag);
    // Comments and blank lines make no entries, so only the four "Name = value" lines are counted.
    EXPECT_EQ(bag->Count(), 4u);
    std::u16string text;
    EXPECT_TRUE(bag->Lookup(u"label", &text)) << "names compare without regard to case";
    EXPECT_EQ(text, u"say \"hi\" = now");
    EXPECT_TRUE(bag->Lookup(u"Protocol", &text));
    EXPECT_EQ(text, u"9600,n,8,1");
    EXPECT_TRUE(bag->Lookup(u"Empty", &text));
    EXPECT_EQ(text, u"");

    // Read converts the stored text to the type preset in vt: VT_I2 turns "3" into iVal 3 and
    // keeps vt as VT_I2.
    Variant value;
    value.vt = VT_I2;
    EXPECT_EQ(bag->Read(u"Count", &value, nullptr), S_OK);
    EXPECT_EQ(value.vt, VT_I2);
    EXPECT_EQ(value.iVal, 3);
    Variant missing;
    // A name absent from the bag gives E_INVALIDARG, while text that cannot become the requested
    // VT_I4 gives DISP_E_TYPEMISMATCH.
    EXPECT_EQ(bag->Read(u"Nothing", &missing, nullptr), E_INVALIDARG);
    Variant notNumber;
    notNumber.vt = VT_I4;
    EXPECT_EQ(bag->Read(u"Protocol", &notNumber, nullptr), DISP_E_TYPEMISMATCH);
}

TEST(TextPropertyBagTest, RefusesMalformedLinesNamingTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Count = 1\nno equals sign\n", "bag:2: expected \"Name = value\""},
        {"= 4\n", "bag:1: expected a property name before '='"},
        {"Com Port = 4\n", "bag:1: the property name \"Com Port\" may hold only letters, digits and '_'"},
        {"1st = 4\n", "bag:1: expected a property name before '='"},
        {"Label = \"open\n", "bag:1: the quoted value of \"Label\" is not closed"},
        {"Label = \"a\" b\n", "bag:1: the quoted value of \"Label\" is not closed"},
        {"Label = a\"b\n", "bag:1: the value of \"Label\" has a stray quote"},
        {"Count = 1\n\ncount = 2\n", "bag:3: the property \"count\" is given twice"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(TextPropertyBag::Parse(c.text, "bag", &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Writing a name that already exists, in any case, replaces its value in place. "COUNT" keeps the
// spelling "Count" and the first position while the value becomes 4. Strings are written quoted
// with inner quotes doubled, and true is written as True.
TEST(TextPropertyBagTest, WritesReplaceInPlaceAndTheFileRoundTrips)
{
    auto bag = TextPropertyBag::Create();
    Variant number = Variant::FromLong(3);
    Variant text = Variant::FromString(u"a \"b\"");
    Variant flag = Variant::FromBool(true);
    bag->Write(u"Count", &number);
    bag->Write(u"Label", &text);
    bag->Write(u"Enabled", &flag);
    Variant changed = Variant::FromLong(4);
    bag->Write(u"COUNT", &changed);
    EXPECT_EQ(bag->Text(), "Count = 4\nLabel = \"a \"\"b\"\"\"\nEnabled = True\n");
    Variant twoLines = Variant::FromString(u"a\nb");
    // A value holding a newline, and a name holding spaces, are both refused with E_INVALIDARG.
    EXPECT_EQ(bag->Write(u"Label", &twoLines), E_INVALIDARG);
    Variant value = Variant::FromLong(1);
    EXPECT_EQ(bag->Write(u"not a name", &value), E_INVALIDARG);

    // The fixture object only supplies a folder to hold the file.
    tstest::TestRegistry folder;
    std::string path = (folder.Folder() / "control.bag").string();
    std::string error;
    ASSERT_TRUE(bag->WriteFile(path, &error)) << error;
    auto again = TextPropertyBag::ReadFile(path, &error);
    ASSERT_TRUE(again) << error;
    // Reading back what WriteFile wrote must give the same text.
    EXPECT_EQ(again->Text(), bag->Text());
    // A file that does not exist fails with an error containing "cannot read".
    EXPECT_FALSE(TextPropertyBag::ReadFile(path + ".missing", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

using PersistenceTest = ControlFixture;

// Save writes four reserved entries first: _Version (65536, which is kPropertyVersion 0x00010000),
// both extents and _StockProps. The control's properties follow in DoPropExchange order, with Mode
// saved as its number (TC_Fast is 2). 926 is what 35 pixels come to in HIMETRIC at 96 dpi (35 ×
// 2540 / 96 ≈ 926.04).
TEST_F(PersistenceTest, RoundTripKeepsEveryPropertyTheVersionAndTheOrder)
{
    ComPtr<IDispatch> control = CreateControl();
    PutProperty(control.Get(), u"Count", Variant::FromLong(7));
    PutProperty(control.Get(), u"Label", Variant::FromString(u"Front desk \"A\""));
    PutProperty(control.Get(), u"Mode", Variant::FromLong(TC_Fast));
    PutProperty(control.Get(), u"Enabled", Variant::FromBool(false));
    PutProperty(control.Get(), u"Ratio", Variant::FromDouble(0.25));
    auto bag = TextPropertyBag::Create();
    ASSERT_EQ(control.As<IPersistPropertyBag>()->Save(bag.Get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->Text(), "_Version = 65536\n_ExtentX = 926\n_ExtentY = 926\n_StockProps = 0\nCount = 7\n"
                           "Label = \"Front desk \"\"A\"\"\"\nMode = 2\nEnabled = False\nRatio = 0.25\n");

    // The bag is reparsed from its text, so the text alone must carry every value. Saving the
    // loaded control must reproduce that text exactly.
    ComPtr<IDispatch> loaded = CreateControl();
    auto reread = ParseBag(bag->Text());
    ASSERT_EQ(loaded.As<IPersistPropertyBag>()->Load(reread.Get(), nullptr), S_OK);
    EXPECT_EQ(AsLong(GetProperty(loaded.Get(), u"Count")), 7);
    EXPECT_EQ(AsText(GetProperty(loaded.Get(), u"Label")), u"Front desk \"A\"");
    EXPECT_EQ(AsLong(GetProperty(loaded.Get(), u"Mode")), TC_Fast);
    EXPECT_EQ(GetProperty(loaded.Get(), u"Enabled").boolVal, VARIANT_FALSE);
    EXPECT_EQ(GetProperty(loaded.Get(), u"Ratio").dblVal, 0.25);
    auto saved = TextPropertyBag::Create();
    ASSERT_EQ(loaded.As<IPersistPropertyBag>()->Save(saved.Get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(saved->Text(), bag->Text());
}

// Load gives every property missing from the bag its DoPropExchange default, even one set
// beforehand: Count goes from 5 back to 1, Mode becomes TC_Normal and Ratio 0.5. Unknown names
// such as BaudRate are skipped. InitNew instead gives the new-control state: Mode TC_Slow and
// Label "Reader".
TEST_F(PersistenceTest, MissingPropertiesTakeTheirDefaultsAndUnknownOnesAreIgnored)
{
    ComPtr<IDispatch> control = CreateControl();
    EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Mode")), TC_Slow) << "a new control";
    PutProperty(control.Get(), u"Count", Variant::FromLong(5));
    auto bag = ParseBag("Label = \"Lab\"\nBaudRate = 19200\nOMRType = \"x\"\n");
    ASSERT_EQ(control.As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), S_OK);
    EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Count")), 1);
    EXPECT_EQ(AsText(GetProperty(control.Get(), u"Label")), u"Lab");
    EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Mode")), TC_Normal) << "a stored set without Mode";
    EXPECT_EQ(GetProperty(control.Get(), u"Ratio").dblVal, 0.5);

    ASSERT_EQ(control.As<IPersistPropertyBag>()->InitNew(), S_OK);
    EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Mode")), TC_Slow);
    EXPECT_EQ(AsText(GetProperty(control.Get(), u"Label")), u"Reader");
}

// All cases load into one control holding Count 5 and Label "Old". Each load must return the
// conversion's HRESULT and set a description naming the property and its text. Label "New" comes
// before the bad value in the bag, yet the control must keep "Old", so a failed load stores none
// of its values.
TEST_F(PersistenceTest, AValueOfTheWrongTypeIsRefusedAndTheControlKeepsItsValues)
{
    struct Case {
        const char* bag;
        HRESULT code;
        const char16_t* message;
    } cases[] = {
        {"Label = \"New\"\nCount = many\n", DISP_E_TYPEMISMATCH,
         u"The property \"Count\" holds \"many\", which is not a 16-bit integer."},
        {"Label = \"New\"\nCount = 70000\n", DISP_E_OVERFLOW,
         u"The property \"Count\" holds \"70000\", which is not a 16-bit integer in range."},
        {"Label = \"New\"\nEnabled = maybe\n", DISP_E_TYPEMISMATCH,
         u"The property \"Enabled\" holds \"maybe\", which is not True or False."},
        {"_Version = one\n", DISP_E_TYPEMISMATCH, u"The property \"_Version\" holds \"one\", which is not a 32-bit integer."},
    };
    ComPtr<IDispatch> control = CreateControl();
    PutProperty(control.Get(), u"Count", Variant::FromLong(5));
    PutProperty(control.Get(), u"Label", Variant::FromString(u"Old"));
    for (const Case& c : cases) {
        auto bag = ParseBag(c.bag);
        EXPECT_EQ(control.As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), c.code) << c.bag;
        EXPECT_EQ(ErrorDescription(), c.message);
        EXPECT_EQ(AsLong(GetProperty(control.Get(), u"Count")), 5);
        EXPECT_EQ(AsText(GetProperty(control.Get(), u"Label")), u"Old");
    }
}

// With no site, the control reports run mode. A site created with false puts it in design mode,
// where putting Active returns S_OK yet leaves it false. After SetUserMode(true), the same put
// takes effect.
TEST_F(PersistenceTest, UserModeComesFromTheSiteAndDesignModeIgnoresActive)
{
    ComPtr<IDispatch> control = CreateControl();
    EXPECT_EQ(GetProperty(control.Get(), u"IsUserMode").boolVal, VARIANT_TRUE) << "no site: run mode";
    ComPtr<ClientSite> site = ClientSite::Create(false, u"Reader1", nullptr);
    ASSERT_EQ(site->Place(control.Get()), S_OK);
    EXPECT_EQ(GetProperty(control.Get(), u"IsUserMode").boolVal, VARIANT_FALSE);
    EXPECT_EQ(PutProperty(control.Get(), u"Active", Variant::FromBool(true)), S_OK);
    EXPECT_EQ(GetProperty(control.Get(), u"Active").boolVal, VARIANT_FALSE);
    site->SetUserMode(true, control.Get());
    EXPECT_EQ(PutProperty(control.Get(), u"Active", Variant::FromBool(true)), S_OK);
    EXPECT_EQ(GetProperty(control.Get(), u"Active").boolVal, VARIANT_TRUE);
    EXPECT_EQ(ClientSite::Remove(control.Get()), S_OK);
}

// Without a site, AboutBox succeeds and shows nothing. With a site carrying the dialog service,
// the callback records "caption|text", and the test invokes DISPID_ABOUTBOX directly rather than
// by name.
TEST_F(PersistenceTest, AboutBoxGoesThroughTheHostsDialogService)
{
    ComPtr<IDispatch> control = CreateControl();
    EXPECT_EQ(CallByName(control.Get(), u"AboutBox", DISPATCH_METHOD), S_OK) << "no site: nothing to show on";
    std::u16string shown;
    auto dialogs = CreateDialogService([&](std::u16string_view caption, std::u16string_view text) {
        shown = std::u16string(caption) + u"|" + std::u16string(text);
    });
    ComPtr<ClientSite> site = ClientSite::Create(true, u"Reader1", dialogs.Get());
    site->Place(control.Get());
    Variant none;
    // An empty DISPPARAMS: the method takes no arguments.
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    EXPECT_EQ(control->Invoke(DISPID_ABOUTBOX, GUID_NULL, LOCALE_EN_US, DISPATCH_METHOD, &params, &none, nullptr,
                              nullptr),
              S_OK);
    EXPECT_EQ(shown, u"About TestControl|Tessaly Test Control\nVersion 1.0");
    ClientSite::Remove(control.Get());
}

// Asks the control for its property pages and requires exactly one. It creates that class in
// process, asks for IPropertyPageFields and hands it the control, so each test starts with a page
// loaded from a new control.
class PropertyPageTest : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        control_ = CreateControl();
        ComPtr<ISpecifyPropertyPages> pages = control_.As<ISpecifyPropertyPages>();
        ASSERT_TRUE(pages);
        CAUUID ids{};
        ASSERT_EQ(pages->GetPages(&ids), S_OK);
        ASSERT_EQ(ids.cElems, 1u);
        CLSID page = ids.pElems[0];
        // GetPages allocates the CLSID array with the task allocator, and the caller must free it.
        CoTaskMemFree(ids.pElems);
        ASSERT_EQ(CoCreateInstance(page, nullptr, CLSCTX_INPROC_SERVER, IPropertyPageFields::iid, page_.OutVoid()),
                  S_OK);
        IUnknown* objects[] = {control_.Get()};
        ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
    }
    void TearDown() override
    {
        // The page is released before the control it holds, then the base fixture tears down.
        page_.Reset();
        control_.Reset();
        ControlFixture::TearDown();
    }
    // Reads only a field's current text; null label and kind pointers ask GetField to skip them.
    std::u16string FieldText(ULONG index)
    {
        BStr text;
        EXPECT_EQ(page_->GetField(index, nullptr, nullptr, text.Out()), S_OK);
        return std::u16string(text.View());
    }

    ComPtr<IDispatch> control_;
    ComPtr<IPropertyPageFields> page_;
};

// The fields appear in kPageFields order. Mode is a choice field whose value 0 is shown by name
// ("Slow"), and choice index 2 is "Fast". A page just loaded is not dirty.
TEST_F(PropertyPageTest, ShowsTheControlsValuesAndChoices)
{
    BStr caption;
    ASSERT_EQ(page_->GetCaption(caption.Out()), S_OK);
    EXPECT_EQ(caption.View(), u"General");
    ULONG count = 0;
    page_->GetFieldCount(&count);
    ASSERT_EQ(count, 3u);
    BStr label;
    DWORD kind = 99;
    ASSERT_EQ(page_->GetField(2, label.Out(), &kind, nullptr), S_OK);
    EXPECT_EQ(label.View(), u"Mode");
    EXPECT_EQ(kind, PAGEFIELD_CHOICE);
    EXPECT_EQ(FieldText(0), u"1");
    EXPECT_EQ(FieldText(1), u"Reader");
    EXPECT_EQ(FieldText(2), u"Slow");
    ULONG choices = 0;
    page_->GetChoiceCount(2, &choices);
    EXPECT_EQ(choices, 3u);
    BStr name;
    ASSERT_EQ(page_->GetChoice(2, 2, name.Out()), S_OK);
    EXPECT_EQ(name.View(), u"Fast");
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

// Each case applies one bad field together with a valid edit to another field. Apply must return
// CTL_E_INVALIDPROPERTYVALUE, report the bad field's index, set a message from that field's limits
// and write nothing, not even the valid edit. The limits are Count 1 to 9, Label up to 20
// characters (21 given) and Mode 0 to 2, and a name outside the list such as "Medium" also fails.
TEST_F(PropertyPageTest, RefusedFieldWritesNothingAndNamesTheField)
{
    struct Case {
        ULONG field;
        const char16_t* text;
        const char16_t* message;
    } cases[] = {
        {0, u"12", u"Enter an integer between 1 and 9."},
        {0, u"0", u"Enter an integer between 1 and 9."},
        {0, u"two", u"Enter an integer between 1 and 9."},
        {1, u"123456789012345678901", u"Enter no more than 20 characters."},
        {2, u"3", u"Enter an integer between 0 and 2."},
        {2, u"Medium", u"Enter an integer between 0 and 2."},
    };
    for (const Case& c : cases) {
        // SetObjects again reloads the page from the control, dropping the edits of the previous
        // case.
        ASSERT_EQ(page_->SetObjects(1, reinterpret_cast<IUnknown**>(&control_)), S_OK);
        // The valid edit is Count "4" when Label is the bad field, and Label "Changed" otherwise.
        page_->SetFieldText(c.field == 1 ? 0 : 1, c.field == 1 ? u"4" : u"Changed");
        page_->SetFieldText(c.field, c.text);
        ULONG refused = 99;
        EXPECT_EQ(page_->Apply(&refused), CTL_E_INVALIDPROPERTYVALUE) << WideToUtf8(c.text);
        EXPECT_EQ(refused, c.field);
        EXPECT_EQ(ErrorDescription(), c.message);
        EXPECT_EQ(AsLong(GetProperty(control_.Get(), u"Count")), 1);
        EXPECT_EQ(AsText(GetProperty(control_.Get(), u"Label")), u"Reader");
        EXPECT_EQ(AsLong(GetProperty(control_.Get(), u"Mode")), TC_Slow);
    }
}

TEST_F(PropertyPageTest, ApplyWritesOnlyTheChangedFields)
{
    // Changed on the control after the page read it: the page must not put its old value back.
    PutProperty(control_.Get(), u"Label", Variant::FromString(u"Elsewhere"));
    // Count is accepted with surrounding spaces, and Mode by its choice name in any case.
    page_->SetFieldText(0, u" 9 ");
    page_->SetFieldText(2, u"fast");
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    ULONG refused = 99;
    ASSERT_EQ(page_->Apply(&refused), S_OK);
    EXPECT_EQ(AsLong(GetProperty(control_.Get(), u"Count")), 9);
    EXPECT_EQ(AsLong(GetProperty(control_.Get(), u"Mode")), TC_Fast);
    EXPECT_EQ(AsText(GetProperty(control_.Get(), u"Label")), u"Elsewhere");
    // After a successful Apply, the page is clean again.
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

} // namespace
