// The shared case folding: what folds and what does not, and the order the
// form language's tables rely on.
#include "platform/values/TextCase.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCase, FoldsOnlyTheLettersOfItsRange)
{
    // ASCII: letters only; '@', '[', '`' and '{' border the letter ranges.
    EXPECT_EQ("abc@[`{z09_", AsciiLowered("ABC@[`{Z09_"));
    EXPECT_EQ(u"\u00c9t\u00e9", AsciiLowered(u"\u00c9T\u00e9")); // Latin-1 letters untouched
    EXPECT_TRUE(EqualsAsciiNoCase(u"TrUe", "true"));
    EXPECT_FALSE(EqualsAsciiNoCase(u"tru\u00c9", "true"));
    EXPECT_FALSE(EqualsAsciiNoCase("abc", "ab"));

    // Latin-1: the accented letters fold both ways; the multiplication and
    // division signs, y with diaeresis (its capital is not Latin-1) and the
    // units beyond do not.
    const struct {
        char16_t upper, lower;
    } pairs[] = {{u'A', u'a'}, {u'Z', u'z'}, {0xC0, 0xE0}, {0xDE, 0xFE}, {0xC9, 0xE9}};
    for (const auto& p : pairs) {
        EXPECT_EQ(p.lower, Latin1Lower(p.upper));
        EXPECT_EQ(p.upper, Latin1Upper(p.lower));
    }
    for (char16_t unchanged : {char16_t(0xD7), char16_t(0xF7), char16_t(0xFF), char16_t(0xDF), char16_t(0x100),
                               char16_t(u'@'), char16_t(u'[')}) {
        EXPECT_EQ(unchanged, Latin1Lower(unchanged));
        EXPECT_EQ(unchanged, Latin1Upper(unchanged));
    }
    EXPECT_EQ(static_cast<char>(0xE9), Latin1Lower(static_cast<char>(0xC9))); // signed char input
}

TEST(TextCase, ComparesAndFindsWithoutRegardToCase)
{
    // Upper-case order: '_' (0x5F) sorts after every letter.
    EXPECT_LT(CompareAsciiNoCase("abc", "ABD"), 0);
    EXPECT_EQ(CompareAsciiNoCase("Key_1", "KEY_1"), 0);
    EXPECT_GT(CompareAsciiNoCase("a_", "AZ"), 0);
    EXPECT_LT(CompareAsciiNoCase("ab", "abc"), 0);

    EXPECT_EQ(6u, FindAsciiNoCase("<soap:FAULT><Fault>", "fault"));
    EXPECT_EQ(13u, FindAsciiNoCase("<soap:FAULT><Fault>", "fault", 7));
    EXPECT_EQ(std::string_view::npos, FindAsciiNoCase("fault", "faults"));
    EXPECT_EQ(std::string_view::npos, FindAsciiNoCase("fault", "a", 9));
}

} // namespace
