// Small scripts against their exact output: every statement and built-in of
// the language, their errors with line numbers, and the scoping rules.
#include "ScriptTestSupport.h"

#include "host/script/Interpreter.h"
#include "host/script/Parser.h"
#include "host/script/Values.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

// One script with its expected standard output, standard error and exit status. err defaults to
// empty and status to 0, so a case that must succeed gives only what, script and out.
struct ScriptCase {
    const char* what;
    const char* script;
    const char* out;
    const char* err = "";
    int status = 0;
};

// Each case is a separate run through RunScriptText, and all three results are compared, with what
// naming the case in any failure.
void ExpectScripts(std::initializer_list<ScriptCase> cases)
{
    for (const ScriptCase& c : cases) {
        ScriptRun run = RunScriptText(c.script);
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
    }
}

TEST(ScriptLanguage, Branches)
{
    // In the one-line If, every ':'-joined statement after Then belongs to Then and every one
    // after Else belongs to Else, so a and b are both skipped, while the next line runs
    // regardless. Select Case takes only the first match: Pick 2 stops at Case 1, 2 and never
    // reaches the later Case 2. Null matches no case and falls to Case Else.
    ExpectScripts({
        {"block If with ElseIf and Else",
         "For Each x In Array(1, 2, 3)\n"
         "  If x = 1 Then\n    WScript.Echo \"one\"\n"
         "  ElseIf x = 2 Then\n    WScript.Echo \"two\"\n"
         "  Else\n    WScript.Echo \"many\"\n  End If\nNext",
         "one\ntwo\nmany\n"},
        {"one-line If: ':' joins statements to the branch",
         "If 1 > 2 Then WScript.Echo \"a\": WScript.Echo \"b\" Else WScript.Echo \"c\": WScript.Echo \"d\"\n"
         "If True Then WScript.Echo \"e\"\nWScript.Echo \"f\"",
         "c\nd\ne\nf\n"},
        {"Null and Empty conditions are False", "If Null Then WScript.Echo 1 Else WScript.Echo 2\n"
                                                "If Empty Then WScript.Echo 3 Else WScript.Echo 4",
         "2\n4\n"},
        {"Select Case: values, lists, Case Else, first match only",
         "Sub Pick(v)\n  Select Case v\n    Case 1, 2: WScript.Echo \"small\"\n"
         "    Case \"x\"\n      WScript.Echo \"text\"\n    Case 2: WScript.Echo \"never\"\n"
         "    Case Else\n      WScript.Echo \"other\"\n  End Select\nEnd Sub\n"
         "Pick 2: Pick \"x\": Pick 9: Pick Null",
         "small\ntext\nother\nother\n"},
    });
}

TEST(ScriptLanguage, Loops)
{
    // Step 4 gives 1, 5 and 9, and the loop ends when the counter becomes 13, which it keeps
    // afterwards. For i = 1 To 0 never runs its body but still sets i to 1, so the echo after it
    // prints 1, not the 0 left by the countdown. The Do cases take i through 3, 0, 2 and 5, and
    // Exit Do inside While reaches the enclosing Do.
    ExpectScripts({
        {"For with Step, counter after the loop",
         "For i = 1 To 10 Step 4: s = s & i & \" \": Next: WScript.Echo s & \"/ \" & i", "1 5 9 / 13\n"},
        {"For counting down, and a loop that never runs",
         "For i = 3 To 1 Step -1: WScript.Echo i: Next\nFor i = 1 To 0: WScript.Echo \"no\": Next\nWScript.Echo i",
         "3\n2\n1\n1\n"},
        {"For with a Double step", "For x = 0 To 1 Step 0.25: s = s & x & \";\": Next: WScript.Echo s",
         "0;0.25;0.5;0.75;1;\n"},
        {"For Each over an array, Next with its name", "For Each v In Array(\"a\", 2)\nWScript.Echo v\nNext v",
         "a\n2\n"},
        {"Do While / Loop Until / Do Until / Loop While",
         "i = 0: Do While i < 3: i = i + 1: Loop: WScript.Echo i\n"
         "Do: i = i - 1: Loop Until i <= 0: WScript.Echo i\n"
         "Do Until i = 2: i = i + 1: Loop: WScript.Echo i\n"
         "Do: i = i + 1: Loop While i < 5: WScript.Echo i",
         "3\n0\n2\n5\n"},
        {"While ... Wend", "While n < 3\n  n = n + 1\nWend\nWScript.Echo n", "3\n"},
        {"Exit For leaves only the inner loop",
         "For i = 1 To 2\n  For j = 1 To 3\n    If j = 2 Then Exit For\n    WScript.Echo i & \",\" & j\n  Next\n"
         "  WScript.Echo \"after \" & i\nNext",
         "1,1\nafter 1\n2,1\nafter 2\n"},
        {"Exit Do inside a For leaves the Do; inside While it leaves the enclosing Do",
         "Do\n  For i = 1 To 5\n    If i = 2 Then Exit Do\n  Next\nLoop\nWScript.Echo i\n"
         "Do\n  While True\n    Exit Do\n  Wend\nLoop\nWScript.Echo \"out\"",
         "2\nout\n"},
        {"Exit For in For Each; a one-line If ends before the loop's Next",
         "For Each v In Array(1, 2, 3): If v = 2 Then Exit For: Next: WScript.Echo v\n"
         "Do: n = n + 1: If n = 3 Then Exit Do: Loop: WScript.Echo n",
         "2\n3\n"},
    });
}

