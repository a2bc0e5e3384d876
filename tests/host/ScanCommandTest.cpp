// tshost scan end to end: the real tshost, the real form module registered
// into a registry of the test's own, and the example batches.
#include "HostProcessFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Paths are built on TS_SOURCE_DIR so the example forms and batches are found whatever the working
// directory.
const std::string kForms = std::string(TS_SOURCE_DIR) + "/examples/forms/";

// getline drops each \n, so a final newline gives no empty last line, and row counts equal the
// sheets plus the header. A \r stays in its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Cuts a table row into its blank-separated cells.
std::vector<std::string> Cells(const std::string& row)
{
    // Runs of blanks split cells, so an empty table cell disappears instead of yielding an empty
    // string. Indexes into the result hold only for rows with no gaps before them.
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string cell; in >> cell;)
        cells.push_back(cell);
    return cells;
}

// A form that reads line 1 of a 6-column grid twice: "A1" with the letters
// ABCDE, and "a1" (the same field, other case) with VWXYZ. A sheet line
// "A@" marks column 1, "@B" column 5, "C@" columns 1 and 2.
constexpr const char* kTinyForm = "FRM=MC N N 1 0 1 1 1 5 L 1 5 ABCDE\n"
                                  "##A1\n"
                                  "FRM=MC N N 1 0 1 1 1 5 L 1 5 ABCDE\n"
                                  "##Second\n"
                                  "FRM=MC N N 1 0 1 1 1 5 L 1 5 VWXYZ\n"
                                  "##a1\n";

// Each test runs after the scanner module has been registered. The ASSERT in SetUp ends the test
// when Register exits nonzero, printing its standard error.
class ScanCommand : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_SCANNER_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // args is taken by value, so scan is prepended without touching the caller's list. input goes
    // to the host's standard input.
    ProcessResult Scan(std::vector<std::string> args, const std::string& input = {})
    {
        args.insert(args.begin(), "scan");
        return Host(std::move(args), input);
    }
};

TEST_F(ScanCommand, FiftyQuestionBatchReportsFailingSheetsOnTheirRows)
{
    ProcessResult r = Scan({"--form", kForms + "exam50.form", kForms + "sheets50.txt"});
    // Status 1 means some sheets failed while all five were still reported: the six lines are the
    // header and one row per sheet.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tshost scan: 2 of 5 sheets failed\n");
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;

    std::vector<std::string> header = Cells(lines[0]);
    // One sheet column, three identity fields, 50 answers and the score give 1 + 3 + 50 + 1 = 55
    // cells.
    ASSERT_EQ(header.size(), 1u + 3 + 50 + 1);
    EXPECT_EQ(header[0], "sheet");
    EXPECT_EQ(header[1], "SID");
    EXPECT_EQ(header[4], "A1");
    EXPECT_EQ(header[53], "A50");
    EXPECT_EQ(header[54], "Score");

    std::vector<std::string> clean = Cells(lines[1]);
    ASSERT_EQ(clean.size(), header.size());
    EXPECT_EQ(clean[0], "1");
    EXPECT_EQ(clean[1], "4711000123");
    EXPECT_EQ(clean[2], "E");
    EXPECT_EQ(clean[3], "107");
    EXPECT_EQ(clean[54], "99");

    EXPECT_EQ(Cells(lines[3])[1], "?000000001"); // double-marked id column
    // A failing sheet keeps its place, with the error, file and source line in place of its
    // fields.
    EXPECT_EQ(lines[4], "4      error: Id check failed at Col: 1 (" + kForms + "sheets50.txt line 9)");
    EXPECT_EQ(lines[5],
              "5      error: Line index out of bounds: max=30 index=31 (" + kForms + "sheets50.txt line 11)");
}

