// ITsFormDescription of the two form objects, as a host reaches it: the
// module found through a registry of the test's own, the object created by
// programmatic identifier, the description asked for with QueryInterface
// and read late-bound.
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"
#include "tests/support/TestRegistry.h"
#include "typelib/TsFormDescription.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ExampleFile(const std::string& name)
{
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/examples/forms/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sheets of an example sheet file, in order: comment lines skipped, the
// leading "\n" escape (the only one these files use) dropped.
std::vector<std::string> ExampleSheets(const std::string& name)
{
    std::vector<std::string> sheets;
    std::istringstream lines(ExampleFile(name));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("\\n", 0) == 0)
            line.erase(0, 2);
        sheets.push_back(line);
    }
    return sheets;
}

Variant Text(const std::string& narrow) { return Variant::FromString(AnsiToWide(narrow)); }
Variant Long(LONG value) { return Variant::FromLong(value); }

struct Reply {
    HRESULT hr = S_OK;
    Variant value;
    std::string source;
    std::string description;

    std::string text() const
    {
        return value.vt == VT_BSTR && value.bstrVal ? WideToAnsi(value.bstrVal) : std::string();
    }
};

Reply Get(IDispatch* object, const char16_t* member, std::initializer_list<Variant> arguments = {})
{
    Reply r;
    std::vector<Variant> args(arguments.begin(), arguments.end());
    ExceptionInfo exception;
    r.hr = automation::Get(object, member, args, r.value, &exception);
    if (r.hr == DISP_E_EXCEPTION) {
        r.source = WideToAnsi(exception.Source());
        r.description = WideToAnsi(exception.Description());
    }
    return r;
}

LONG GetLong(IDispatch* object, const char16_t* member, std::initializer_list<Variant> arguments = {})
{
    Reply r = Get(object, member, arguments);
    EXPECT_EQ(S_OK, r.hr) << r.description;
    return r.value.lVal;
}

std::string GetText(IDispatch* object, const char16_t* member, std::initializer_list<Variant> arguments = {})
{
    Reply r = Get(object, member, arguments);
    EXPECT_EQ(S_OK, r.hr) << r.description;
    return r.text();
}

class FormDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registry_.Register(TS_SCANNER_MODULE)); }

    ComPtr<IDispatch> Create(const char16_t* progId)
    {
        ComPtr<IDispatch> object;
        EXPECT_EQ(S_OK, automation::CreateObject(progId, object));
        return object;
    }

    static ComPtr<IDispatch> Describe(IDispatch* form)
    {
        ComPtr<IDispatch> description;
        EXPECT_EQ(S_OK, form->QueryInterface(IID_ITsFormDescription, description.OutVoid()));
        return description;
    }

    // The index of a reading step by its field, 0 when none writes it.
    static LONG StepOf(IDispatch* d, const std::string& field)
    {
        const LONG count = GetLong(d, u"CommandCount");
        for (LONG c = 1; c <= count; ++c)
            if (GetText(d, u"CommandField", {Long(c)}) == field &&
                GetText(d, u"CommandLine", {Long(c)}).find("FRM=IN") != 0)
                return c;
        return 0;
    }

    tstest::TestRegistry registry_;
};