TEST(ScriptLanguage, ProceduresAndScoping)
{
    ExpectScripts({
        {"ByRef is the default; ByVal copies; parentheses pass a value",
         "Sub Bump(n)\n  n = n + 1\nEnd Sub\nSub Keep(ByVal n)\n  n = n + 1\nEnd Sub\n"
         "x = 1: Bump x: WScript.Echo x\nKeep x: WScript.Echo x\nBump (x): WScript.Echo x\n"
         "Call Bump(x): WScript.Echo x\nBump x + 0: WScript.Echo x",
         "2\n2\n2\n3\n3\n"},
        {"ByRef through two procedures, and an array element passed as a value",
         "Sub Inner(ByRef v)\n  v = v & \"!\"\nEnd Sub\nSub Outer(w)\n  Inner w\nEnd Sub\n"
         "s = \"hi\": Outer s: WScript.Echo s\nDim a(0): a(0) = 1: Outer a(0): WScript.Echo a(0)",
         "hi!\n1\n"},
        {"a Function's value, recursion and Exit Function",
         "Function Fact(n)\n  Fact = 1\n  If n <= 1 Then Exit Function\n  Fact = n * Fact(n - 1)\nEnd Function\n"
         "WScript.Echo Fact(1), Fact(10), TypeName(Fact(10))",
         "1 3628800 Long\n"},
        {"a Function without an assignment gives Empty; called as a statement its value is dropped",
         "Function Nothing2()\nEnd Function\nWScript.Echo IsEmpty(Nothing2())\nNothing2\nCall Nothing2()",
         "True\n"},
        {"Exit Sub",
         "Sub S(x)\n  If x Then Exit Sub\n  WScript.Echo \"ran\"\nEnd Sub\nS True\nS False", "ran\n"},
        {"locals hide globals; undeclared names inside a procedure are local",
         "x = \"global\"\nSub T()\n  Dim x\n  x = \"local\"\n  y = \"made here\"\n  WScript.Echo x\nEnd Sub\n"
         "T\nWScript.Echo x, IsEmpty(y)",
         "local\nglobal True\n"},
        {"procedures see and change globals, and are callable before their declaration",
         "count = 1\nAddOne\nWScript.Echo count\nSub AddOne()\n  count = count + 1\nEnd Sub", "2\n"},
        {"Public and Private procedures; a Function called without parentheses",
         "Private Function Two\n  Two = 2\nEnd Function\nPublic Sub Show(v)\nWScript.Echo v\nEnd Sub\nShow Two + 1",
         "3\n"},
        {"On Error Resume Next inside a Function is that Function's own",
         "Function Safe(d)\n  On Error Resume Next\n  Safe = 10 / d\n  If Err.Number <> 0 Then Safe = -Err.Number\n"
         "End Function\nWScript.Echo Safe(2), Safe(0)\nx = 1 / 0\nWScript.Echo \"not reached\"",
         "5 -11\n", "error 0x800A000B (tshost): Division by zero (line 7)\n", 1},
        {"an error in a procedure skips the caller's statement under the caller's Resume Next",
         "Sub Fails()\n  WScript.Echo \"before\"\n  x = 1 / 0\n  WScript.Echo \"not reached\"\nEnd Sub\n"
         "On Error Resume Next\nFails\nWScript.Echo \"next\", Err.Number",
         "before\nnext 11\n"},
        {"the line of an unhandled error is the line inside the procedure",
         "Sub Deep()\n  x = 1\n  x = x / 0\nEnd Sub\nDeep", "",
         "error 0x800A000B (tshost): Division by zero (line 3)\n", 1},
        {"Option Explicit: Dim inside a procedure declares; parameters are declared",
         "Option Explicit\nDim total\nSub Add(v)\n  Dim tmp\n  tmp = v * 2\n  total = total + tmp\nEnd Sub\n"
         "Add 1: Add 2: WScript.Echo total\nSub Bad()\n  undeclared = 1\nEnd Sub\nBad",
         "6\n", "error 0x800A01F4 (tshost): Variable is undefined: 'undeclared' (line 10)\n", 1},
    });
}

TEST(ScriptLanguage, ArraysDeclarationsAndConstants)
{
    // Dim m(1, 2) gives upper bounds 1 and 2. ReDim without Preserve empties the array, and plain
    // assignment copies it, so f(0) = 9 leaves e(0) at 1. Preserve may change only the last
    // dimension. ByVal arr works on a copy, so a(0) keeps the value SetFirst gave it.
    ExpectScripts({
        {"fixed arrays of one and two dimensions",
         "Dim a(2), m(1, 2)\na(2) = \"z\": m(1, 2) = 12: m(0, 0) = 1\n"
         "WScript.Echo UBound(a), a(2), IsEmpty(a(0)), UBound(m, 1), UBound(m, 2), m(1, 2) + m(0, 0)",
         "2 z True 1 2 13\n"},
        {"ReDim, ReDim Preserve, and arrays copied on assignment",
         "Dim d()\nReDim d(1): d(0) = \"keep\": d(1) = \"me\"\nReDim Preserve d(3)\n"
         "WScript.Echo UBound(d), d(0), d(1), IsEmpty(d(3))\nReDim d(0): WScript.Echo IsEmpty(d(0))\n"
         "e = Array(1, 2): f = e: f(0) = 9: WScript.Echo e(0), f(0)",
         "3 keep me True\nTrue\n1 9\n"},
        {"ReDim Preserve keeps the first dimensions and changes the last",
         "ReDim g(1, 1): g(1, 1) = \"x\": ReDim Preserve g(1, 3): WScript.Echo g(1, 1), UBound(g, 2)", "x 3\n"},
        {"arrays passed ByVal are copies, ByRef the caller's own",
         "Sub SetFirst(arr)\n  arr(0) = \"set\"\nEnd Sub\nSub Try(ByVal arr)\n  arr(0) = \"lost\"\nEnd Sub\n"
         "a = Array(\"\"): SetFirst a: Try a: WScript.Echo a(0)",
         "set\n"},
        {"a Function returns an array",
         "Function Pair(x, y)\n  Pair = Array(x, y)\nEnd Function\nWScript.Echo Join(Pair(1, 2), \"+\"), Pair(3, 4)(1)",
         "1+2 4\n"},
        {"Const", "Const Greeting = \"hi\", Answer = 42\nWScript.Echo Greeting, Answer * 2", "hi 84\n"},
        {"Set, Is and Is Nothing",
         "Set o = Nothing\nWScript.Echo o Is Nothing, IsObject(o)\nSet w = WScript.StdOut\nw.WriteLine \"via w\"",
         "True True\nvia w\n"},
    });
}

TEST(ScriptLanguage, Builtins)
{
    // InStr(4, hello, l) searches from position 4 and finds 4, while InStrRev(a/b/c, /, 3)
    // searches up to position 3 and finds 2. String(2, 66) takes a character code. StrComp
    // defaults to binary, where A sorts before a (-1), and text compare gives 0. Split with limit
    // 2 yields two items, Split of an empty text yields none (UBound -1), and text compare splits
    // aXbxc at X and x. VarType(a) is 8204 = 8192 + 12, VT_ARRAY | VT_VARIANT. Round and CLng take
    // halves to even: 2.5 to 2, 3.5 to 4.
    ExpectScripts({
        {"text", "WScript.Echo Mid(\"abcdef\", 3), Mid(\"abcdef\", 2, 2), Left(\"abc\", 2), Right(\"abc\", 2)\n"
                 "WScript.Echo InStr(\"hello\", \"l\"), InStr(4, \"hello\", \"l\"), InStr(\"a\", \"z\")\n"
                 "WScript.Echo InStrRev(\"a/b/c\", \"/\"), InStrRev(\"a/b/c\", \"/\", 3), InStrRev(\"abc\", \"Z\", -1, 1)\n"
                 "WScript.Echo \"[\" & Trim(\" x \") & LTrim(\" y \") & RTrim(\" z \") & \"]\"\n"
                 "WScript.Echo LCase(\"AbC\"), UCase(\"AbC\"), \"[\" & Space(2) & \"]\", String(3, \"-\"), String(2, 66)\n"
                 "WScript.Echo StrComp(\"a\", \"b\"), StrComp(\"b\", \"a\"), StrComp(\"A\", \"a\"), StrComp(\"A\", \"a\", 1), "
                 "StrComp(\"a\", \"b\", vbTextCompare)\n"
                 "WScript.Echo StrReverse(\"stressed\"), Asc(\"A\"), Len(\"four\")",
         "cdef bc ab bc\n3 4 0\n4 2 0\n[xy  z]\nabc ABC [  ] --- BB\n-1 1 -1 0 -1\ndesserts 65 4\n"},
        {"Split and Join", "s = Split(\"a,b,,c\", \",\")\nWScript.Echo UBound(s), \"[\" & s(2) & \"]\", Join(s, \"|\")\n"
                           "WScript.Echo UBound(Split(\"\")), Join(Split(\"one two\")), UBound(Split(\"a-b-c\", \"-\", 2)), "
                           "Join(Array()), Split(\"aXbxc\", \"x\", -1, 1)(2)",
         "3 [] a|b||c\n-1 one two 1  c\n"},
        {"arrays and types",
         "a = Array(1, \"2\")\nWScript.Echo UBound(a), LBound(a), IsArray(a), IsArray(1), UBound(Array())\n"
         "WScript.Echo TypeName(a), VarType(a), VarType(\"\"), VarType(1), VarType(70000), VarType(1.5), "
         "VarType(Empty), VarType(Null), VarType(True), VarType(Nothing)\n"
         "WScript.Echo IsEmpty(Empty), IsNull(Null), IsObject(Nothing), IsNumeric(\"12\"), IsNumeric(\"1x\")",
         "1 0 True False -1\nVariant() 8204 8 2 3 5 0 1 11 9\nTrue True True True False\n"},
        {"conversions",
         "WScript.Echo CStr(1.5), CInt(\"7\"), CLng(2.5), CLng(3.5), CDbl(\"0.25\"), CBool(1), CBool(\"False\")\n"
         "WScript.Echo TypeName(CInt(1)), TypeName(CLng(1)), TypeName(CDbl(1)), TypeName(CStr(1)), TypeName(CBool(0))",
         "1.5 7 2 4 0.25 True False\nInteger Long Double String Boolean\n"},
        {"numbers",
         "WScript.Echo Int(2.7), Int(-2.7), Fix(2.7), Fix(-2.7), Abs(-4), Abs(1.5), TypeName(Abs(-32768))\n"
         "WScript.Echo Round(2.5), Round(3.5), Round(-2.5), Round(1.2345, 2), Round(7), TypeName(Int(\"3\"))",
         "2 -3 2 -2 4 1.5 Long\n2 4 -2 1.23 7 Double\n"},
        {"time", "WScript.Echo TypeName(Now), VarType(Now), TypeName(Timer), Timer >= 0 And Timer < 86400",
         "Date 7 Single True\n"},
    });
}

