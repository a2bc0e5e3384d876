/*
 * Tests the script interpreter by running VBScript text and comparing what it prints, through the
 * Show and RunScriptText helpers of ScriptTestSupport.h. Table tests pair an expression with its
 * expected printed text and pass the table to ExpectShown. Whole-script tests compare the standard
 * output, standard error and exit status held in a ScriptRun. The cases pin down operator
 * precedence, Null logic, number printing, type promotion, comparisons, built-in functions,
 * statement syntax, error reporting under On Error, WScript.Quit and dates. Each test builds its
 * own case table, and no test shares state with another.
 */
#include "ScriptTestSupport.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

namespace {

// One table row: an expression and the exact text Show must return for it, with values separated
// by single spaces as the printing test shows.
struct ExpressionCase {
    const char* expression;
    const char* shown;
};

// Checks each row in the half-open range [begin, end). Passing the expression along with each
// failure names the row that broke, so one bad row does not hide the rest.
void ExpectShown(const ExpressionCase* begin, const ExpressionCase* end)
{
    for (const ExpressionCase* c = begin; c != end; ++c)
        EXPECT_EQ(Show(c->expression), c->shown) << c->expression;
}

TEST(Interpreter, OperatorsFollowVBScriptPrecedence)
{
    const ExpressionCase cases[] = {
        {"1 + 2 * 3", "7"},          {"-2 ^ 2", "4"},            {"-3^2", "9"},
        {"2 * -3 ^ 2", "18"},         {"-2 ^ -1", "-0.5"},           {"2 ^ -1", "0.5"},
        {"2 ^ 3 ^ 2", "64"},         {"7 Mod 4 * 2", "7"},       {"10 \\ 3 * 2", "1"},
        {"10 \\ 3 Mod 2", "1"},      {"1 + 2 & 3", "33"},        {"Not 1 = 2", "True"},
        {"True Or False And False", "True"}, {"1 < 2 = True", "True"}, {"(1 + 2) * 3", "9"},
        {"6 / 4", "1.5"},            {"-7 Mod 3", "-1"},         {"-7 \\ 2", "-3"},
        {"True Xor True", "False"},  {"5 And 3", "1"},           {"Not 0", "-1"},
    };
    ExpectShown(std::begin(cases), std::end(cases));
}

// Null in the logical operators: unknown, unless the other side decides.
TEST(Interpreter, NullInLogicalOperatorsFollowsThreeValuedTables)
{
    // Null counts as unknown unless the other operand fixes the result: False And anything is
    // False, True Or anything is True. With numbers the operators are bitwise, so "Null And 0" is
    // the Integer 0, and "0 Imp Null" is -1 because Not 0 has every bit set.
    const ExpressionCase cases[] = {
        {"False Imp Null", "True"},  {"True Imp Null", "Null"},  {"Null Imp True", "True"},
        {"Null Imp False", "Null"},  {"Null Imp Null", "Null"},  {"True Or Null", "True"},
        {"Null Or True", "True"},    {"False Or Null", "Null"},  {"Null And False", "False"},
        {"False And Null", "False"}, {"True And Null", "Null"},  {"Null Xor True", "Null"},
        {"Null Eqv False", "Null"},  {"Null And 0", "0"},        {"Null Or -1", "-1"},
        {"0 Imp Null", "-1"},        {"TypeName(Null And 0)", "Integer"},
    };
    ExpectShown(std::begin(cases), std::end(cases));
}

TEST(Interpreter, ValuesPrintAsVBScriptPrintsThem)
{
    // Empty prints as nothing, so "1, Empty, 2" leaves two spaces. Doubles print with at most 15
    // significant digits, which turns 0.1 + 0.2 into "0.3". Exponent form starts at 1E15 and below
    // 0.0001. &HFFFF is a 16-bit literal and reads as -1. Doubled quotes inside a string stand for
    // one quote.
    const ExpressionCase cases[] = {
        {"True, False", "True False"}, {"1, Empty, 2", "1  2"}, {"Null", "Null"},
        {"1 / 3", "0.333333333333333"}, {"0.1 + 0.2", "0.3"},  {"1E20", "1E+20"},
        {"0.0001", "0.0001"},          {"0.00001", "1E-05"},   {"-1.5E-7", "-1.5E-07"},
        {"123456789012345", "123456789012345"}, {"1E15", "1E+15"}, {"&HFFFF", "-1"},
        {"\"a\" & Null & 1.5 & True", "a1.5True"}, {"2147483647 + 1", "2147483648"},
        {"-0.0", "0"},                 {"\"\"\"q\"\"\"", "\"q\""},
    };
    ExpectShown(std::begin(cases), std::end(cases));
}

TEST(Interpreter, ArithmeticPromotesLikeVBScript)
{
    const ExpressionCase cases[] = {
        {"TypeName(32767)", "Integer"},       {"TypeName(32767 + 1)", "Long"},
        {"TypeName(2147483647 + 1)", "Double"}, {"TypeName(True + True)", "Integer"},
        {"True + True", "-2"},                {"TypeName(6 / 3)", "Double"},
        {"\"1\" + 1", "2"},                   {"TypeName(\"1\" + 1)", "Double"},
        {"\"1\" + \"1\"", "11"},              {"Empty + \"x\"", "x"},
        {"TypeName(Empty + Empty)", "Integer"}, {"2.5 \\ 1", "2"},
        {"3.5 \\ 1", "4"},                    {"CLng(2.5)", "2"},
        {"CLng(-3.5)", "-4"},                 {"TypeName(Null + 1)", "Null"},
        {"TypeName(-32768 - 1)", "Long"},     {"TypeName(5 \\ 2)", "Integer"},
        {"TypeName(&H8000 And 1)", "Integer"}, {"TypeName(70000 And 1)", "Long"},
        {"VarType(&h10&)", "2"},              {"VarType(&hFFFFFFFF&)", "2"},
        {"&hFFFFFFFF&", "-1"},                {"VarType(&hFFFF&)", "3"},
        {"&hFFFF&", "65535"},                 {"VarType(&h7FFF&)", "2"},
        {"VarType(&hFFFF8000&)", "2"},        {"VarType(&hFFFF7FFF&)", "3"},
    };
    ExpectShown(std::begin(cases), std::end(cases));
}

TEST(Interpreter, Comparisons)
{
    // A numeric string compares as a number ("10" = 10), and a string that is not numeric sorts
    // above any number. String comparison is case-sensitive, Empty equals both 0 and "", and Null
    // = Null is Null rather than True.
    const ExpressionCase cases[] = {
        {"\"10\" = 10", "True"},   {"\"abc\" > 5", "True"},   {"5 < \"abc\"", "True"},
        {"\"a\" < \"b\"", "True"}, {"\"a\" = \"A\"", "False"}, {"Empty = 0", "True"},
        {"Empty = \"\"", "True"},  {"Null = Null", "Null"},   {"1.5 >= 1", "True"},
        {"True = -1", "True"},     {"2147483647 < 2147483648", "True"},
    };
    ExpectShown(std::begin(cases), std::end(cases));
}

TEST(Interpreter, Builtins)
{
    // Hex follows the argument's width: -1 is an Integer and gives four digits, while -2147352567
    // is a Long and gives eight. 1.5 rounds to 2 first. In Replace the start argument drops the
    // text before it ("abcabc" from 3 leaves "cac"), a start beyond the length gives "", an empty
    // search text leaves the input unchanged, and a count of 2 replaces only the first two
    // matches.
    const ExpressionCase cases[] = {
        {"Hex(-2147352567)", "80020009"}, {"Hex(&H80020009)", "80020009"}, {"Hex(-1)", "FFFF"},
        {"Hex(255)", "FF"},               {"Hex(65535)", "FFFF"},
        {"Hex(\"255\")", "FF"},           {"Hex(Null)", "Null"},          {"Hex(Empty)", "0"},
        {"Hex(1.5)", "2"},                {"Chr(65) & Chr(128)", "A\xE2\x82\xAC"},
        {"Len(\"abc\")", "3"},            {"Len(123)", "3"},              {"Len(Empty)", "0"},
        {"Len(Null)", "Null"},            {"Len(vbCrLf)", "2"},           {"Len(vbCr & vbLf)", "2"},
        {"Replace(\"aXbXc\", \"X\", \"-\")", "a-b-c"},
        {"Replace(\"aXbxc\", \"x\", \"-\", 1, -1, 1)", "a-b-c"},
        {"Replace(\"abcabc\", \"b\", \"\", 3)", "cac"},
        {"Replace(\"aaa\", \"a\", \"b\", 1, 2)", "bba"},
        {"Replace(\"abc\", \"\", \"x\")", "abc"},
        {"Replace(\"abc\", \"b\", \"x\", 9)", ""},
        {"AscW(ChrW(8364))", "8364"},     {"Asc(\"A\")", "65"},
        {"UCase(\"ab\") & LCase(\"CD\")", "ABcd"}, {"Mid(\"abcdef\", 2, 3)", "bcd"},
        {"Left(\"abc\", 5) & Right(\"abc\", 2)", "abcbc"}, {"InStr(\"abcabc\", \"c\")", "3"},
        {"InStr(4, \"abcabc\", \"C\", 1)", "6"}, {"Trim(\"  a \") & \"|\"", "a|"},
        {"IsEmpty(x) And IsNull(Null)", "True"}, {"IsNumeric(\"1e3\") & IsNumeric(\"x\")", "TrueFalse"},
        {"CInt(\"12\") + CDbl(\"0.5\")", "12.5"}, {"CBool(\"true\") & CStr(7)", "True7"},
    };
    for (const ExpressionCase& c : cases) {
        std::string shown = Show(c.expression);
        // A row marked "<error>" only needs Show's text to begin with "<error"; rfind with
        // position 0 tests for that prefix.
        if (std::string(c.shown) == "<error>")
            EXPECT_EQ(shown.rfind("<error", 0), 0u) << c.expression << " -> " << shown;
        else
            EXPECT_EQ(shown, c.shown) << c.expression;
    }
}

TEST(Interpreter, VariablesNamesAndStatementSyntax)
{
    // Covers names that ignore case (Total, total, TOTAL), the _ line continuation, : as statement
    // separator, ' comments, Let, "(1) + 2" parsed as one expression, a bare Echo printing an
    // empty line, and an unset variable printing as Empty, hence the two spaces in "ab  2".
    ScriptRun run = RunScriptText("DIM Total: total = 1 + _\n"
                                  "   2\n"
                                  "wscript.ECHO TOTAL, \"it's\" ' a comment\n"
                                  "Let s = \"a\" : s = s & \"b\"\n"
                                  "WScript.Echo (1) + 2, 3\n"
                                  "WScript.Echo\n"
                                  "WScript.Echo s, unset, Len(s)\n"
                                  "Set o = Nothing: WScript.Echo o Is Nothing, IsObject(o), TypeName(o)\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 it's\n3 3\n\nab  2\nTrue True Nothing\n");
}

TEST(Interpreter, TextIsUtf8OutsideAndUtf16Inside)
{
    // Len counts UTF-16 units: "Grüße €" is 7, and Mid at position 4 is ß, whose AscW is 223.
    ScriptRun run = RunScriptText("s = \"Grüße €\"\nWScript.Echo s, Len(s), AscW(Mid(s, 4, 1))");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Grüße € 7 223\n");
}

// An unhandled error: one line on standard error, exit status 1, the output
// before it kept and nothing after it run.
TEST(Interpreter, UnhandledErrorsPrintOneLineAndStop)
{
    // A script and the whole standard-error text it must produce. The format is "error <hex code>
    // (<source>): <description> (line n)", followed by the failing name in quotes whenever one is
    // known.
    struct Case {
        const char* script;
        const char* err;
    };
    const Case cases[] = {
        {"WScript.Echo 1\nx = 1 / 0\nWScript.Echo 2", "error 0x800A000B (tshost): Division by zero (line 2)\n"},
        {"x = y.Foo", "error 0x800A01A8 (tshost): Object required: 'y' (line 1)\n"},
        {"Set x = 5", "error 0x800A01A8 (tshost): Object required (line 1)\n"},
        {"Set x = Nothing\nx.Foo 1", "error 0x800A005B (tshost): Object variable not set: 'x' (line 2)\n"},
        {"Option Explicit\nDim a\na = b", "error 0x800A01F4 (tshost): Variable is undefined: 'b' (line 3)\n"},
        {"Option Explicit\nc = 1", "error 0x800A01F4 (tshost): Variable is undefined: 'c' (line 2)\n"},
        {"x = Len()", "error 0x800A01C2 (tshost): Wrong number of arguments or invalid property assignment: "
                      "'Len' (line 1)\n"},
        {"x = Hex(1, 2)", "error 0x800A01C2 (tshost): Wrong number of arguments or invalid property assignment: "
                          "'Hex' (line 1)\n"},
        {"vbCr = 1", "error 0x800A01F5 (tshost): Illegal assignment: 'vbCr' (line 1)\n"},
        {"x = CInt(40000)", "error 0x800A0006 (tshost): Overflow (line 1)\n"},
        {"x = \"a\" * 2", "error 0x800A000D (tshost): Type mismatch (line 1)\n"},
        {"x = Chr(300)", "error 0x800A0005 (tshost): Invalid procedure call or argument (line 1)\n"},
        {"x = CStr(Null)", "error 0x800A005E (tshost): Invalid use of Null (line 1)\n"},
        {"WScript.Sleep 0\nWScript.Sleep -1", "error 0x800A0005 (tshost): Invalid procedure call or argument: "
                                              "'WScript.Sleep' (line 2)\n"},
        {"Frobnicate 1", "error 0x800A000D (tshost): Type mismatch: 'Frobnicate' (line 1)\n"},
        {"WScript.Frob", "error 0x800A01B6 (tshost): Object doesn't support this property or method: "
                         "'WScript.Frob' (line 1)\n"},
        {"Err.Raise vbObjectError + 1, \"Me\", \"Boom\"", "error 0x80040001 (Me): Boom (line 1)\n"},
        {"Err.Raise 13", "error 0x800A000D (tshost): Type mismatch (line 1)\n"},
    };
    // Every case must exit with status 1 and print exactly its one error line.
    for (const Case& c : cases) {
        ScriptRun run = RunScriptText(c.script);
        EXPECT_EQ(run.status, 1) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
    }
    // The first case is run again to show that output before the error is kept ("1") and the
    // statement after it never runs ("2" is missing).
    ScriptRun first = RunScriptText(cases[0].script);
    EXPECT_EQ(first.out, "1\n");
}

TEST(Interpreter, SyntaxErrorIsReportedBeforeAnythingRuns)
{
    ScriptRun run = RunScriptText("WScript.Echo 1\nWScript.Echo 2\nx = (1 +\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error 0x800A03EA (tshost): Expected expression, found end of statement (line 3, column 9)\n");
}

TEST(Interpreter, ResumeNextRecordsTheErrorAndSkipsTheStatement)
{
    ScriptRun run = RunScriptText("x = 5\n"
                                  "On Error Resume Next\n"
                                  "x = 1 / 0\n"
                                  "WScript.Echo x, Err.Number, Hex(Err.Number), Err.Source, Err.Description\n"
                                  "WScript.Echo Err\n"
                                  "Err.Clear\n"
                                  "WScript.Echo Err.Number, \"[\" & Err.Description & \"]\"\n"
                                  "Err.Raise vbObjectError + 513, \"Mine\", \"Custom\"\n"
                                  "WScript.Echo Err.Number, Hex(Err.Number), Err.Source, Err.Description\n"
                                  "y.Foo\n"
                                  "WScript.Echo Err.Number\n"
                                  "On Error GoTo 0\n"
                                  "WScript.Echo Err.Number\n"
                                  "x = 1 / 0\n"
                                  "WScript.Echo \"not reached\"\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "5 11 B tshost Division by zero\n"
                       "11\n"
                       "0 []\n"
                       "-2147220991 80040201 Mine Custom\n"
                       "424\n"
                       "0\n");
    EXPECT_EQ(run.err, "error 0x800A000B (tshost): Division by zero (line 14)\n");
}

TEST(Interpreter, ErrPropertiesCanBeWritten)
{
    // Err properties can be set without Raise; nothing is raised, so the script goes on and prints
    // them back.
    ScriptRun run = RunScriptText("Err.Number = 7: Err.Description = \"d\": Err.Source = \"s\"\n"
                                  "WScript.Echo Err.Number, Err.Description, Err.Source");
    EXPECT_EQ(run.out, "7 d s\n");
}

TEST(Interpreter, QuitEndsTheScriptWithItsStatus)
{
    // Quit ends the script even under On Error Resume Next, and its argument becomes the exit
    // status; without an argument the status is 0.
    ScriptRun run = RunScriptText("WScript.Echo \"a\"\nOn Error Resume Next\nWScript.Quit 3\nWScript.Echo \"b\"");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "a\n");
    EXPECT_EQ(RunScriptText("WScript.Quit").status, 0);
}

