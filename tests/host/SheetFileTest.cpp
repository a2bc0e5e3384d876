// The sheet-file format: escapes, comments and the cutting of a batch file.
#include "sheetfile/SheetFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace scan;

namespace {

// Runs the body and returns the message of the std::runtime_error it throws, or "<no error>" when
// it returns normally. Any other exception type is not caught and reaches the test.
template <typename F>
std::string ErrorOf(F body)
{
    try {
        body();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// Each case pairs a sheet-file line with the bytes it decodes to: a backslash starts an escape,
// while '@' and a mid-line '#' are plain data. Error columns count from 1 at the offending
// backslash, so "A\q" reports column 2 and a trailing backslash in "AB\" reports column 3.
TEST(SheetLineEscapes, DecodeTheDocumentedEscapes)
{
    struct {
        std::string line;
        std::string data;
    } cases[] = {
        {"@@AB", "@@AB"},
        {"\\n@A", "\n@A"},
        {"\\n\\n@", "\n\n@"},
        {"a\\\\b", "a\\b"},
        {"\\r\\t\\#", "\r\t#"},
        {"\\x00\\x7f\\xFF\\x41", std::string("\0\x7F\xFF" "A", 4)},
        {"#mid", "#mid"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeSheetLine(c.line), c.data) << c.line;

    EXPECT_EQ(ErrorOf([] { DecodeSheetLine("AB\\"); }), "Sheet line ends inside an escape at column 3");
    EXPECT_EQ(ErrorOf([] { DecodeSheetLine("A\\q"); }), "Sheet line has the unknown escape \\q at column 2");
    EXPECT_EQ(ErrorOf([] { DecodeSheetLine("\\x4"); }), "Sheet line has \\x without two hex digits at column 1");
    EXPECT_EQ(ErrorOf([] { DecodeSheetLine("\\xG0"); }), "Sheet line has \\x without two hex digits at column 1");
}

// Every byte value from 0 to 255 goes through the escaper at once. Each encoded line must hold no
// CR or LF, which would split it into two sheet lines. It must not start with '#', which would
// read back as a comment. It must also decode to exactly the input.
TEST(SheetLineEscapes, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    for (const std::string& data : {all, std::string("#@A"), std::string("\n@@"), std::string()}) {
        const std::string line = EscapeSheetLine(data);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(line.substr(0, 1), "#");
        EXPECT_EQ(DecodeSheetLine(line), data);
    }
    // Mark characters stay readable; only the backslash among them is doubled.
    EXPECT_EQ(EscapeSheetLine("@A\\\x7F"), "@A\\\\\\x7F");
}

TEST(SheetFiles, OneSheetPerLineWithCommentsAndErrors)
{
    const auto sheets = ReadSheetText("# a comment\r\n@A\r\n\n\\n@B\nbad\\q\n\\#x\nlast");
    ASSERT_EQ(sheets.size(), 5u);
    EXPECT_EQ(sheets[0].lineNumber, 2u);
    EXPECT_EQ(sheets[0].data, "@A");
    EXPECT_EQ(sheets[1].lineNumber, 4u);
    EXPECT_EQ(sheets[1].data, "\n@B");
    EXPECT_EQ(sheets[2].lineNumber, 5u);
    EXPECT_EQ(sheets[2].error, "Sheet line has the unknown escape \\q at column 4");
    EXPECT_EQ(sheets[3].data, "#x");
    EXPECT_EQ(sheets[4].data, "last");
    EXPECT_TRUE(ReadSheetText("").empty());
}

}  // namespace