// Now prints as the platform prints dates under en-US.
TEST(ScriptLanguage, NowPrintsAsAnEnUsDate)
{
    // The live value only has to look like an en-US date, while the fixed serials check the rules.
    // A whole serial prints only the date, one with no whole part prints only the time, and 2 is
    // 1/1/1900. For -1.5 the day is -1, 12/29/1899, and the fraction counts as .5 past midnight,
    // giving noon.
    ScriptRun run = RunScriptText("WScript.Echo Now");
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d\d:\d\d [AP]M)?\n)")))
        << run.out;
    const std::pair<double, const char16_t*> dates[] = {
        {45000.5, u"3/15/2023 12:00:00 PM"}, {45000, u"3/15/2023"},  {0.25, u"6:00:00 AM"},
        {0, u"12:00:00 AM"},                {2.75, u"1/1/1900 6:00:00 PM"}, {-1.5, u"12/29/1899 12:00:00 PM"},
        {2958465.999988426, u"12/31/9999 11:59:59 PM"},
    };
    for (const auto& [day, text] : dates) {
        Variant date;
        date.vt = VT_DATE;
        date.date = day;
        // ToText is checked directly on VT_DATE values, so these results do not depend on the
        // clock.
        EXPECT_EQ(script::ToText(date), text) << day;
    }
}

TEST(ScriptLanguage, ArithmeticKeepsVBScriptSubtypes)
{
    // x = 32767 is an Integer, and adding 1 overflows it into the Long 32768. The largest Long
    // plus 1 becomes the Double 2147483648. The For counter starts as the Integer 32766 and ends
    // as the Long 32769. Text against text compares binary, so a (97) is not below B (66), and 10
    // sorts before 9. As numbers, 10 < 9 is False, and the non-numeric abc compares greater than
    // 5.
    ExpectScripts({
        {"Integer widens to Long, Long to Double",
         "x = 32767: y = x + 1: WScript.Echo TypeName(x), TypeName(y), y\n"
         "z = 2147483647: z = z + 1: WScript.Echo TypeName(z), z\n"
         "For i = 32766 To 32768: Next: WScript.Echo TypeName(i), i",
         "Integer Long 32768\nDouble 2147483648\nLong 32769\n"},
        {"string comparison is binary; a number against a numeric text compares as numbers",
         "WScript.Echo \"a\" < \"B\", \"a\" = \"A\", \"10\" < \"9\", 10 < \"9\", \"abc\" > 5",
         "False False True False True\n"},
    });
}

TEST(ScriptLanguage, WScriptObject)
{
    std::ostringstream out, err;
    script::Program program = script::Parse(
        u"WScript.Echo WScript.Arguments.Count, WScript.Arguments(0), WScript.Arguments.Item(1)\n"
        u"Set args = WScript.Arguments\nFor Each a In args: WScript.StdOut.Write a & \";\": Next\n"
        u"WScript.StdOut.WriteLine\nWScript.StdErr.WriteLine \"to err\"\n"
        u"WScript.Echo WScript.ScriptName, args(1)\nWScript.Sleep 5\nWScript.Quit 4\nWScript.Echo \"not reached\"");
    // The third argument gives the script name, the full path and the arguments. ScriptName shows
    // the name, not the path.
    script::Interpreter interpreter(out, err, {"args.vbs", "/x/args.vbs", {"first", "second"}});
    LONG slept = -1;
    // The sleep handler receives the milliseconds instead of the interpreter sleeping, and here it
    // records 5.
    interpreter.SetSleepHandler([&](LONG ms) { slept = ms; });
    // Quit 4 becomes Run's result and stops the script, so not reached never prints. WriteLine
    // with no argument writes only the line end.
    EXPECT_EQ(interpreter.Run(program), 4);
    EXPECT_EQ(out.str(), "2 first second\nfirst;second;\nargs.vbs second\n");
    EXPECT_EQ(err.str(), "to err\n");
    EXPECT_EQ(slept, 5);
}

// Run-time errors keep the one-line format, VBScript's numbers and the line.
TEST(ScriptLanguage, RuntimeErrorsCarryTheirNumberAndLine)
{
    // Run-time errors report only the line, while syntax errors add a column. The text after the
    // colon names the variable or member involved when there is one. Each code's low bits are the
    // number Err.Number shows, for example 0x800A0009 for 9.
    ExpectScripts({
        {"subscript out of range", "Dim a(2)\nWScript.Echo 1\na(3) = 1", "1\n",
         "error 0x800A0009 (tshost): Subscript out of range (line 3)\n", 1},
        {"wrong number of dimensions", "Dim m(1, 1)\nx = m(1)", "",
         "error 0x800A0009 (tshost): Subscript out of range (line 2)\n", 1},
        {"UBound of a dimension the array lacks", "x = UBound(Array(1), 2)", "",
         "error 0x800A0009 (tshost): Subscript out of range (line 1)\n", 1},
        {"ReDim of a fixed array", "Dim f(1)\nReDim f(2)", "",
         "error 0x800A000A (tshost): This array is fixed or temporarily locked: 'f' (line 2)\n", 1},
        {"ReDim Preserve of an inner dimension", "ReDim g(1, 1)\nReDim Preserve g(2, 1)", "",
         "error 0x800A0009 (tshost): Subscript out of range (line 2)\n", 1},
        {"wrong number of arguments to a procedure", "Sub Two(a, b)\nEnd Sub\nTwo 1", "",
         "error 0x800A01C2 (tshost): Wrong number of arguments or invalid property assignment: 'Two' (line 3)\n", 1},
        {"type mismatch: an array in arithmetic", "a = Array(1)\nx = a + 1", "",
         "error 0x800A000D (tshost): Type mismatch (line 2)\n", 1},
        {"type mismatch: a non-array indexed", "x = 5\ny = x(0)", "",
         "error 0x800A000D (tshost): Type mismatch: 'x' (line 2)\n", 1},
        {"object required", "Sub S()\n  Set o = 5\nEnd Sub\nS", "",
         "error 0x800A01A8 (tshost): Object required (line 2)\n", 1},
        {"object required: a member of a number", "n = 1\nWScript.Echo n.Count", "",
         "error 0x800A01A8 (tshost): Object required: 'n' (line 2)\n", 1},
        {"division by zero inside a loop", "For i = 1 To 3\n  x = 1 \\ (2 - i)\nNext", "",
         "error 0x800A000B (tshost): Division by zero (line 2)\n", 1},
        {"For Each over something else", "For Each x In 5\nNext", "",
         "error 0x800A01C3 (tshost): Object not a collection (line 1)\n", 1},
        {"assigning to a constant", "Const c = 1\nc = 2", "",
         "error 0x800A01F5 (tshost): Illegal assignment: 'c' (line 2)\n", 1},
        {"Split of Null", "x = Split(Null)", "", "error 0x800A005E (tshost): Invalid use of Null (line 1)\n", 1},
        {"argument index out of range", "x = WScript.Arguments(0)", "",
         "error 0x800A0009 (tshost): Subscript out of range: 'WScript.Arguments' (line 1)\n", 1},
    });
}

