// The scanner objects as a host sees them: found through the registry,
// loaded with dlopen and driven by late binding and through their interfaces.
#include "platform/typeinfo/AutomationClient.h"
#include "platform/com/Activation.h"
#include "platform/values/CodePage.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "tests/support/TestRegistry.h"
#include "typelib/TsScannerLib.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using tstest::TestRegistry;

namespace {

// When the call raised an exception, hr holds the exception's own code, and source and description
// hold its texts.
struct CallResult {
    HRESULT hr = S_OK;
    Variant value;
    std::string source;
    std::string description;
};

// One late-bound call: the member by name, arguments in reading order.
CallResult Call(IDispatch* object, const char16_t* name, WORD flags, std::initializer_list<Variant> arguments)
{
    // The member is looked up by name first; if the name is unknown, that failure is returned with
    // an empty value and Invoke is never reached.
    CallResult r;
    DISPID id = DISPID_UNKNOWN;
    r.hr = automation::GetId(object, name, id);
    if (FAILED(r.hr))
        return r;
    std::vector<Variant> args(arguments.begin(), arguments.end());
    // A put's new value is its last argument.
    const bool put = flags == DISPATCH_PROPERTYPUT;
    Variant value;
    if (put) {
        value = std::move(args.back());
        args.pop_back();
    }
    ExceptionInfo exception;
    r.hr = automation::Invoke(object, id, flags, args, put ? &value : nullptr, &r.value, &exception);
    // Callers compare hr against the exception's scode, not against the generic DISP_E_EXCEPTION
    // from Invoke.
    if (r.hr == DISP_E_EXCEPTION) {
        r.hr = exception.scode;
        r.source = WideToAnsi(exception.Source());
        r.description = WideToAnsi(exception.Description());
    }
    return r;
}

CallResult Get(IDispatch* o, const char16_t* name, std::initializer_list<Variant> args = {})
{
    // Both flags let one helper read a property or call a method.
    return Call(o, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

Variant Text(const char* narrow) { return Variant::FromString(AnsiToWide(narrow)); }

class ScannerObjectsTest : public ::testing::Test {
protected:
    // Registers the module in the test's own registry before each test, so the programmatic
    // identifiers below resolve.
    void SetUp() override { ASSERT_TRUE(registry_.Register(TS_SCANNER_MODULE)); }

    ComPtr<IDispatch> Create(const char16_t* progId)
    {
        ComPtr<IDispatch> object;
        // A failed creation is recorded and yields a null pointer, which the tests check with
        // ASSERT_TRUE.
        EXPECT_EQ(S_OK, automation::CreateObject(progId, object));
        return object;
    }

    TestRegistry registry_;
};

TEST_F(ScannerObjectsTest, GridDecodesReadsFailsAndFlipsThroughLateBinding)
{
    ComPtr<IDispatch> g = Create(u"TsScannerLib.TsScannerData");
    ASSERT_TRUE(g);
    ASSERT_EQ(S_OK, Get(g.Get(), u"InitFromScannerData", {Text("@AB@"), Variant::FromLong(12)}).hr);
    EXPECT_EQ(2, Get(g.Get(), u"LineCount").value.lVal);
    // The lower-case name still resolves, so late-bound names are matched without regard to case.
    EXPECT_EQ(12, Get(g.Get(), u"colcount").value.lVal);
    auto mark = [&](LONG line, LONG col) {
        CallResult r = Get(g.Get(), u"Value", {Variant::FromLong(line), Variant::FromLong(col)});
        EXPECT_EQ(S_OK, r.hr) << r.description;
        return r.value.boolVal == VARIANT_TRUE;
    };
    EXPECT_TRUE(mark(1, 2));
    EXPECT_TRUE(mark(2, 7));
    EXPECT_FALSE(mark(1, 1));

    CallResult bad = Get(g.Get(), u"Value", {Variant::FromLong(0), Variant::FromLong(0)});
    EXPECT_EQ(DISP_E_EXCEPTION, bad.hr);
    EXPECT_EQ("TsScannerLib.TsScannerData.1", bad.source);
    // The message names the grid's two lines as the maximum and the index that was asked for.
    EXPECT_EQ("Line index out of bounds: max=2 index=0", bad.description);

    ASSERT_EQ(S_OK, Get(g.Get(), u"Flip").hr);
    // After Flip, the marks at (1,2) and (2,7) sit at (2,2) and (1,7): the lines swap and the
    // columns stay.
    EXPECT_TRUE(mark(2, 2));
    EXPECT_TRUE(mark(1, 7));
    EXPECT_FALSE(mark(1, 2));

    // The optional column count defaults to 12.
    ASSERT_EQ(S_OK, Get(g.Get(), u"InitFromScannerData", {Text("x")}).hr);
    // With the one-character text "x", the grid has no columns, and reading a cell fails with the
    // list-range message for [0 to 0].
    EXPECT_EQ(0, Get(g.Get(), u"ColCount").value.lVal);
    CallResult empty = Get(g.Get(), u"Value", {Variant::FromLong(1), Variant::FromLong(1)});
    EXPECT_EQ("Index 1 is not in the list's range [0 to 0].", empty.description);
}

TEST_F(ScannerObjectsTest, GridThroughItsInterface)
{
    ComPtr<IDispatch> object = Create(u"TsScannerLib.TsScannerData");
    auto g = object.As<ITsScannerData>();
    ASSERT_TRUE(g);
    BStr data(u"@AB@");
    ASSERT_EQ(S_OK, g->InitFromScannerData(data.Get(), 12));
    // Only VARIANT_TRUE marks: 1 clears the cell.
    EXPECT_EQ(S_OK, g->put_Value(1, 2, 1));
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(S_OK, g->get_Value(1, 2, &value));
    EXPECT_EQ(VARIANT_FALSE, value);
    // A null out pointer is refused with E_POINTER before anything is read.
    EXPECT_EQ(E_POINTER, g->get_Value(1, 2, nullptr));
    // Growing the counts beyond the storage never reaches outside it.
    EXPECT_EQ(S_OK, g->put_LineCount(1000));
    EXPECT_EQ(DISP_E_EXCEPTION, g->get_Value(1000, 12, &value));
    // A negative column count is refused.
    EXPECT_EQ(DISP_E_EXCEPTION, g->InitFromScannerData(data.Get(), -3));
    // A null string is accepted as empty data and leaves zero lines.
    EXPECT_EQ(S_OK, g->InitFromScannerData(nullptr, 12));
    LONG lines = -1;
    EXPECT_EQ(S_OK, g->get_LineCount(&lines));
    EXPECT_EQ(0, lines);

    ComPtr<ISupportErrorInfo> support = object.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    // Rich error information is offered for the grid's own interface only; for the form's
    // interface the answer is S_FALSE.
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(ITsScannerData::iid));
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(ITsScannerForm::iid));
}

TEST_F(ScannerObjectsTest, FormReturnsFieldsAndReportsWithItsLowerCaseSource)
{
    ComPtr<IDispatch> f = Create(u"Tsscannerlib.TsScannerForm");
    ASSERT_TRUE(f);
    CallResult none = Get(f.Get(), u"ProcessScannerData", {Text("@@"), Variant::FromLong(12)});
    // With no definition loaded, processing succeeds and returns empty text.
    EXPECT_EQ(S_OK, none.hr);
    EXPECT_EQ(0u, SysStringLen(none.value.bstrVal)) << "no definition, no text";
    ASSERT_EQ(S_OK, Get(f.Get(), u"InitFromFormDefinition", {Text("FRM=MC N N 1 0 1 1 5 5 L 1 5 ABCDE\n##A1")}).hr);
    // Five lines of 12 columns; line 1 has its mark in column 3 (C).
    std::string sheet;
    for (int line = 5; line >= 1; --line)
        sheet += std::string(1, static_cast<char>(line == 1 ? 64 + 4 : 64)) + "@";
    CallResult result = Get(f.Get(), u"ProcessScannerData", {Text(sheet.c_str()), Variant::FromLong(12)});
    ASSERT_EQ(S_OK, result.hr) << result.description;
    // Each field appears as key=value followed by "&".
    EXPECT_EQ(u"A1=C&", BStr(result.value.bstrVal).View());
    // The field lookup ignores case: "a1" finds A1.
    EXPECT_EQ(u"C", BStr(Get(f.Get(), u"GetField", {Text("a1")}).value.bstrVal).View());
    EXPECT_EQ(1, Get(f.Get(), u"LastCompletedAnswer").value.lVal);

    // AnalyzeScanFormData takes the definition, the sheet and the column count in one call. The
    // source is this class's identifier with its lower-case "lib", unlike the grid's.
    CallResult bad = Get(f.Get(), u"AnalyzeScanFormData", {Text("MC=1"), Text(sheet.c_str()), Variant::FromLong(12)});
    EXPECT_EQ(DISP_E_EXCEPTION, bad.hr);
    EXPECT_EQ("Tsscannerlib.TsScannerForm.1", bad.source);
    EXPECT_EQ("All form command must start with FRM=. Found: MC=1", bad.description);
}

TEST_F(ScannerObjectsTest, FixedFormAnswersAndRangeMessages)
{
    ComPtr<IDispatch> f = Create(u"TsScannerLib.TsScannerForm25S");
    ASSERT_TRUE(f);
    // Answers are numbered 1 to 25, so 26 is out of range.
    CallResult bad = Get(f.Get(), u"Answer", {Variant::FromLong(26)});
    EXPECT_EQ(DISP_E_EXCEPTION, bad.hr);
    EXPECT_EQ("TsScannerLib.TsScannerForm25S.1", bad.source);
    EXPECT_EQ("Index 26 is not in the list's range [1 to 25].", bad.description);
    // Setting answer 7 alone makes the last completed answer 7.
    EXPECT_EQ(S_OK, Call(f.Get(), u"Answer", DISPATCH_PROPERTYPUT, {Variant::FromLong(7), Text("B")}).hr);
    EXPECT_EQ(7, Get(f.Get(), u"LastCompletedAnswer").value.lVal);
    // Four characters are too short for the fixed layout, so the read fails.
    CallResult shortSheet = Get(f.Get(), u"InitFromScannerData", {Text("@@@@")});
    EXPECT_EQ(DISP_E_EXCEPTION, shortSheet.hr);
    EXPECT_NE(std::string::npos, shortSheet.description.find("index out of bounds")) << shortSheet.description;
}

TEST_F(ScannerObjectsTest, UnregisterRegisterAndUnload)
{
    CLSID clsid{};
    // The class id is resolved while the class is registered and kept for use after the module is
    // unregistered.
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"TsScannerLib.TsScannerData", &clsid));
    // Passing true unregisters the module, so creating the class then fails with
    // REGDB_E_CLASSNOTREG until it is registered again.
    ASSERT_EQ(S_OK, RegisterServerModule(TS_SCANNER_MODULE, true));
    ComPtr<IDispatch> object;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.OutVoid()));
    ASSERT_EQ(S_OK, RegisterServerModule(TS_SCANNER_MODULE, false));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.OutVoid()));

    auto loaded = [] {
        // RTLD_NOLOAD only tests whether the module is resident, without loading it; the handle it
        // returns adds a reference, which dlclose drops again.
        void* handle = dlopen(TS_SCANNER_MODULE, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    CoFreeUnusedLibraries();
    // The living object keeps the module loaded through a sweep.
    EXPECT_TRUE(loaded()) << "an object is alive";
    object.Reset();
    CoFreeUnusedLibrariesEx(0, 0); // without the delay a module goes at the second idle sweep
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(loaded());
    // After the unload, creating an object loads the module again.
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid, object.OutVoid()));
}

} // namespace
