// The real tshost binary: registration with `tshost regsvr`, then scripts
// that drive the registered module purely by late binding.
#include "HostProcessFixture.h"

#include "host/script/ScriptError.h"
#include "platform/values/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class HostEndToEnd : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_HOST_TEST_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
        // A successful registration prints nothing on either stream.
        EXPECT_EQ(r.out + r.err, "");
    }

    // Runs a script from a file of this test's own.
    ProcessResult Run(const std::string& script) { return Host({"run", Write("script.vbs", script)}); }
};

constexpr const char* kCreate = "Set s = CreateObject(\"TsHostTest.Sample.1\")\n";

TEST_F(HostEndToEnd, PropertiesMethodsAndObjects)
{
    // Echoing s prints its Name, because Name is the default member. Cell is found as cell and
    // CELL too, and a cell never set reads False. Add's results are 11, 3 and 6. The three ways of
    // calling Touch each count once, so Count is 3, and 3 * 2.5 = 7.5.
    ProcessResult r = Run(std::string(kCreate) +
                          "s.Name = \"first\"\n"
                          "WScript.Echo s.Name, s, TypeName(s)\n"   // the default member is Name
                          "s.Cell(2, 3) = True\n"
                          "s.cell(1, 1) = False\n"
                          "WScript.Echo s.Cell(2, 3), s.Cell(1, 1), s.CELL(3, 2)\n"
                          "WScript.Echo s.Add(1), s.Add(1, 2), s.Add(\"4\", 2.5)\n"
                          "Set c = s.CreateChild(\"kid\")\n"
                          "Set s.Child = c\n"
                          "WScript.Echo c.Name, s.Child.Name, s.Child Is c, s Is c, s.Child.CreateChild(\"x\").Name\n"
                          "s.Touch\n"
                          "Call s.Touch()\n"
                          "s.Touch()\n"
                          "WScript.Echo s.Count, s.Ratio, s.Count * s.Ratio\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "first first Object\n"
                     "True False False\n"
                     "11 3 6\n"
                     "kid kid True False x\n"
                     "3 2.5 7.5\n");
    EXPECT_EQ(r.err, "");
}

// A script procedure receives an object returned by a member as the object
// (not its default value); parentheses ask for the default value.
TEST_F(HostEndToEnd, ProceduresReceiveObjectsFromMemberCalls)
{
    // Show and NameOf get the child objects themselves; Kind((s)) gets the default value, a
    // String, while Kind(s) gets the Object.
    ProcessResult r = Run(std::string(kCreate) +
                          "s.Name = \"parent\"\n"
                          "Sub Show(o)\n  WScript.Echo TypeName(o), o.Name\nEnd Sub\n"
                          "Function NameOf(o)\n  NameOf = o.Name\nEnd Function\n"
                          "Show s.CreateChild(\"kid\")\n"
                          "WScript.Echo NameOf(s.CreateChild(\"other\")), NameOf(s)\n"
                          "Function Kind(v)\n  Kind = TypeName(v)\nEnd Function\n"
                          "WScript.Echo Kind((s)), Kind(s)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Object kid\nother parent\nString Object\n");
    EXPECT_EQ(r.err, "");
}

// What the object receives for each kind of script value ("<type tag>:<text>").
TEST_F(HostEndToEnd, ArgumentsArePassedAsAutomationValues)
{
    // The tags are standard VARIANT type codes: 2 VT_I2 for 1, 3 VT_I4 for 70000 and for the hex
    // literal, 5 VT_R8, 8 VT_BSTR, 11 VT_BOOL, 9 VT_DISPATCH, 0 VT_EMPTY and 1 VT_NULL. &H80020009
    // arrives as the signed Long -2147352567, and non-ASCII text survives the trip.
    ProcessResult r = Run(std::string(kCreate) +
                          "WScript.Echo s.Describe(1), s.Describe(70000), s.Describe(1.5), s.Describe(\"x\")\n"
                          "WScript.Echo s.Describe(True), s.Describe(s), s.Describe(Empty), s.Describe(Null)\n"
                          "WScript.Echo s.Describe(\"Grüße\"), s.Describe(&H80020009)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2:1 3:70000 5:1.5 8:x\n"
                     "11:True 9:object 0: 1:\n"
                     "8:Grüße 3:-2147352567\n");
}