TEST(ScriptLanguage, ProceduresInsideBlocksAndBuiltinNamesAsVariables)
{
    // Procedures are defined before the script runs, even inside a block that never executes or
    // inside a loop, so Hello can be called on the line before its If. A procedure body is not
    // part of the loop around it, so Exit For there is a syntax error. Built-in names give way to
    // a parameter, variable or array of the same name, and stay built-ins where none exists.
    ExpectScripts({
        {"a Sub inside a block that never runs", "Hello\nIf False Then\n  Sub Hello()\n    WScript.Echo \"hi\"\n"
                                                 "  End Sub\nEnd If", "hi\n"},
        {"a Function inside a loop", "For i = 1 To 2\n  Function Twice(n)\n    Twice = 2 * n\n  End Function\n"
                                     "Next\nWScript.Echo Twice(4)", "8\n"},
        {"Exit For in a procedure inside a loop", "For i = 1 To 1\n  Sub S()\n    Exit For\n  End Sub\nNext", "",
         "error 0x800A040F (tshost): Invalid 'Exit' statement (line 3, column 5)\n", 1},
        {"a parameter named like a built-in", "Function Pad(len, text)\n  Pad = len & \":\" & text\nEnd Function\n"
                                               "WScript.Echo Pad(3, \"x\"), Len(\"abc\")", "3:x 3\n"},
        {"a variable named like a built-in", "Dim left\nleft = 5\nWScript.Echo left + 1\nright = \"r\"\n"
                                              "WScript.Echo right", "6\nr\n"},
        {"an array named like a built-in", "Dim mid(2)\nmid(1) = \"m\"\nWScript.Echo mid(1)", "m\n"},
        {"the built-in where no variable has the name", "WScript.Echo Left(\"abc\", 1)", "a\n"},
    });
}

TEST(ScriptLanguage, CompareModesAndIsNumericAndDateConstants)
{
    // Compare modes 2 and -1 are refused with error 5 by each function that takes a mode. Mode 1,
    // vbTextCompare, is accepted below.
    for (const char* call : {"InStr(1, \"a\", \"a\", 2)", "InStrRev(\"a\", \"a\", -1, 2)",
                             "Split(\"a\", \",\", -1, 2)", "Replace(\"a\", \"a\", \"b\", 1, -1, 2)",
                             "StrComp(\"a\", \"a\", 2)", "InStr(1, \"a\", \"a\", -1)"}) {
        ScriptRun run = RunScriptText(std::string("x = ") + call);
        EXPECT_EQ(run.err, "error 0x800A0005 (tshost): Invalid procedure call or argument (line 1)\n") << call;
    }
    // IsNumeric takes 1e3 as a number and Nothing as not one. The date constants are Integers,
    // VarType 2.
    ExpectScripts({
        {"text compare", "WScript.Echo InStr(1, \"ABC\", \"b\", 1), StrComp(\"a\", \"A\", vbTextCompare)", "2 0\n"},
        {"IsNumeric of objects", "WScript.Echo IsNumeric(Nothing), IsNumeric(\"1e3\"), IsNumeric(\"x\")",
         "False True False\n"},
        {"day constants", "WScript.Echo vbSunday, vbMonday, vbTuesday, vbWednesday, vbThursday, vbFriday, vbSaturday",
         "1 2 3 4 5 6 7\n"},
        {"week and format constants",
         "WScript.Echo vbUseSystemDayOfWeek, vbFirstJan1, vbFirstFourDays, vbFirstFullWeek, "
         "vbGeneralDate, vbLongDate, vbShortDate, vbLongTime, vbShortTime, VarType(vbSunday)",
         "0 1 2 3 0 1 2 3 4 2\n"},
    });
}

TEST(ScriptLanguage, WithAndErase)
{
    // With Err makes .Number a property of the object, so setting it to 5 does not assign to a
    // number. Leaving a Sub by Exit Sub drops its With, so the later With starts clean. Erase
    // keeps a fixed array's bounds and empties its elements, but frees a dynamic one, so ReDim
    // Preserve b(1) starts from Empty elements.
    ExpectScripts({
        {"With over a stream", "With WScript.StdOut\n  .Write \"a\"\n  .WriteLine \"b\"\nEnd With", "ab\n"},
        {"With Err reads the object, not its number",
         "With Err\n  .Number = 5\n  WScript.Echo .Number, .Description = \"\"\n  .Clear\nEnd With\n"
         "WScript.Echo Err.Number", "5 True\n0\n"},
        {"nested With, the inner hides the outer",
         "With WScript.StdErr\n  With WScript.StdOut\n    .WriteLine \"out\"\n  End With\n  .WriteLine \"err\"\nEnd With",
         "out\n", "err\n"},
        {"With is let go when a procedure leaves it",
         "Sub S()\n  With WScript.StdOut\n    Exit Sub\n  End With\nEnd Sub\nS\nWith WScript.StdOut\n  .WriteLine \"x\"\nEnd With",
         "x\n"},
        {"With over a value", "With 5\nEnd With", "", "error 0x800A01A8 (tshost): Object required (line 1)\n", 1},
        {"a dot outside With", "x = .Name", "",
         "error 0x800A03EA (tshost): Expected expression, found '.' (line 1, column 5)\n", 1},
        {"With without End With", "With WScript\n", "",
         "error 0x800A03EA (tshost): Expected 'End With', found end of script (line 2, column 1)\n", 1},
        {"Erase a fixed array", "Dim a(2)\na(1) = \"x\"\nErase a\nWScript.Echo UBound(a), IsEmpty(a(1))", "2 True\n"},
        {"Erase a dynamic array", "ReDim b(3)\nb(0) = 1\nErase b\nReDim Preserve b(1)\nWScript.Echo UBound(b), IsEmpty(b(0))",
         "1 True\n"},
        {"Erase of two arrays", "Dim a(1), b(1)\na(0) = 1: b(0) = 2\nErase a, b\nWScript.Echo a(0) & b(0) = \"\"", "True\n"},
        {"Erase of something else", "x = 1\nErase x", "", "error 0x800A000D (tshost): Type mismatch: 'x' (line 2)\n", 1},
    });
}

