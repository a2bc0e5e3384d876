// The sample forms and sheets under examples/forms decode as their comments say,
// through the definitions and through the fixed form.
#include "GridFixture.h"

#include "scanner/core/Form25SFields.h"
#include "scanner/core/FormInterpreter.h"
#include "sheetfile/SheetFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TsScanner;
using scan::ReadSheetText;
using namespace TsScannerTest;

namespace {

// Opens the file from the source tree in binary mode, so its bytes arrive unchanged. A missing
// file is recorded as a failure that names it, but the test goes on with whatever the stream
// yields.
std::string ReadExample(const std::string& name)
{
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/examples/forms/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A count of zero or less gives an empty string; Repeat("ABCDE", 5) gives the 25 answers A, B, C,
// D, E, A, … of the first sheet.
std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int k = 0; k < times; ++k)
        out += piece;
    return out;
}

// The answers A1 to An of the field table, one character each.
std::string Answers(const FormInterpreter& form, int first, int last)
{
    // The field texts of A<first> to A<last> are appended whole, so for 1 to 25 the result is
    // compared character by character with a 25-character expected string.
    std::string out;
    for (int k = first; k <= last; ++k)
        out += form.GetField("A" + std::to_string(k));
    return out;
}

// One row per sheet, in file order; a row that gives only a message leaves every other member
// empty.
struct Expected {
    std::string error{};  // empty for a sheet that decodes
    std::string sid{}, version{}, quiz{}, score{}, answers{};
};

// One interpreter is reused for every sheet, so each sheet is decoded on top of the state the
// previous one left.
TEST(Examples, Sheets25ThroughTheDefinition)
{
    FormInterpreter form;
    form.LoadDefinition(ReadExample("sheet25.form"));
    const auto sheets = ReadSheetText(ReadExample("sheets25.txt"));
    const Expected expected[] = {
        {"", "4711000123", "B", "042", "85", Repeat("ABCDE", 5)},
        {"", "0815000042", "A", "042", "50", "EDCBAEDCBAEDCB" + std::string(11, ' ')},
        {"", std::string(10, ' '), " ", "   ", "0", std::string(25, ' ')},
        {"", "12?4567890", "?", "042", "0", "?AAAAAAAA?" + std::string(15, 'A')},
        {"Line index out of bounds: max=30 index=31"},
        {"", "4711000125", "B", "042", "0", Repeat("C", 9) + std::string(16, ' ')},
        {"Sheet line has the unknown escape \\q at column 5"},
    };
    // Asserting equal sizes keeps expected[i] in range for every sheet the reader returned.
    ASSERT_EQ(sheets.size(), std::size(expected));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        // A sheet the file reader already rejected, like the seventh with its unknown escape,
        // never reaches the interpreter; only the reader's message is compared.
        if (!sheets[i].error.empty()) {
            EXPECT_EQ(sheets[i].error, e.error);
            continue;
        }
        // ErrorOf gives the message of what the call threw, or "(no error)"; 12 is the column
        // count of each sheet line.
        std::string error = ErrorOf([&] { form.ProcessGrid(sheets[i].data, 12); });
        EXPECT_EQ(error, e.error.empty() ? "(no error)" : e.error);
        if (!e.error.empty())
            continue;
        EXPECT_EQ(form.GetField("SID"), e.sid);
        EXPECT_EQ(form.GetField("Version"), e.version);
        EXPECT_EQ(form.GetField("Quiz"), e.quiz);
        EXPECT_EQ(form.GetField("Score"), e.score);
        EXPECT_EQ(Answers(form, 1, 25), e.answers);
    }
}

// Sheet 3's blank fields come back empty here rather than as spaces, and Answer gives every marked
// letter ("AB" on sheet 4).
TEST(Examples, Sheets25ThroughTheFixedForm)
{
    const auto sheets = ReadSheetText(ReadExample("sheets25.txt"));
    // The file holds seven sheets, but the loop below runs only over the six rows, so the seventh
    // sheet, which failed to parse, is never decoded here.
    ASSERT_EQ(sheets.size(), 7u);
    struct {
        std::string error{}, sid{}, version{}, quiz{};
        int score = 0, last = 0;
        std::string answer1{}, answer10{};
    } expected[] = {
        {"", "4711000123", "B", "042", 85, 25, "A", "E"},
        {"", "0815000042", "A", "042", 50, 14, "E", "A"},
        {"", "", "", "", 0, 0, "", ""},
        {"", "12?4567890", "?", "042", 0, 25, "AB", "AE"},
        {"Line index out of bounds: max=30 index=31"},
        {"", "4711000125", "B", "042", 0, 9, "C", ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        // A new object per sheet, so no field carries over from an earlier sheet.
        Form25SFields form;
        EXPECT_EQ(ErrorOf([&] { form.DecodeSheet(sheets[i].data); }),
                  expected[i].error.empty() ? "(no error)" : expected[i].error);
        if (!expected[i].error.empty())
            continue;
        EXPECT_EQ(form.StudentId(), expected[i].sid);
        EXPECT_EQ(form.QuizVersion(), expected[i].version);
        EXPECT_EQ(form.QuizId(), expected[i].quiz);
        EXPECT_EQ(form.SubjectiveScore(), expected[i].score);
        // The number of the last filled answer: sheet 2 fills answers 1 to 14, sheet 6 fills 1 to
        // 9.
        EXPECT_EQ(form.LastCompletedAnswer(), expected[i].last);
        EXPECT_EQ(form.Answer(1), expected[i].answer1);
        EXPECT_EQ(form.Answer(10), expected[i].answer10);
    }
}

// Sheet 4 fails the id check and sheet 5 reads past the sheet's 30 lines; both come after the last
// sheet that decodes.
TEST(Examples, Sheets50ThroughTheDefinition)
{
    FormInterpreter form;
    form.LoadDefinition(ReadExample("exam50.form"));
    const auto sheets = ReadSheetText(ReadExample("sheets50.txt"));
    const Expected expected[] = {
        {"", "4711000123", "E", "107", "99", Repeat("ABCDE", 5) + Repeat("EDCBA", 5)},
        {"", std::string(10, ' '), " ", "   ", "0", std::string(50, ' ')},
        {"", "?000000001", "A", "107", "0", Repeat("A", 24) + "?" + Repeat("B", 24) + "?"},
        {"Id check failed at Col: 1"},
        {"Line index out of bounds: max=30 index=31"},
    };
    ASSERT_EQ(sheets.size(), std::size(expected));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        EXPECT_EQ(ErrorOf([&] { form.ProcessGrid(sheets[i].data, 12); }), e.error.empty() ? "(no error)" : e.error);
        if (!e.error.empty())
            continue;
        EXPECT_EQ(form.GetField("SID"), e.sid);
        EXPECT_EQ(form.GetField("Version"), e.version);
        EXPECT_EQ(form.GetField("Quiz"), e.quiz);
        EXPECT_EQ(form.GetField("Score"), e.score);
        EXPECT_EQ(Answers(form, 1, 50), e.answers);
    }
    // The last good sheet's answers stay after the failing ones.
    EXPECT_EQ(form.GetField("A25"), "?");
    // Sheet 3 still counts 50, although its A50 is "?" like its A25.
    EXPECT_EQ(form.LastCompletedAnswer(), 50);
}

}  // namespace