TEST_F(ScanCommand, FixedFormBatchGivesEveryFieldAndGoesOnAfterFailures)
{
    ProcessResult r = Scan({"--fixed25", "--format", "csv", kForms + "sheets25.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tshost scan: 2 of 7 sheets failed\n");
    std::string file = kForms + "sheets25.txt";
    std::string answers1to9 = "C,C,C,C,C,C,C,C,C";
    std::string sixteenEmpty(16, ',');
    std::string noFields(29 + 1, ','); // a failing row: 29 empty fields, then the error
    // 29 is four identity fields plus 25 answers. In row 6 there are nine answers, then
    // sixteenEmpty leaves A10 to A25 empty, and the final comma leaves the error empty. Row 3 is a
    // blank sheet that still succeeds with score 0.
    EXPECT_EQ(r.out,
              "sheet,file,line,StudentId,QuizId,QuizVersion,SubjectiveScore,"
              "A1,A2,A3,A4,A5,A6,A7,A8,A9,A10,A11,A12,A13,A14,A15,A16,A17,A18,A19,A20,A21,A22,A23,A24,A25,error\r\n"
              "1," + file + ",4,4711000123,042,B,85,A,B,C,D,E,A,B,C,D,E,A,B,C,D,E,A,B,C,D,E,A,B,C,D,E,\r\n"
              "2," + file + ",7,0815000042,042,A,50,E,D,C,B,A,E,D,C,B,A,E,D,C,B,,,,,,,,,,,,\r\n"
              "3," + file + ",9,,,,0,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
              "4," + file + ",11,12?4567890,042,?,0,AB,A,A,A,A,A,A,A,A,AE,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,\r\n"
              "5," + file + ",13" + noFields + "Line index out of bounds: max=30 index=31\r\n"
              "6," + file + ",15,4711000125,042,B,0," + answers1to9 + sixteenEmpty + ",\r\n"
              "7," + file + ",17" + noFields + "Sheet line has the unknown escape \\q at column 5\r\n");
}

TEST_F(ScanCommand, CsvAndJsonQuoteAndEscapeAndMergeKeysAsTheFieldRuleDoes)
{
    std::string form = Write("tiny.form", kTinyForm);
    std::string sheets = Write("a,\"b\".txt", "A@\n# comment\n@B\r\nC@\n\\q\n");

    ProcessResult csv = Scan({"--form", form, "--cols", "6", "--format", "csv", sheets});
    EXPECT_EQ(csv.status, 1) << csv.err;
    std::string file = "\"" + (dir_ / "a,\"\"b\"\".txt").string() + "\"";
    // "a1" is the field "A1" again: one column, first spelling, later value.
    EXPECT_EQ(csv.out, "sheet,file,line,A1,Second,error\r\n"
                       "1," + file + ",1,V,A,\r\n"
                       "2," + file + ",3,Z,E,\r\n"
                       "3," + file + ",4,?,?,\r\n"
                       "4," + file + ",5,,,Sheet line has the unknown escape \\q at column 1\r\n");

    // Options also take the --name=value form. JSON escapes the quotes in the path and the
    // backslash in the message, and a failing sheet has error in place of fields.
    ProcessResult json = Scan({"--form=" + form, "--cols=6", "--format=json", sheets});
    EXPECT_EQ(json.status, 1) << json.err;
    std::string jsonFile = "\"" + (dir_ / "a,\\\"b\\\".txt").string() + "\"";
    EXPECT_EQ(json.out, "[\n"
                        " {\"sheet\":1,\"file\":" + jsonFile + ",\"line\":1,\"fields\":{\"A1\":\"V\",\"Second\":\"A\"}},\n"
                        " {\"sheet\":2,\"file\":" + jsonFile + ",\"line\":3,\"fields\":{\"A1\":\"Z\",\"Second\":\"E\"}},\n"
                        " {\"sheet\":3,\"file\":" + jsonFile + ",\"line\":4,\"fields\":{\"A1\":\"?\",\"Second\":\"?\"}},\n"
                        " {\"sheet\":4,\"file\":" + jsonFile + ",\"line\":5,"
                        "\"error\":\"Sheet line has the unknown escape \\\\q at column 1\"}\n"
                        "]\n");
}

TEST_F(ScanCommand, CleanBatchFromStandardInputExitsZero)
{
    std::string form = Write("tiny.form", kTinyForm);
    // - reads the sheets from standard input, and @@ is a sheet with no marks.
    ProcessResult r = Scan({"--form", form, "--cols", "6", "-"}, "A@\n@@\n");
    // With no failed sheet the status is 0 and nothing goes to standard error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The blank answer keeps its place; trailing blanks are not printed.
    EXPECT_EQ(r.out, "sheet  A1  Second\n"
                     "1      V   A\n"
                     "2\n");
}

TEST_F(ScanCommand, BadDefinitionStopsBeforeAnySheetWithItsMessageInUtf8)
{
    // 0xE9 is "e acute" in Windows-1252.
    std::string form = Write("bad.form", "\xE9t\xE9 FRM\n");
    std::string sheets = Write("s.txt", "A@\n");
    ProcessResult r = Scan({"--form", form, "--cols", "6", sheets});
    // Status 1 with empty output: a bad definition ends the run before any sheet is read. The
    // message shows the definition's bytes re-encoded, with 0xE9 becoming C3 A9.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tshost scan: form definition \"" + form +
                         "\": All form command must start with FRM=. Found: \xC3\xA9t\xC3\xA9 FRM\n");
}