// An instance of a script class handed to a component is an automation
// object: the component calls it back by name, in any case, and gets its
// result; the method's failure is the component's failure; private members
// are not there for it.
TEST_F(HostEndToEnd, ComponentsCallScriptClassesBackLateBound)
{
    // Twice(21) = 42 and TWICE(1.5) = 3, so Calls is 2 and Label gives "calls: 2". Fails(7) raises
    // 5007, seen with the component's ProgID as source. The private Hidden is reported as "No
    // member Hidden". Class_Terminate prints "gone after 2" at Set d = Nothing, before "end", so
    // the component kept no reference to d.
    ProcessResult r = Run(std::string(kCreate) +
                          "Class Doubler\n"
                          "  Public Calls\n"
                          "  Public Function Twice(n)\n    Calls = Calls + 1\n    Twice = n * 2\n  End Function\n"
                          "  Public Property Get Label(prefix)\n    Label = prefix & Calls\n  End Property\n"
                          "  Public Sub Fails(x)\n    Err.Raise 5000 + x, \"Doubler\", \"refused \" & x\n  End Sub\n"
                          "  Private Function Hidden(x)\n    Hidden = x\n  End Function\n"
                          "  Private Sub Class_Terminate()\n    WScript.Echo \"gone after\", Calls\n  End Sub\n"
                          "End Class\n"
                          "Set d = New Doubler\n"
                          "WScript.Echo s.CallBack(d, \"Twice\", 21), s.CallBack(d, \"TWICE\", 1.5), d.Calls\n"
                          "WScript.Echo s.CallBack(d, \"label\", \"calls: \")\n"
                          "On Error Resume Next\n"
                          "x = s.CallBack(d, \"Fails\", 7)\n"
                          "WScript.Echo Err.Number, Err.Source, Err.Description\n"
                          "Err.Clear\n"
                          "x = s.CallBack(d, \"Hidden\", 1)\n"
                          "WScript.Echo Err.Description\n"
                          "On Error GoTo 0\n"
                          "WScript.Echo s.Describe(d), TypeName(d)\n"
                          "Set d = Nothing\n"
                          "WScript.Echo \"end\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42 3 2\n"
                     "calls: 2\n"
                     "5007 TsHostTest.Sample.1 refused 7\n"
                     "No member Hidden\n"
                     "9:object Doubler\n"
                     "gone after 2\n"
                     "end\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(HostEndToEnd, FailuresOfMembersReachErr)
{
    // Fail reaches Err as 0x80020009 with the component's source and text. The bad Cell index sets
    // the same code, shown in decimal. The FailWith codes come back as given, except that
    // 0x800A000D shows as 13. An unknown member, a missing argument and a non-numeric argument
    // give the dispatch errors below. The failed Add leaves x at 5.
    ProcessResult r = Run(std::string(kCreate) +
                          "On Error Resume Next\n"
                          "s.Fail \"Boom\"\n"
                          "WScript.Echo Hex(Err.Number), Err.Source, Err.Description\n"
                          "s.Cell(0, 1) = True\n"
                          "WScript.Echo Err.Number, Err.Description\n"
                          "Err.Clear\n"
                          "s.FailWith &H80004001\n"
                          "WScript.Echo Hex(Err.Number), Err.Description\n"
                          "s.FailWith &H800A000D\n" // a control-facility code shows as its small number
                          "WScript.Echo Err.Number, Err.Description\n"
                          "x = s.Nope\n"
                          "WScript.Echo Hex(Err.Number), Err.Description\n"
                          "x = s.Add()\n"
                          "WScript.Echo Hex(Err.Number), Err.Description\n"
                          "x = s.Add(\"abc\")\n"
                          "WScript.Echo Hex(Err.Number), Err.Description\n"
                          "x = 5: x = s.Add(\"abc\"): WScript.Echo x\n");
    // Expected descriptions come from the system text for each code, so the test does not depend
    // on their wording.
    auto text = [](HRESULT code) { return WideToUtf8(script::SystemErrorText(code)); };
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "80020009 TsHostTest.Sample.1 Boom\n"
                     "-2147352567 Cell index out of bounds: row=0 col=1\n"
                     "80004001 " + text(E_NOTIMPL) + "\n"
                     "13 " + text(MakeHResult(0x800A000D)) + "\n"
                     "80020006 " + text(DISP_E_UNKNOWNNAME) + "\n"
                     "8002000E " + text(DISP_E_BADPARAMCOUNT) + "\n"
                     "80020005 " + text(DISP_E_TYPEMISMATCH) + "\n"
                     "5\n");
}

TEST_F(HostEndToEnd, UnhandledMemberFailurePrintsTheMembersReport)
{
    // An unhandled member failure ends the run with status 1 and prints the component's code,
    // source and description, with no line number. Nothing after it runs.
    ProcessResult r = Run(std::string(kCreate) + "WScript.Echo \"before\"\ns.Fail \"Line index out of bounds\"\n"
                                                 "WScript.Echo \"after\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, "error 0x80020009 (TsHostTest.Sample.1): Line index out of bounds\n");

    r = Run(std::string(kCreate) + "s.Frobnicate\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error 0x80020006 (tshost): " + WideToUtf8(script::SystemErrorText(DISP_E_UNKNOWNNAME)) +
                         " (line 2)\n");
}

TEST_F(HostEndToEnd, ScriptFromStandardInputWithArguments)
{
    ProcessResult r = Host({"run", "-", "one", "two words"},
                           std::string(kCreate) + "s.Name = WScript.Arguments(1)\r\n"
                                                  "WScript.Echo s.Name, WScript.Arguments.Count, "
                                                  "WScript.Arguments.Item(0), WScript.ScriptName\r\n"
                                                  "x = WScript.Arguments(2)\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "two words 2 one -\n");
    EXPECT_EQ(r.err, "error 0x800A0009 (tshost): Subscript out of range: 'WScript.Arguments' (line 4)\n");
}

TEST_F(HostEndToEnd, UnregisteringRemovesTheClassAndRegisteringRestoresIt)
{
    const std::string script = std::string(kCreate) + "WScript.Echo s.Add(1)\n";
    ASSERT_EQ(Host({"regsvr", "-u", TS_HOST_TEST_MODULE}).status, 0);
    ProcessResult gone = Run(script);
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.out, "");
    EXPECT_NE(gone.err.find("TsHostTest.Sample.1"), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("(line 1)"), std::string::npos) << gone.err;

    ASSERT_EQ(Host({"regsvr", TS_HOST_TEST_MODULE}).status, 0);
    ProcessResult back = Run(script);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "11\n");
}

TEST_F(HostEndToEnd, RegsvrReportsWhatWentWrong)
{
    fs::path text = dir_ / "notes.txt";
    std::ofstream(text) << "not a module\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message; // part of the error line
    };
    // Usage mistakes exit with 2 and operational failures with 1. TS_PLATFORM_LIBRARY loads but
    // has neither registration entry point.
    const Case cases[] = {
        {{"regsvr", (dir_ / "missing.so").string()}, 1, "not found"},
        {{"regsvr", text.string()}, 1, "failed to load"},
        {{"regsvr", dir_.string()}, 1, "is not a module file"},
        {{"regsvr", TS_PLATFORM_LIBRARY}, 1, "no entry point DllRegisterServer"},
        {{"regsvr", "-u", TS_PLATFORM_LIBRARY}, 1, "no entry point DllUnregisterServer"},
        {{"regsvr"}, 2, "usage"},
        {{"regsvr", "-x", TS_HOST_TEST_MODULE}, 2, "usage"},
        {{"regsvr", TS_HOST_TEST_MODULE, TS_HOST_TEST_MODULE}, 2, "usage"},
        {{"run"}, 2, "usage"},
        {{"run", (dir_ / "missing.vbs").string()}, 1, "error 0x80070002 (tshost): Cannot read script"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Host(c.args);
        // Labels each failure with its first two arguments so that a failed expectation shows
        // which case it was.
        std::string shown = c.args.empty() ? "" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    // A registry file that does not parse: the registration fails and the file stays as it was.
    fs::path broken = dir_ / "broken.reg";
    std::ofstream(broken) << "garbage [[[\n";
    ProcessOptions brokenRegistry;
    // TESSALY_REGISTRY points tshost at a registry file that does not parse.
    brokenRegistry.environment = {{"TESSALY_REGISTRY", broken.string()}};
    ProcessResult r = RunProcess({TSHOST_PATH, "regsvr", TS_HOST_TEST_MODULE}, brokenRegistry);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("DllRegisterServer in \""), std::string::npos) << r.err;
    // The module's DllRegisterServer fails with 0x80040150, and tshost adds why the registry file
    // cannot be used.
    EXPECT_NE(r.err.find("failed with error 0x80040150"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the registry file \"" + broken.string() + "\" cannot be used: line 1"), std::string::npos)
        << r.err;
    std::ifstream kept(broken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "garbage [[[\n");

    // None of the failures touched the registration that was there.
    ProcessResult still = Run(std::string(kCreate) + "WScript.Echo s.Add(2)\n");
    // Run uses the registry where SetUp registered the module; Add(2) = 12 shows that registration
    // is still there.
    EXPECT_EQ(still.out, "12\n") << still.err;
}

// The sample scripts keep working: each runs to its end and prints what its
// comments promise.
TEST_F(HostEndToEnd, ExampleScriptsRun)
{
    // The examples use the mark grid component, so the scanner module is registered too.
    ASSERT_EQ(Register(TS_SCANNER_MODULE).status, 0);
    struct Case {
        const char* name;
        std::string out;
    };
    const Case cases[] = {
        {"language.vbs", "Quiz 21 5.25 5 1 1024\n"
                         "True False  Null\n"
                         "255 1500 say \"cheese\"\n"
                         "Line one\r\nLine two 2\n"
                         "80020009 AB a+b+c QUIZ 21\n"
                         "Error 11 Division by zero\n"
                         "Still 21\n"
                         "Grade B\nPassed\nGood\n"
                         "Row 1: 10 20 \nRow 2: 10 20 30 40 \nRow 3: 10 20 30 40 50 \n"
                         "First power of 3 from 100: 243\nThen 5\n"
                         "Answers: 5 Grid: 2 x 3 corner\n"
                         "Ada;Ben;Cleo;\n"
                         "a + b + c 1-2-3\n"
                         "Points 83 bonus still 5 letter A\nPoints 93 letter A\n"
                         "Ratios: 0.25 Null\n"
                         "Written with With\n"
                         "After Erase: 2 True 9 True\n"
                         "Due 1/31/2026 9:30:00 AM then 2/28/2026 9:30:00 AM days between: 14\n"
                         "Saturday, January 31, 2026 True 1,234.50 25%\n"
                         "Eval: 50 True\n"
                         "Tally first+second 19 Tally\n"
                         "With: second 11\n"
                         "Tally first+second closed at 19\n"
                         "[Quiz results]   quiz results   8 4\n"
                         "2 3.14 -3 -2 7 43\n"
                         "Variant() 8204 True 0\n"
                         "Run at Date after True\n"
                         "Tally first closed at 9\n"
                         "Tally second closed at 11\n"},
        {"markgrid.vbs", "Lines: 2  Columns: 12\n"
                         "(1,2): True  (2,7): True  (1,1): False\n"
                         "Error 0x80020009 from TsScannerLib.TsScannerData.1: Line index out of bounds: max=2 index=0\n"
                         "After Flip (2,2): True  (1,7): True\n"
                         "(1,1) now: True\n"},
        {"sheet_picture.vbs", "Sheet of 6 lines and 12 columns:\n"
                              "#...........\n.##.........\n...###......\n......####..\n..........##\n#..........#\n"
                              "#..........#\n..........##\n......####..\n...###......\n.##.........\n#...........\n"},
    };
    // Each example runs from the source tree, and its whole stdout must match exactly with nothing
    // on stderr.
    for (const Case& c : cases) {
        ProcessResult r = Host({"run", std::string(TS_SOURCE_DIR) + "/examples/scripts/" + c.name});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// The script that takes arguments: its exit status is what it passes to WScript.Quit.
TEST_F(HostEndToEnd, ExampleWithArgumentsReturnsItsExitCode)
{
    std::string script = std::string(TS_SOURCE_DIR) + "/examples/scripts/arguments.vbs";
    // Scores 72, 45 and 90 average 69, and one is below 50. Exit status 1 is the script's own Quit
    // code. With no arguments it prints its usage and exits with 2.
    ProcessResult r = Host({"run", script, "72", "45", "90", "--pass", "50"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "3 scores, average 69, 1 below 50\n");
    ProcessResult none = Host({"run", script});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "usage: arguments.vbs SCORE... [--pass MARK]\n");
}

// The mark grid component, found through the registry and driven by late binding.
TEST_F(HostEndToEnd, MarkGridThroughTheRegistry)
{
    ASSERT_EQ(Register(TS_SCANNER_MODULE).status, 0);
    // "@AB@" with 12 columns gives 2 lines. Value(0, 0) fails with 0x80020009, the component's
    // ProgID and its bounds message. After Flip, (1,2) reads at (2,2) and (2,7) at (1,7), so the
    // two lines swapped places.
    ProcessResult r = Run("Set g = CreateObject(\"TsScannerLib.TsScannerData\")\n"
                          "g.InitFromScannerData \"@AB@\", 12\n"
                          "WScript.Echo g.LineCount, g.ColCount, g.Value(1, 2), g.Value(2, 7), g.Value(1, 1)\n"
                          "On Error Resume Next\n"
                          "x = g.Value(0, 0)\n"
                          "WScript.Echo Hex(Err.Number)\n"
                          "WScript.Echo Err.Source\n"
                          "WScript.Echo Err.Description\n"
                          "On Error GoTo 0\n"
                          "g.Flip\n"
                          "WScript.Echo g.Value(2, 2), g.Value(1, 7), g.Value(1, 2), g.Value(2, 7)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 12 True True False\n"
                     "80020009\n"
                     "TsScannerLib.TsScannerData.1\n"
                     "Line index out of bounds: max=2 index=0\n"
                     "True True False False\n");
}

// With over component objects: members read and written through `.`, a
// nested block over an object a member returns, the outer object again after it.
TEST_F(HostEndToEnd, WithBlocksOverComponentObjects)
{
    ASSERT_EQ(Register(TS_SCANNER_MODULE).status, 0);
    // Inside With s, Name, Cell and Add work through ".". The nested With over CreateChild sees
    // the child's Name. After it, "." means s again: Touch once makes Count 1. With also works
    // over a fresh CreateObject.
    ProcessResult r = Run(std::string(kCreate) +
                          "With s\n"
                          "    .Name = \"outer\"\n"
                          "    .Cell(1, 2) = True\n"
                          "    WScript.Echo .Name, .Add(1, 2), .Cell(1, 2)\n"
                          "    With .CreateChild(\"inner\")\n"
                          "        WScript.Echo .Name\n"
                          "    End With\n"
                          "    .Touch\n"
                          "    WScript.Echo .Name, .Count\n"
                          "End With\n"
                          "With CreateObject(\"TsScannerLib.TsScannerData\")\n"
                          "    .InitFromScannerData \"@AB@\", 12\n"
                          "    WScript.Echo .LineCount, .ColCount, .Value(1, 2)\n"
                          "End With\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "outer 3 True\ninner\nouter 1\n2 12 True\n");
}

// For Each over an object walks what its enumeration member hands out; an
// object without one is no collection.
TEST_F(HostEndToEnd, ForEachOverAnObjectsEnumerator)
{
    ASSERT_EQ(Register(TS_SCANNER_MODULE).status, 0);
    ProcessResult r = Run(std::string(kCreate) +
                          "s.Name = \"abc\"\n"
                          "For Each letter In s\n"
                          "    WScript.Echo letter, TypeName(letter)\n"
                          "    If letter = \"b\" Then Exit For\n"
                          "Next\n"
                          "s.Name = \"\"\n"
                          "For Each letter In s\n"
                          "    WScript.Echo \"none expected\"\n"
                          "Next\n"
                          "Set g = CreateObject(\"TsScannerLib.TsScannerData\")\n"
                          "For Each x In g\nNext\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a String\nb String\n");
    EXPECT_EQ(r.err, "error 0x800A01C3 (tshost): Object not a collection: 'g' (line 12)\n");
}

} // namespace