TEST(ScriptLanguage, EvalExecuteAndExecuteGlobal)
{
    // Eval reads its text as an expression, so x = 4 is a comparison giving True, while Execute
    // runs statements, so the same text assigns. Execute inside S assigns the local x and makes y
    // local, leaving the global x alone. ExecuteGlobal declares at script level even when called
    // from a procedure. Eval's syntax error can be caught and shows 1002, the 0x3EA of 0x800A03EA.
    // Errors in the text are reported at the line of the calling statement, without a column.
    ExpectScripts({
        {"Eval reads the running scope", "x = 4\nWScript.Echo Eval(\"x * 2 + 1\"), Eval(\"x = 4\")", "9 True\n"},
        {"Execute runs in a procedure's scope",
         "x = \"global\"\nSub S()\n  Dim x\n  Execute \"x = 1: y = x + 1\"\n  WScript.Echo x, y\nEnd Sub\nS\nWScript.Echo x",
         "1 2\nglobal\n"},
        {"ExecuteGlobal declares for the whole script",
         "Sub S()\n  ExecuteGlobal \"Dim shared: shared = 7\" & vbCrLf & \"Function Twice(n): Twice = 2 * n: End Function\"\n"
         "End Sub\nS\nWScript.Echo shared, Twice(shared)", "7 14\n"},
        {"a syntax error in Execute", "Execute \"If\"", "",
         "error 0x800A03EA (tshost): Expected expression, found end of statement (line 1)\n", 1},
        {"a syntax error in Eval is caught", "On Error Resume Next\nx = Eval(\"1 +\")\nWScript.Echo Err.Number", "1002\n"},
        {"a run-time error in Eval", "x = Eval(\"1 / 0\")", "",
         "error 0x800A000B (tshost): Division by zero (line 1)\n", 1},
        {"Eval nested without end", "Function Deep(n)\n  Deep = Eval(\"Deep(\" & (n + 1) & \")\")\nEnd Function\nx = Deep(1)",
         "", "error 0x800A001C (tshost): Out of stack space (line 2)\n", 1},
    });
}

// Limits: deep recursion and huge arrays end as script errors, not as a crash.
TEST(ScriptLanguage, LimitsEndAsScriptErrors)
{
    // Runaway recursion and arrays nested 1000 deep end with 28, Out of stack space, at the
    // statement that went too deep, and Resume Next catches it like any other error. ReDim
    // big(100000, 100000) asks for 100001 x 100001 elements, about ten billion, and gets error 7.
    ExpectScripts({
        {"runaway recursion", "Function Down(n)\n  Down = Down(n + 1)\nEnd Function\nx = Down(1)", "",
         "error 0x800A001C (tshost): Out of stack space (line 2)\n", 1},
        {"recursion caught by On Error Resume Next",
         "Sub Down(n)\n  Down n + 1\nEnd Sub\nOn Error Resume Next\nDown 1\nWScript.Echo Err.Number", "28\n"},
        {"arrays nested without end", "For i = 1 To 1000: a = Array(a): Next", "",
         "error 0x800A001C (tshost): Out of stack space (line 1)\n", 1},
        {"arrays nested through elements", "Dim b(0)\nFor i = 1 To 1000: b(0) = b: Next", "",
         "error 0x800A001C (tshost): Out of stack space (line 2)\n", 1},
        {"a huge ReDim", "ReDim big(100000, 100000)", "", "error 0x800A0007 (tshost): Out of memory (line 1)\n", 1},
        {"a negative bound", "ReDim n(-2)", "", "error 0x800A0009 (tshost): Subscript out of range (line 1)\n", 1},
    });
}

// Sizes past the limits are refused before the memory is taken: each script
// runs where taking it would end the process instead of raising the error.
TEST(ScriptLanguage, TextLimitsHoldBeforeTheMemoryIsTaken)
{
    // Each call would build a huge string or array. Replace turns ten million blanks into eighty
    // million characters, Join puts a 30-million-character separator twice between three items,
    // and Space(2147483647) asks for the largest Long count.
    const char* scripts[] = {
        "x = Space(2147483647)",
        "x = String(2147483647, \"a\")",
        "s = Space(10000000): x = Replace(s, \" \", \"abcdefgh\")",
        "x = Join(Array(1, 2, 3), Space(30000000))",
        "x = Split(Space(20000000))",
        "x = Split(Space(20000000), \" \", 10000000)",
    };
    for (const char* source : scripts) {
        ScriptRun run = RunScriptUnderMemoryLimit(source);
        EXPECT_EQ(run.status, 1) << source << (run.status == kMemoryTaken ? ": the memory was taken" : "");
        EXPECT_EQ(run.err, "error 0x800A0007 (tshost): Out of memory (line 1)\n") << source;
    }
}

// Values each within their own limits still end at the script's total.
TEST(ScriptLanguage, TotalMemoryIsBoundedBeforeItIsTaken)
{
    script::ScriptLimits limits;
    limits.maxTotalBytes = size_t{128} << 20;
    const char* source = "ReDim a(20)\nFor i = 0 To 20\n  a(i) = Space(10000000)\nNext\nWScript.Echo \"kept all\"";
    ScriptRun run = RunScriptUnderMemoryLimit(source, size_t{384} << 20, limits);
    EXPECT_EQ(run.status, 1) << (run.status == kMemoryTaken ? "the memory was taken" : "");
    EXPECT_EQ(run.err, "error 0x800A0007 (tshost): Out of memory (line 3)\n");
    EXPECT_EQ(run.out, "");
    // What the script lets go no longer counts.
    run = RunScriptUnderMemoryLimit("For i = 0 To 40\n  x = Space(10000000)\nNext\nWScript.Echo \"done\"",
                                    size_t{384} << 20, limits);
    // Reassigning x lets the previous string go, so 41 strings of the same size pass under the
    // same limits.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "done\n");
}

TEST(ScriptLanguage, StatementLimitStopsEndlessLoops)
{
    std::ostringstream out, err;
    script::Program program = script::Parse(u"Do\nLoop");
    script::ScriptLimits limits;
    // An empty Do Loop never ends on its own. With maxSteps at 1000, Run returns 1 and the error
    // mentions the step count.
    limits.maxSteps = 1000;
    script::Interpreter interpreter(out, err, {}, limits);
    EXPECT_EQ(interpreter.Run(program), 1);
    EXPECT_NE(err.str().find("1000 steps"), std::string::npos) << err.str();
}