TEST_F(ScanCommand, CommandLineErrors)
{
    std::string form = Write("tiny.form", kTinyForm);
    std::string sheets = Write("s.txt", "A@\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every case is a usage error: status 2, nothing on standard output, and the usage line after
    // the message. 99999999999 overflows int32 and is refused with the same wording as 0 and -3.
    const Case cases[] = {
        {{}, "give --form FILE or --fixed25"},
        {{"--fixed25"}, "no sheet files given"},
        {{"--form"}, "--form needs a value"},
        {{"--form", form, "--fixed25", sheets}, "--form and --fixed25 exclude each other"},
        {{"--fixed25", "--cols", "8", sheets}, "the fixed 25-answer form always has 12 columns"},
        {{"--form", form, "--cols", "0", sheets}, "--cols needs a whole number from 1 to 2147483647, not '0'"},
        {{"--form", form, "--cols", "-3", sheets}, "--cols needs a whole number from 1 to 2147483647, not '-3'"},
        {{"--form", form, "--cols", "99999999999", sheets},
         "--cols needs a whole number from 1 to 2147483647, not '99999999999'"},
        {{"--form", form, "--format", "xml", sheets}, "unknown format 'xml' (table, csv or json)"},
        {{"--fixed25", "--verbose", sheets}, "unknown option '--verbose'"},
    };
    for (const Case& c : cases) {
        ProcessResult r = Scan(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "tshost scan: " + c.message +
                             "\nusage: tshost scan (--form FILE | --fixed25) [--cols N] [--format table|csv|json] "
                             "SHEETS...\n");
    }

    // --help is not an error: it gives status 0 with the usage on standard output.
    ProcessResult help = Scan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--fixed25"), std::string::npos);

    // An unreadable sheet file gives status 1, not 2, and nothing is printed even for the readable
    // sheets listed before it.
    ProcessResult missing = Scan({"--fixed25", sheets, (dir_ / "nothere.txt").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "tshost scan: cannot read sheet file \"" + (dir_ / "nothere.txt").string() +
                               "\": No such file or directory\n");
}

// More than 300 sheets on a terminal: a progress bar on standard error,
// erased at the end; the report on standard output is unchanged.
TEST_F(ScanCommand, LongBatchShowsProgressOnATerminal)
{
    std::string form = Write("tiny.form", kTinyForm);
    std::string batch;
    for (int i = 0; i < 301; ++i)
        batch += "A@\n";
    std::string sheets = Write("many.txt", batch);
    // The third argument runs the host as on a terminal, and 301 sheets pass the 300-sheet
    // threshold named above.
    ProcessResult r = Host({"scan", "--form", form, "--cols", "6", sheets}, {}, true);
    EXPECT_EQ(r.status, 0);
    const std::string& terminal = r.err;
    EXPECT_NE(terminal.find("301/301 sheets, 0 failed"), std::string::npos) << terminal;
    ASSERT_GE(terminal.size(), 4u);
    // The bar ends with CR and the ANSI erase-to-end-of-line sequence, which leaves the terminal
    // line blank.
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K");

    std::vector<std::string> lines = Lines(r.out);
    // There are 302 lines, the header and 301 rows, the same as without the bar.
    ASSERT_EQ(lines.size(), 302u);
    EXPECT_EQ(lines[301], "301    V   A");
}

} // namespace