TEST(Interpreter, ScriptInformation)
{
    // The script runs as /tmp/test.vbs, so ScriptName is its last path part and ScriptFullName is
    // the whole path.
    EXPECT_EQ(Show("WScript.ScriptName, WScript.ScriptFullName"), "test.vbs /tmp/test.vbs");
}

TEST(Interpreter, CreateObjectOfAnUnknownClassFails)
{
    tstest::TestRegistry registry;
    // The failed Set is skipped under Resume Next, so o stays Empty and Err carries the
    // description.
    ScriptRun run = RunScriptText("On Error Resume Next\n"
                                  "Set o = CreateObject(\"No.Such.Class\")\n"
                                  "WScript.Echo Err.Number <> 0, IsEmpty(o)\n"
                                  "WScript.Echo Err.Description");
    // The system's text and the name read as one sentence.
    EXPECT_EQ(run.out, "True True\nThe class string is not valid: 'No.Such.Class'\n") << run.err;
}

// Dates through the one calendar helper: parts, serials, arithmetic and
// the intervals of DateAdd and DateDiff, none of them on today's date.
TEST(Interpreter, DatesAndTheirBuiltins)
{
    // DateSerial carries overflow: month 13 becomes January of the next year, day 0 becomes the
    // last day of the month before (2/29 in 2024), and year 26 means 2026. A date with no time
    // part prints without one. Date plus number stays a Date, and date minus date gives days.
    // DateAdd "m" clamps to the month's end (1/31 + 1 month = 2/28). DateDiff counts boundaries
    // crossed, so 12/31 to 1/1 is one year, and Saturday to Sunday is one "ww". FormatNumber's
    // third argument 0 drops the leading zero, the fourth (-1) puts negatives in parentheses, and
    // the fifth (0) turns grouping off.
    const ExpressionCase cases[] = {
        {"DateSerial(2026, 12, 31)", "12/31/2026"},
        {"DateSerial(2026, 13, 1)", "1/1/2027"},
        {"DateSerial(2024, 3, 0)", "2/29/2024"},
        {"DateSerial(26, 1, 2)", "1/2/2026"},
        {"TimeSerial(13, 5, 9)", "1:05:09 PM"},
        {"TimeSerial(0, 0, 0)", "12:00:00 AM"},
        {"DateSerial(2026, 1, 31) + TimeSerial(23, 59, 59)", "1/31/2026 11:59:59 PM"},
        {"TypeName(DateSerial(2026, 1, 1) + 1), DateSerial(2026, 1, 1) + 1", "Date 1/2/2026"},
        {"DateSerial(2026, 3, 1) - DateSerial(2026, 2, 1)", "28"},
        {"Year(\"7/4/2026 6:30 PM\"), Month(\"7/4/2026\"), Day(\"2026-07-04\")", "2026 7 4"},
        {"Hour(\"7/4/2026 6:30 PM\"), Minute(\"6:30:15 PM\"), Second(\"6:30:15 PM\")", "18 30 15"},
        {"Weekday(DateSerial(2026, 12, 12)), Weekday(DateSerial(2026, 12, 12), vbMonday)", "7 6"},
        {"Weekday(DateSerial(1899, 12, 30)), Weekday(DateSerial(100, 1, 1))", "7 6"},
        {"CDate(\"12/31/2026 1:05:09 PM\")", "12/31/2026 1:05:09 PM"},
        {"CDate(45000)", "3/15/2023"},
        {"IsDate(\"2/29/2024\"), IsDate(\"2/30/2024\"), IsDate(\"x\"), IsDate(1), IsDate(Now)",
         "True False False False True"},
        {"DateAdd(\"m\", 1, DateSerial(2026, 1, 31))", "2/28/2026"},
        {"DateAdd(\"yyyy\", -1, DateSerial(2024, 2, 29))", "2/28/2023"},
        {"DateAdd(\"q\", 2, DateSerial(2026, 11, 15))", "5/15/2027"},
        {"DateAdd(\"d\", 40, DateSerial(2026, 12, 1))", "1/10/2027"},
        {"DateAdd(\"ww\", 1, DateSerial(2026, 12, 28))", "1/4/2027"},
        {"DateAdd(\"h\", 25, \"12/31/2026 11:00 PM\")", "1/2/2027"},
        {"DateAdd(\"n\", -90, DateSerial(2026, 1, 1))", "12/31/2025 10:30:00 PM"},
        {"DateDiff(\"d\", DateSerial(2026, 1, 1), DateSerial(2026, 12, 31))", "364"},
        {"DateDiff(\"m\", DateSerial(2026, 1, 31), DateSerial(2026, 2, 1))", "1"},
        {"DateDiff(\"yyyy\", DateSerial(2026, 12, 31), DateSerial(2027, 1, 1))", "1"},
        {"DateDiff(\"h\", \"1/1/2026 10:59 PM\", \"1/1/2026 11:00 PM\")", "1"},
        {"DateDiff(\"s\", TimeSerial(1, 0, 0), TimeSerial(0, 0, 0))", "-3600"},
        {"DateDiff(\"ww\", DateSerial(2026, 12, 12), DateSerial(2026, 12, 13))", "1"},
        {"DateDiff(\"w\", DateSerial(2026, 12, 1), DateSerial(2026, 12, 15))", "2"},
        {"vbSunday = Weekday(DateSerial(2026, 12, 13))", "True"},
        {"DatePart(\"yyyy\", \"12/12/2026\"), DatePart(\"q\", \"12/12/2026\"), DatePart(\"y\", \"12/12/2026\")",
         "2026 4 346"},
        {"DatePart(\"w\", \"12/12/2026\"), DatePart(\"w\", \"12/12/2026\", vbMonday)", "7 6"},
        {"DatePart(\"ww\", \"1/1/2026\"), DatePart(\"ww\", \"1/4/2026\"), DatePart(\"ww\", \"12/31/2026\")", "1 2 53"},
        {"DatePart(\"h\", \"6:30 PM\"), DatePart(\"n\", \"6:30 PM\")", "18 30"},
        {"FormatDateTime(\"12/12/2026 1:05:09 PM\", vbLongDate)", "Saturday, December 12, 2026"},
        {"FormatDateTime(\"12/12/2026 1:05:09 PM\", vbShortDate)", "12/12/2026"},
        {"FormatDateTime(\"12/12/2026 1:05:09 PM\", vbLongTime)", "1:05:09 PM"},
        {"FormatDateTime(\"12/12/2026 1:05:09 PM\", vbShortTime)", "13:05"},
        {"FormatDateTime(\"12/12/2026 1:05:09 PM\")", "12/12/2026 1:05:09 PM"},
        {"FormatNumber(1234567.891)", "1,234,567.89"},
        {"FormatNumber(0.25, 3, 0)", ".250"},
        {"FormatNumber(-1234.5, 1, -1, -1, 0)", "(1234.5)"},
        {"FormatNumber(-0.001)", "0.00"},
        {"FormatPercent(0.256)", "25.60%"},
        {"FormatPercent(1, 0)", "100%"},
    };
    ExpectShown(std::begin(cases), std::end(cases));
    // An unknown interval fails as an invalid argument. Show returns a runtime error as the whole
    // error line, newline included, wrapped in angle brackets.
    EXPECT_EQ(Show("DateAdd(\"x\", 1, Now)"), "<error 0x800A0005 (tshost): Invalid procedure call or argument (line 1)\n>");
    EXPECT_EQ(Show("Year(\"soon\")"), "<error 0x800A000D (tshost): Type mismatch (line 1)\n>");
    // Month of Null yields Null instead of raising the Type mismatch that an unparsable string
    // such as "soon" raises.
    EXPECT_EQ(Show("IsNull(Month(Null))"), "True");
}

} // namespace