TEST(ScriptLanguage, SyntaxErrorsOfBlocks)
{
    // Working the columns: For i = 1 is nine characters, so the missing To is at column 10. In Sub
    // S(a, A) the second A is at column 10 and redefines a because names ignore case. In Next j,
    // the j is at column 6.
    ExpectScripts({
        {"If without End If", "If x Then\n  y = 1\n", "",
         "error 0x800A03EA (tshost): Expected 'End If', found end of script (line 3, column 1)\n", 1},
        {"Next without For", "x = 1\nNext", "",
         "error 0x800A0400 (tshost): Expected statement, found 'Next' (line 2, column 1)\n", 1},
        {"Exit For outside a loop", "Sub S()\n  Exit For\nEnd Sub", "",
         "error 0x800A040F (tshost): Invalid 'Exit' statement (line 2, column 3)\n", 1},
        {"Exit Function in a Sub", "Sub S()\n  Exit Function\nEnd Sub", "",
         "error 0x800A040F (tshost): Invalid 'Exit' statement (line 2, column 3)\n", 1},
        {"a Sub inside a Sub", "Sub A()\nSub B()\nEnd Sub\nEnd Sub", "",
         "error 0x800A03EA (tshost): Procedures can only be declared at script level, found 'Sub' (line 2, column 1)\n",
         1},
        {"Next naming another counter", "For i = 1 To 2\nNext j", "",
         "error 0x800A0401 (tshost): Expected end of statement, found 'j' (line 2, column 6)\n", 1},
        {"a parameter declared twice", "Sub S(a, A)\nEnd Sub", "",
         "error 0x800A0411 (tshost): Name redefined (line 1, column 10)\n", 1},
        {"For without To", "For i = 1\nNext", "",
         "error 0x800A03F5 (tshost): Expected 'To', found end of statement (line 1, column 10)\n", 1},
        {"Loop without Do", "Loop", "",
         "error 0x800A0400 (tshost): Expected statement, found 'Loop' (line 1, column 1)\n", 1},
    });
}

// Classes of the script: members, properties, the default member, when
// Class_Terminate runs, instances passed around, and their errors.
TEST(ScriptLanguage, Classes)
{
    // Account starts at 100. Deposit 11 adds Fee(11) = 10 and Deposit 6 adds 5, giving 115, and
    // Balance_ returns Fee(116) = 115. In Box, Width = -3 leaves by Exit Property, so w stays 5
    // and Grow makes 6, and Cell(2, 3) is 20 + 3 + 6 = 29. Class_Terminate runs when the last
    // reference goes: at reassignment, when Local returns, for outer before what it held, and for
    // the rest at the end in creation order. m(4) is 2 + 4 + 6 + 8 = 20.
    ExpectScripts({
        {"public, Dim and private members; private ones reached through Me",
         "Class Account\n"
         "  Public Owner\n"
         "  Dim Notes\n"
         "  Private balance\n"
         "  Private Sub Class_Initialize\n"
         "    balance = 100\n"
         "  End Sub\n"
         "  Public Sub Deposit(amount)\n"
         "    balance = balance + Fee(amount)\n"
         "  End Sub\n"
         "  Private Function Fee(amount)\n"
         "    Fee = amount - 1\n"
         "  End Function\n"
         "  Public Function Balance_()\n"
         "    Balance_ = Me.Fee(balance + 1)\n"
         "  End Function\n"
         "End Class\n"
         "Set a = New Account\n"
         "a.Owner = \"Ann\": a.Notes = \"n\"\n"
         "a.Deposit 11\n"
         "Call a.Deposit(6)\n"
         "WScript.Echo a.Owner, a.Notes, a.Balance_(), TypeName(a), VarType(a), IsObject(a)",
         "Ann n 115 Account 9 True\n"},
        {"Property Get, Let and Set, with arguments, Exit Property, assigned by bare name inside",
         "Class Box\n"
         "  Private w, inside\n"
         "  Sub Class_Initialize\n"
         "    Set inside = Nothing\n"
         "  End Sub\n"
         "  Property Get Width\n"
         "    Width = w\n"
         "  End Property\n"
         "  Property Let Width(value)\n"
         "    If value < 0 Then Exit Property\n"
         "    w = value\n"
         "  End Property\n"
         "  Property Get Inner\n"
         "    Set Inner = inside\n"
         "  End Property\n"
         "  Property Set Inner(o)\n"
         "    Set inside = o\n"
         "  End Property\n"
         "  Property Get Cell(r, c)\n"
         "    Cell = r * 10 + c + w\n"
         "  End Property\n"
         "  Sub Grow\n"
         "    Width = Width + 1\n"
         "  End Sub\n"
         "End Class\n"
         "Set b = New Box\n"
         "b.Width = 5: b.Width = -3: b.Grow\n"
         "Set b.Inner = New Box\n"
         "b.Inner.Width = 7\n"
         "WScript.Echo b.Width, b.Inner.Width, b.Cell(2, 3), b.Inner.Inner Is Nothing",
         "6 7 29 True\n"},
        {"a default property with a Let, and a default function",
         "Class List\n"
         "  Private items(3)\n"
         "  Public Default Property Get Item(i)\n"
         "    Item = items(i)\n"
         "  End Property\n"
         "  Property Let Item(i, v)\n"
         "    items(i) = v\n"
         "  End Property\n"
         "End Class\n"
         "Class Greeting\n"
         "  Public Default Function Text()\n"
         "    Text = \"hello\"\n"
         "  End Function\n"
         "End Class\n"
         "Set l = New List\n"
         "l(1) = \"one\": l.Item(2) = \"two\"\n"
         "Set g = New Greeting\n"
         "WScript.Echo l(1), l.Item(2), g, g & \"!\", Len(g)",
         "one two hello hello! 5\n"},
        {"Class_Terminate: at Set Nothing, at reassignment, leaving a procedure, what an instance held, at the end in the order made",
         "Class T\n"
         "  Public Name\n"
         "  Public Held\n"
         "  Sub Class_Terminate\n"
         "    WScript.Echo \"end \" & Name\n"
         "  End Sub\n"
         "End Class\n"
         "Function Make(n)\n"
         "  Set Make = New T\n"
         "  Make.Name = n\n"
         "End Function\n"
         "Sub Local\n"
         "  Dim x\n"
         "  Set x = Make(\"local\")\n"
         "  WScript.Echo \"in Local\"\n"
         "End Sub\n"
         "Set a = Make(\"a\")\n"
         "Set a = Nothing\n"
         "Set b = Make(\"b\")\n"
         "Set b = Make(\"b2\")\n"
         "Local\n"
         "Set outer = Make(\"outer\")\n"
         "Set outer.Held = Make(\"held\")\n"
         "Set outer = Nothing\n"
         "Set last1 = Make(\"last1\")\n"
         "Set last2 = Make(\"last2\")\n"
         "WScript.Echo \"done\"",
         "end a\nend b\nin Local\nend local\nend outer\nend held\ndone\nend b2\nend last1\nend last2\n"},
        {"instances kept alive only by a cycle are freed at the end without Class_Terminate",
         "Class Node\n"
         "  Public Other\n"
         "  Sub Class_Terminate\n"
         "    WScript.Echo \"never\"\n"
         "  End Sub\n"
         "End Class\n"
         "Set a = New Node\n"
         "Set a.Other = a\n"
         "Set b = New Node\n"
         "Set c = New Node\n"
         "Set b.Other = c\n"
         "Set c.Other = b\n"
         "WScript.Echo \"done\"",
         "done\n"},
        {"instances passed to and returned from procedures, ByRef replaced",
         "Class P\n"
         "  Public V\n"
         "End Class\n"
         "Sub Bump(o)\n"
         "  o.V = o.V + 1\n"
         "End Sub\n"
         "Sub Swap(x)\n"
         "  Set x = New P\n"
         "  x.V = 100\n"
         "End Sub\n"
         "Function Copy(o)\n"
         "  Set Copy = New P\n"
         "  Copy.V = o.V * 2\n"
         "End Function\n"
         "Set p = New P\n"
         "p.V = 1\n"
         "Bump p\n"
         "Set q = Copy(p)\n"
         "Set r = p\n"
         "Swap r\n"
         "WScript.Echo p.V, q.V, r.V, p Is r, p Is p",
         "2 4 100 False True\n"},
        {"With over an instance, and over New",
         "Class Pt\n"
         "  Public X, Y\n"
         "  Function Sum()\n"
         "    Sum = X + Y\n"
         "  End Function\n"
         "End Class\n"
         "Set p = New Pt\n"
         "With p\n"
         "  .X = 2\n"
         "  .Y = 3\n"
         "  WScript.Echo .Sum(), .X\n"
         "  With New Pt\n"
         "    .X = 10\n"
         "    WScript.Echo .X, p.Y\n"
         "  End With\n"
         "End With",
         "5 2\n10 3\n"},
        {"a method calls itself by its name, and calls the script's procedures",
         "Function Twice(n)\n  Twice = 2 * n\nEnd Function\n"
         "Class M\n  Public Default Function Sum(n)\n    If n > 0 Then Sum = Sum(n - 1) + Twice(n)\n  End Function\nEnd Class\n"
         "Set m = New M\nWScript.Echo m(4), m.Sum(1)",
         "20 2\n"},
        {"Public and Private at script level declare as Dim does",
         "Option Explicit\nPublic shared, list(1)\nPrivate own\nshared = 1: own = 2: list(1) = 3\n"
         "WScript.Echo shared + own + list(1)",
         "6\n"},
        {"a class declared by ExecuteGlobal",
         "ExecuteGlobal \"Class K: Public v: Function Twice(): Twice = v * 2: End Function: End Class\"\n"
         "Set k = New K: k.v = 4\n"
         "WScript.Echo k.Twice(), Eval(\"k.v + 1\")",
         "8 5\n"},
        {"On Error Resume Next over member and class errors",
         "Class C\n"
         "  Public n\n"
         "End Class\n"
         "On Error Resume Next\n"
         "Set c = New C\n"
         "c.missing 1\n"
         "WScript.Echo Err.Number\n"
         "Set c = New Nope\n"
         "WScript.Echo Err.Number, Err.Description",
         "438\n506 Class not defined: 'Nope'\n"},
    });
}