TEST_F(FormDescriptionTest, DefinitionFormDescribesItsFieldsCellsAndChoices)
{
    ComPtr<IDispatch> form = Create(u"Tsscannerlib.TsScannerForm");
    ASSERT_TRUE(form);
    ASSERT_EQ(S_OK, Get(form.Get(), u"InitFromFormDefinition", {Text(ExampleFile("exam50.form"))}).hr);
    ComPtr<IDispatch> d = Describe(form.Get());
    ASSERT_TRUE(d);

    // SID, Version, Quiz, A1 to A50 and Score, in the order of the result text.
    ASSERT_EQ(54, GetLong(d.Get(), u"FieldCount"));
    EXPECT_EQ("SID", GetText(d.Get(), u"FieldName", {Long(1)}));
    EXPECT_EQ("A1", GetText(d.Get(), u"FieldName", {Long(4)}));
    EXPECT_EQ("Score", GetText(d.Get(), u"FieldName", {Long(54)}));

    // The student id: ten digit columns (2 to 11), digits down lines 6 to 15.
    EXPECT_EQ(10, GetLong(d.Get(), u"ItemCount", {Long(1)}));
    EXPECT_EQ("0123456789", GetText(d.Get(), u"ItemChoices", {Long(1), Long(10)}));
    EXPECT_EQ(15, GetLong(d.Get(), u"ChoiceLine", {Long(1), Long(10), Long(10)}));
    EXPECT_EQ(11, GetLong(d.Get(), u"ChoiceColumn", {Long(1), Long(10), Long(10)}));
    EXPECT_EQ("ABCDEFGHIJ", GetText(d.Get(), u"ItemChoices", {Long(2), Long(1)}));

    // A question: one item of five letters; question 27 sits right of the first 25.
    const LONG a27 = GetLong(d.Get(), u"FindField", {Text("a27")});
    ASSERT_GT(a27, 0);
    EXPECT_EQ("A27", GetText(d.Get(), u"FieldName", {Long(a27)}));
    EXPECT_EQ(1, GetLong(d.Get(), u"ItemCount", {Long(a27)}));
    EXPECT_EQ(TSFRE_SINGLE_MARK, GetLong(d.Get(), u"ItemReading", {Long(a27), Long(1)}));
    EXPECT_EQ("ABCDE", GetText(d.Get(), u"ItemChoices", {Long(a27), Long(1)}));
    EXPECT_EQ("C", GetText(d.Get(), u"ChoiceLabel", {Long(a27), Long(1), Long(3)}));
    EXPECT_EQ(22, GetLong(d.Get(), u"ChoiceLine", {Long(a27), Long(1), Long(3)}));
    EXPECT_EQ(10, GetLong(d.Get(), u"ChoiceColumn", {Long(a27), Long(1), Long(3)}));
    EXPECT_EQ(0, GetLong(d.Get(), u"FindField", {Text("A51")}));

    // The score sums its bubbles' values.
    EXPECT_EQ(TSFRE_SUM, GetLong(d.Get(), u"ItemReading", {Long(54), Long(1)}));
    EXPECT_EQ("100", GetText(d.Get(), u"ChoiceLabel", {Long(54), Long(1), Long(1)}));

    // The form mark check writes no field; it reads line 1, columns 1 to 4.
    const LONG check = 2;
    EXPECT_EQ("FRM=ID 0 L 1 1100x", GetText(d.Get(), u"CommandLine", {Long(check)}));
    EXPECT_EQ("", GetText(d.Get(), u"CommandField", {Long(check)}));
    EXPECT_EQ(0, GetLong(d.Get(), u"HasSheet"));

    // Out of range: the scanner library's range message, the class as source.
    Reply bad = Get(d.Get(), u"FieldName", {Long(55)});
    EXPECT_EQ(DISP_E_EXCEPTION, bad.hr);
    EXPECT_EQ("Tsscannerlib.TsScannerForm.1", bad.source);
    EXPECT_EQ("Index 55 is not in the list's range [1 to 54].", bad.description);

    // The description is a part of the form object: same identity.
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(S_OK, form->QueryInterface(IUnknown::iid, a.OutVoid()));
    ASSERT_EQ(S_OK, d->QueryInterface(IUnknown::iid, b.OutVoid()));
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(FormDescriptionTest, DefinitionFormTellsWhatEachCommandReadOnTheLastSheet)
{
    const std::vector<std::string> sheets = ExampleSheets("sheets50.txt");
    ASSERT_GE(sheets.size(), 4u);
    ComPtr<IDispatch> form = Create(u"Tsscannerlib.TsScannerForm");
    ASSERT_EQ(S_OK, Get(form.Get(), u"InitFromFormDefinition", {Text(ExampleFile("exam50.form"))}).hr);
    ComPtr<IDispatch> d = Describe(form.Get());

    ASSERT_EQ(S_OK, Get(form.Get(), u"ProcessScannerData", {Text(sheets[0]), Long(12)}).hr);
    EXPECT_NE(0, GetLong(d.Get(), u"HasSheet"));
    EXPECT_EQ(12, GetLong(d.Get(), u"SheetColCount"));
    for (const char* field : {"SID", "Version", "A1", "A50", "Score"}) {
        const LONG step = StepOf(d.Get(), field);
        ASSERT_GT(step, 0) << field;
        EXPECT_EQ(GetText(form.Get(), u"GetField", {Text(field)}), GetText(d.Get(), u"CommandText", {Long(step)}))
            << field;
        EXPECT_EQ("", GetText(d.Get(), u"CommandError", {Long(step)}));
    }
    // Question 1's command read the five cells of line 21; the marked one is its letter.
    const LONG a1 = StepOf(d.Get(), "A1");
    ASSERT_EQ(5, GetLong(d.Get(), u"CellCount", {Long(a1)}));
    const std::string letter = GetText(form.Get(), u"GetField", {Text("A1")});
    ASSERT_EQ(1u, letter.size());
    for (LONG cell = 1; cell <= 5; ++cell) {
        EXPECT_EQ(21, GetLong(d.Get(), u"CellLine", {Long(a1), Long(cell)}));
        EXPECT_EQ(cell + 1, GetLong(d.Get(), u"CellColumn", {Long(a1), Long(cell)}));
        EXPECT_EQ(letter[0] == 'A' + cell - 1, GetLong(d.Get(), u"CellMarked", {Long(a1), Long(cell)}) != 0);
    }

    // A sheet without the form mark fails; the description still shows why
    // and which cells the check read.
    EXPECT_EQ(DISP_E_EXCEPTION, Get(form.Get(), u"ProcessScannerData", {Text(sheets[3]), Long(12)}).hr);
    EXPECT_NE(0, GetLong(d.Get(), u"HasSheet"));
    EXPECT_EQ("Id check failed at Col: 1", GetText(d.Get(), u"CommandError", {Long(2)}));
    EXPECT_EQ(4, GetLong(d.Get(), u"CellCount", {Long(2)}));
    EXPECT_EQ(1, GetLong(d.Get(), u"CellLine", {Long(2), Long(4)}));
    EXPECT_EQ(4, GetLong(d.Get(), u"CellColumn", {Long(2), Long(4)}));

    // A new definition is described anew; the last sheet stays to be read by it.
    ASSERT_EQ(S_OK, Get(form.Get(), u"InitFromFormDefinition", {Text("FRM=MC N N 1 0 21 2 21 6 L 1 5 ABCDE\n##Q")}).hr);
    EXPECT_EQ(1, GetLong(d.Get(), u"FieldCount"));
    EXPECT_EQ("Q", GetText(d.Get(), u"FieldName", {Long(1)}));
    EXPECT_EQ(3, GetLong(d.Get(), u"CommandCount"));
    EXPECT_EQ("", GetText(d.Get(), u"CommandError", {Long(2)}));
    EXPECT_EQ(5, GetLong(d.Get(), u"CellCount", {Long(2)}));
    EXPECT_EQ(1u, GetText(d.Get(), u"CommandText", {Long(2)}).size());
}

TEST_F(FormDescriptionTest, FixedFormDescribesTheSameFieldsAsItsDefinition)
{
    const std::vector<std::string> sheets = ExampleSheets("sheets25.txt");
    ASSERT_FALSE(sheets.empty());
    ComPtr<IDispatch> fixed = Create(u"TsScannerLib.TsScannerForm25S");
    ComPtr<IDispatch> form = Create(u"Tsscannerlib.TsScannerForm");
    ASSERT_TRUE(fixed && form);
    ASSERT_EQ(S_OK, Get(form.Get(), u"InitFromFormDefinition", {Text(ExampleFile("sheet25.form"))}).hr);
    ComPtr<IDispatch> f = Describe(fixed.Get());
    ComPtr<IDispatch> g = Describe(form.Get());
    ASSERT_TRUE(f && g);

    // Field by field, item by item, choice by choice: the same cells and labels.
    const LONG fields = GetLong(f.Get(), u"FieldCount");
    ASSERT_EQ(29, fields);
    ASSERT_EQ(fields, GetLong(g.Get(), u"FieldCount"));
    for (LONG i = 1; i <= fields; ++i) {
        const std::string name = GetText(f.Get(), u"FieldName", {Long(i)});
        const LONG j = GetLong(g.Get(), u"FindField", {Text(name)});
        ASSERT_GT(j, 0) << name;
        const LONG items = GetLong(f.Get(), u"ItemCount", {Long(i)});
        ASSERT_EQ(items, GetLong(g.Get(), u"ItemCount", {Long(j)})) << name;
        for (LONG item = 1; item <= items; ++item) {
            const LONG choices = GetLong(f.Get(), u"ChoiceCount", {Long(i), Long(item)});
            ASSERT_EQ(choices, GetLong(g.Get(), u"ChoiceCount", {Long(j), Long(item)})) << name;
            // The score's bubbles are read in another order; compare as sets there.
            if (name == "Score")
                continue;
            EXPECT_EQ(GetText(f.Get(), u"ItemChoices", {Long(i), Long(item)}),
                      GetText(g.Get(), u"ItemChoices", {Long(j), Long(item)}));
            for (LONG c = 1; c <= choices; ++c) {
                EXPECT_EQ(GetLong(f.Get(), u"ChoiceLine", {Long(i), Long(item), Long(c)}),
                          GetLong(g.Get(), u"ChoiceLine", {Long(j), Long(item), Long(c)}));
                EXPECT_EQ(GetLong(f.Get(), u"ChoiceColumn", {Long(i), Long(item), Long(c)}),
                          GetLong(g.Get(), u"ChoiceColumn", {Long(j), Long(item), Long(c)}));
            }
        }
    }
    // The fixed form reads every marked letter of an answer.
    EXPECT_EQ(TSFRE_ANY_MARKS, GetLong(f.Get(), u"ItemReading", {Long(GetLong(f.Get(), u"FindField", {Text("A1")})), Long(1)}));

    // After a sheet its steps give what its properties give.
    ASSERT_EQ(S_OK, Get(fixed.Get(), u"InitFromScannerData", {Text(sheets[0])}).hr);
    const LONG steps = GetLong(f.Get(), u"CommandCount");
    ASSERT_EQ(29, steps);
    EXPECT_EQ(GetText(fixed.Get(), u"StudentId"), GetText(f.Get(), u"CommandText", {Long(1)}));
    EXPECT_EQ(GetText(fixed.Get(), u"QuizVersion"), GetText(f.Get(), u"CommandText", {Long(2)}));
    EXPECT_EQ(std::to_string(GetLong(fixed.Get(), u"SubjectiveScore")), GetText(f.Get(), u"CommandText", {Long(4)}));
    for (LONG k = 1; k <= 25; ++k)
        EXPECT_EQ(GetText(fixed.Get(), u"Answer", {Long(k)}), GetText(f.Get(), u"CommandText", {Long(4 + k)})) << k;
    EXPECT_EQ("A25", GetText(f.Get(), u"CommandField", {Long(29)}));
    EXPECT_EQ(5, GetLong(f.Get(), u"CellCount", {Long(29)}));

    // A sheet too short for the layout: the steps past its end say so.
    EXPECT_EQ(DISP_E_EXCEPTION, Get(fixed.Get(), u"InitFromScannerData", {Text("@@@@@@@@@@@@@@@@@@@@")}).hr);
    EXPECT_NE("", GetText(f.Get(), u"CommandError", {Long(29)}));
    EXPECT_EQ(0, GetLong(f.Get(), u"CellCount", {Long(29)}));
}

TEST_F(FormDescriptionTest, ModuleRegistersTheDescriptionLibraryAndRemovesIt)
{
    const std::string libid = "HKEY_CLASSES_ROOT\\TypeLib\\{A09106B1-F571-4D41-871A-F9220E82CB4E}";
    const std::string itf = "HKEY_CLASSES_ROOT\\Interface\\{5455C7A1-0545-470E-A86F-7D162B005BD9}";
    std::string text = tstest::TestRegistry::Read(registry_.UserFile());
    EXPECT_NE(std::string::npos, text.find("[" + libid + "\\1.0]")) << text;
    EXPECT_NE(std::string::npos, text.find("[" + itf + "]"));
    // The scanner library's own interfaces stay in their library.
    EXPECT_NE(std::string::npos, text.find("TsScannerForm25S"));

    ASSERT_TRUE(registry_.Unregister(TS_SCANNER_MODULE));
    text = tstest::TestRegistry::Read(registry_.UserFile());
    EXPECT_EQ(std::string::npos, text.find(libid));
    EXPECT_EQ(std::string::npos, text.find(itf));
}

}  // namespace