TEST(ScriptLanguage, ClassErrorsCarryTheirNumberAndLine)
{
    // Reading a property that has only a Let fails where it is read, after the Let on the line
    // before has succeeded. An error in Class_Terminate ends the script at the Set that let the
    // instance go. Declaration errors are syntax errors with columns, such as Default on a Private
    // member at column 11.
    ExpectScripts({
        {"a private member from outside",
         "Class C\n"
         "  Private s\n"
         "End Class\n"
         "Set c = New C\n"
         "x = c.s",
         "",
         "error 0x800A01B6 (tshost): Object doesn't support this property or method: 'c.s' (line 5)\n", 1},
        {"a member of Nothing",
         "Class C\n"
         "  Public s\n"
         "End Class\n"
         "Dim c\n"
         "Set c = Nothing\n"
         "WScript.Echo 1\n"
         "c.s = 2",
         "1\n",
         "error 0x800A005B (tshost): Object variable not set: 'c' (line 7)\n", 1},
        {"Me outside a class",
         "x = 1\n"
         "Set y = Me",
         "",
         "error 0x800A01A8 (tshost): Object required: 'Me' (line 2)\n", 1},
        {"New of an unknown class",
         "Set c = New Nope",
         "",
         "error 0x800A01FA (tshost): Class not defined: 'Nope' (line 1)\n", 1},
        {"an error inside a method is reported at its own line",
         "Class C\n"
         "  Sub Run(n)\n"
         "    x = 1\n"
         "    y = 1 / n\n"
         "  End Sub\n"
         "End Class\n"
         "Set c = New C\n"
         "c.Run 0",
         "",
         "error 0x800A000B (tshost): Division by zero (line 4)\n", 1},
        {"a method called with too few arguments",
         "Class C\n"
         "  Sub Run(n)\n"
         "  End Sub\n"
         "End Class\n"
         "Set c = New C\n"
         "c.Run",
         "",
         "error 0x800A01C2 (tshost): Wrong number of arguments or invalid property assignment: 'Run' (line 6)\n", 1},
        {"the value of an instance without a default member",
         "Class C\n"
         "End Class\n"
         "Set c = New C\n"
         "WScript.Echo c",
         "",
         "error 0x800A01B6 (tshost): Object doesn't support this property or method (line 4)\n", 1},
        {"reading a property that only has a Let",
         "Class C\n"
         "  Property Let P(v)\n"
         "  End Property\n"
         "End Class\n"
         "Set c = New C\n"
         "c.P = 1\n"
         "x = c.P",
         "",
         "error 0x800A01B6 (tshost): Object doesn't support this property or method: 'P' (line 7)\n", 1},
        {"an error in Class_Terminate ends the script",
         "Class C\n"
         "  Sub Class_Terminate\n"
         "    WScript.Echo \"t\"\n"
         "    x = 1 / 0\n"
         "  End Sub\n"
         "End Class\n"
         "Set c = New C\n"
         "Set c = Nothing\n"
         "WScript.Echo \"not reached\"",
         "t\n",
         "error 0x800A000B (tshost): Division by zero (line 4)\n", 1},
        {"Property outside a class",
         "x = 1\n"
         "Property Get P\n"
         "End Property",
         "",
         "error 0x800A0418 (tshost): Must be defined inside a Class (line 2, column 1)\n", 1},
        {"two default members",
         "Class C\n"
         "  Public Default Function A\n"
         "  End Function\n"
         "  Public Default Sub B\n"
         "  End Sub\n"
         "End Class",
         "",
         "error 0x800A041C (tshost): Cannot have multiple default property/method in a Class (line 4, column 22)\n", 1},
        {"Class_Initialize with arguments",
         "Class C\n"
         "  Sub Class_Initialize(x)\n"
         "  End Sub\n"
         "End Class",
         "",
         "error 0x800A041D (tshost): Class initialize or terminate do not have arguments (line 2, column 7)\n", 1},
        {"Property Let without arguments",
         "Class C\n"
         "  Property Let P\n"
         "  End Property\n"
         "End Class",
         "",
         "error 0x800A041E (tshost): Property set or let must have at least one argument (line 2, column 16)\n", 1},
        {"a statement in a class body",
         "Class C\n"
         "  x = 1\n"
         "End Class",
         "",
         "error 0x800A0417 (tshost): Expected 'End Class', found 'x' (line 2, column 3)\n", 1},
        {"a class without End Class",
         "Class C\n"
         "  Public x\n"
         "",
         "",
         "error 0x800A0417 (tshost): Expected 'End Class', found end of script (line 3, column 1)\n", 1},
        {"Exit Property in a Sub",
         "Class C\n"
         "  Sub S\n"
         "    Exit Property\n"
         "  End Sub\n"
         "End Class",
         "",
         "error 0x800A040F (tshost): Invalid 'Exit' statement (line 3, column 5)\n", 1},
        {"a variable and a procedure of one name",
         "Class C\n"
         "  Public x\n"
         "  Sub X\n"
         "  End Sub\n"
         "End Class",
         "",
         "error 0x800A0411 (tshost): Name redefined (line 3, column 7)\n", 1},
        {"two Property Get of one name",
         "Class C\n"
         "  Property Get P\n"
         "  End Property\n"
         "  Property Get P\n"
         "  End Property\n"
         "End Class",
         "",
         "error 0x800A0411 (tshost): Name redefined (line 4, column 16)\n", 1},
        {"Private Default",
         "Class C\n"
         "  Private Default Function F\n"
         "  End Function\n"
         "End Class",
         "",
         "error 0x800A0421 (tshost): 'Default' must go with 'Public' (line 2, column 11)\n", 1},
        {"a class inside a procedure",
         "Sub S\n"
         "  Class C\n"
         "  End Class\n"
         "End Sub",
         "",
         "error 0x800A03EA (tshost): Classes can only be declared at script level, found 'Class' (line 2, column 3)\n", 1},
    });
}

// An instance seen from outside, as a component sees it: IDispatch with
// names in any case, ByRef parameters written back, property puts; once the
// script has ended it answers nothing, and letting it go runs no script code.
TEST(ScriptLanguage, InstancesAreAutomationObjectsUntilTheScriptEnds)
{
    std::ostringstream out, err;
    script::Program program = script::Parse(u"Class Calc\n"
                                            u"  Public Total\n"
                                            u"  Private Hidden\n"
                                            u"  Function Add(ByRef n)\n    Total = Total + n\n    n = n * 10\n"
                                            u"    Add = Total\n  End Function\n"
                                            u"  Sub Class_Terminate\n    WScript.Echo \"terminated\"\n  End Sub\n"
                                            u"End Class\n"
                                            u"Set kept = New Calc\n"
                                            u"Function Give()\n  Set Give = kept\nEnd Function\n"
                                            u"WScript.Sleep 1\nWScript.Echo \"total\", kept.Total\n");
    // The instance can be reached from outside only through Give, so the checks happen inside the
    // sleep handler while the script is still running.
    script::Interpreter interpreter(out, err);
    Variant given;
    // Looks up one name on the instance through GetIDsOfNames, as a component would.
    auto id = [&](const char16_t* name, DISPID& found) {
        std::u16string text = name;
        LPOLESTR names[] = {text.data()};
        return given.pdispVal->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
    };
    interpreter.SetSleepHandler([&](LONG) {
        // Give returns the instance held in kept, so the calls below act on the same object the
        // script reads afterwards.
        ASSERT_EQ(interpreter.CallProcedure(u"Give", nullptr, 0, &given), S_OK);
        ASSERT_EQ(given.vt, VT_DISPATCH);
        DISPID add = 0, total = 0, hidden = 0;
        // Names match in any case, and the Private member is not exposed.
        EXPECT_EQ(id(u"ADD", add), S_OK);
        EXPECT_EQ(id(u"total", total), S_OK);
        EXPECT_EQ(id(u"Hidden", hidden), DISP_E_UNKNOWNNAME);
        Variant five = Variant::FromLong(5);
        // A property put carries one named argument, DISPID_PROPERTYPUT, as IDispatch requires,
        // and Total becomes 5.
        DISPPARAMS put{&five, nullptr, 1, 1};
        DISPID named = DISPID_PROPERTYPUT;
        put.rgdispidNamedArgs = &named;
        EXPECT_EQ(given.pdispVal->Invoke(total, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
                  S_OK);
        LONG n = 2;
        VARIANT reference;
        VariantInit(&reference);
        // A VT_BYREF | VT_I4 argument points at n, so the method's n = n * 10 writes 20 back into
        // it. Add returns Total = 5 + 2 = 7.
        reference.vt = VT_BYREF | VT_I4;
        reference.plVal = &n;
        DISPPARAMS call{&reference, nullptr, 1, 0};
        Variant result;
        EXPECT_EQ(given.pdispVal->Invoke(add, GUID_NULL, 0, DISPATCH_METHOD, &call, &result, nullptr, nullptr), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 7);
        EXPECT_EQ(n, 20);
    });
    // An ASSERT inside the lambda returns only from the lambda, so Run still finishes if one of
    // them fails.
    EXPECT_EQ(interpreter.Run(program), 0);
    // The script's echo sees the Total set from outside, 7.
    EXPECT_EQ(out.str(), "total 7\n");
    DISPID any = 0;
    // After Run returns, the instance refuses even name lookup with E_UNEXPECTED.
    EXPECT_EQ(id(u"Add", any), E_UNEXPECTED);
    // Releasing the last outside reference runs no Class_Terminate, so the output is unchanged.
    given.Clear();
    EXPECT_EQ(out.str(), "total 7\n");
    EXPECT_EQ(err.str(), "");
}

// An object calling back into the script (an event) while a statement waits
// in a call: here the statement is WScript.Sleep, the host's hook point for
// the message queue.
TEST(ScriptLanguage, ProceduresCanBeCalledFromOutsideWhileAStatementWaits)
{
    std::ostringstream out, err;
    script::Program program = script::Parse(u"Dim total\ntotal = 1\n"
                                            u"Sub OnData(ByVal text, count)\n"
                                            u"  total = total + count\n  count = count * 10\n"
                                            u"  WScript.Echo \"event\", text, total\nEnd Sub\n"
                                            u"Function Twice(n)\n  Twice = n * 2\nEnd Function\n"
                                            u"WScript.Sleep 1\nWScript.Echo \"after\", total\n"
                                            u"WScript.Sleep 2\nWScript.Echo \"not reached\"");
    script::Interpreter interpreter(out, err);
    std::vector<HRESULT> results;
    LONG byRefTarget = 5;
    Variant twice;
    // The handler tells the two waits apart by their milliseconds: 1 makes calls that succeed, and
    // 2 makes a failing one.
    interpreter.SetSleepHandler([&](LONG ms) {
        if (ms == 1) {
            VARIANT args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            args[0].vt = VT_I4;
            args[0].lVal = 7;
            args[1].vt = VT_BYREF | VT_I4;
            args[1].plVal = &byRefTarget;
            // Names match in any case, and arguments go in parameter order: text gets 7 and count
            // refers to byRefTarget. total becomes 1 + 5 = 6, and count * 10 writes 50 back.
            results.push_back(interpreter.CallProcedure(u"ondata", args, 2));
            Variant three = Variant::FromLong(3);
            results.push_back(interpreter.CallProcedure(u"Twice", &three, 1, &twice));
            // An unknown name gives DISP_E_MEMBERNOTFOUND, and a wrong argument count gives
            // DISP_E_BADPARAMCOUNT.
            results.push_back(interpreter.CallProcedure(u"NoSuch", nullptr, 0));
            results.push_back(interpreter.CallProcedure(u"Twice", nullptr, 0));
        } else {
            // An unhandled error in an event ends the script once the waiting statement returns.
            Variant zero = Variant::FromLong(0), bad = Variant::FromString(u"x");
            VARIANT args[2] = {zero, bad};
            results.push_back(interpreter.CallProcedure(u"OnData", args, 2));
            results.push_back(interpreter.CallProcedure(u"Twice", &zero, 1));
        }
    });
    // Status 1 comes from the error raised inside the event, not from a statement of the script
    // itself.
    EXPECT_EQ(interpreter.Run(program), 1);
    EXPECT_EQ(out.str(), "event 7 6\nafter 6\n");
    EXPECT_EQ(err.str(), "error 0x800A000D (tshost): Type mismatch (line 4)\n");
    EXPECT_EQ(byRefTarget, 50);
    EXPECT_EQ(twice.vt, VT_I4);
    EXPECT_EQ(twice.lVal, 6);
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT, E_ABORT,
                                             E_ABORT}));
    // Once Run has returned, no procedure can be called.
    EXPECT_EQ(interpreter.CallProcedure(u"Twice", nullptr, 0), E_UNEXPECTED); // not running
}

} // namespace
