/*
 * Checks the single-byte code page and UTF-8 converters, both through the string helpers and
 * through MultiByteToWideChar and WideCharToMultiByte. Expectations are written as input/output
 * tables and run under SCOPED_TRACE, and every case goes through both paths where both exist. The
 * cases cover a round trip of all 256 bytes, characters outside the code page becoming one default
 * each, size queries, short buffers and bad arguments. They also cover ill-formed UTF-8, lone
 * surrogates, and ASCII runs that split across block boundaries.
 */
#include "platform/values/CodePage.h"

#include <gtest/gtest.h>

#include <string>

TEST(CodePage1252, EveryByteRoundTripsAndTheHighControlsFollowTheTable)
{
    std::string all;
    // Bytes go in ascending order, so wide[b] is the conversion of byte b.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::u16string wide = AnsiToWide(all);
    // The conversion gives exactly one unit per byte.
    ASSERT_EQ(256u, wide.size());
    EXPECT_EQ(all, WideToAnsi(wide));

    struct {
        unsigned char byte;
        char16_t unit;
    } const table[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    // The spot checks include bytes whose unit equals the byte value and bytes whose unit differs
    // from it.
    for (auto [byte, unit] : table) {
        SCOPED_TRACE(static_cast<int>(byte));
        EXPECT_EQ(unit, wide[byte]);
    }
}

TEST(CodePage1252, CharactersOutsideBecomeOneDefaultEach)
{
    struct {
        std::u16string wide;
        std::string ansi;
        bool usedDefault;
    } const cases[] = {
        {u"plain \u00e9\u20ac", "plain \xe9\x80", false},
        {u"a\u0100b", "a?b", true},          // Latin Extended-A
        {u"\u0080\u009F", "??", true},      // C1 controls the code page assigns elsewhere
        {u"x\U0001F600y", "x?y", true},     // a surrogate pair is one character
        {u"\xD800 \xDC00", "? ?", true},     // lone surrogates
        {u"?", "?", false},                  // a real question mark is no default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(c.ansi, WideToAnsi(c.wide));
        // The flag starts at 7, neither 0 nor 1, so the check shows the function really wrote it.
        BOOL used = 7;
        char buffer[16] = {};
        // No default character is given, so the cases show '?' in place of each missing character,
        // and `used` must be set exactly when one was substituted.
        int n = WideCharToMultiByte(CP_ACP, 0, c.wide.data(), static_cast<int>(c.wide.size()), buffer,
                                    sizeof buffer, nullptr, &used);
        EXPECT_EQ(c.ansi, std::string(buffer, static_cast<size_t>(n)));
        EXPECT_EQ(c.usedDefault ? 1 : 0, used);
    }

    const char star = '*';
    char buffer[8] = {};
    // With an explicit default, the one character the code page lacks becomes '*'. `used` is not
    // requested here.
    EXPECT_EQ(3, WideCharToMultiByte(CP_1252, 0, u"a\u4e00b", 3, buffer, sizeof buffer, &star, nullptr));
    EXPECT_EQ("a*b", std::string(buffer, 3));
}

TEST(CodePageApi, LengthsSizeQueriesAndShortBuffers)
{
    // -1: zero-terminated, the terminator is converted and counted too.
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    OLECHAR wide[8];
    std::fill(std::begin(wide), std::end(wide), u'#');
    ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8));
    // Building the string from the bare array works only because the converted terminator landed
    // at wide[3].
    EXPECT_EQ(u"abc", std::u16string(wide));
    // An explicit length stops there, zero bytes included.
    ASSERT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "a\0b", 3, wide, 8));
    EXPECT_EQ(std::u16string(u"a\0b", 3), std::u16string(wide, 3));

    // Too small a buffer fails and writes nothing.
    std::fill(std::begin(wide), std::end(wide), u'#');
    // "abc" with its terminator needs 4 units, so a buffer of 3 fails.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3));
    EXPECT_EQ(u'#', wide[0]);
    char narrow[8];
    std::fill(std::begin(narrow), std::end(narrow), '#');
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", 1, narrow, 2, nullptr, nullptr));
    EXPECT_EQ('#', narrow[0]);
    EXPECT_EQ(3, WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", 1, nullptr, 0, nullptr, nullptr));
    // The four bytes decode to one supplementary character, which takes two units as a surrogate
    // pair.
    EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0));

    // Bad arguments.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 8));
    // A zero source length is refused, not treated as an empty result.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 8));
    // Code page 437 is not supported.
    EXPECT_EQ(0, MultiByteToWideChar(437, 0, "abc", 3, wide, 8));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, -1));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 8));
    BOOL used = 0;
    // For UTF-8, a used-default pointer or a default character is refused even when no character
    // would need it.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 8, nullptr, &used));
    const char dflt = '?';
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 8, &dflt, nullptr));
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, nullptr, 3, narrow, 8, nullptr, nullptr));
}

TEST(CodePageUtf8, DecodingReplacesEachIllFormedPartWithOneReplacement)
{
    struct {
        const char* name;
        std::string bytes;
        std::u16string wide;
    } const cases[] = {
        {"ascii", "abc", u"abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated then ascii", "\xE2\x82" "A", u"\uFFFDA"},
        {"truncated at the end", "A\xF0\x9F\x98", u"A\uFFFD"},
        {"byte never used", "\xFF", u"\uFFFD"},
        {"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // The string helper and the API path must decode each case identically.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example, the two overlong bytes give two replacements, one per byte, while three
        // bytes of a cut-off four-byte sequence give just one.
        EXPECT_EQ(c.wide, Utf8ToWide(c.bytes));
        OLECHAR buffer[16];
        int n = MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), buffer, 16);
        EXPECT_EQ(c.wide, std::u16string(buffer, static_cast<size_t>(n)));
    }
}

TEST(CodePageUtf8, EncodingReplacesLoneSurrogates)
{
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", WideToUtf8(u"\u00e9\u20ac\U0001F600"));
    // A high surrogate followed by a plain unit becomes the three-byte replacement, and the plain
    // unit still follows.
    EXPECT_EQ("a\xEF\xBF\xBD" "b", WideToUtf8(u"a\xD83D" u"b"));
    EXPECT_EQ("\xEF\xBF\xBD", WideToUtf8(u"\xDE00"));
    EXPECT_EQ("\xEF\xBF\xBD\xF0\x9F\x98\x80", WideToUtf8(u"\xD83D\xD83D\xDE00")); // the second high one pairs

    // Between the two 8-bit encodings.
    EXPECT_EQ("\xE2\x82\xAC", AnsiToUtf8("\x80"));
    // The last character has no byte in the code page, so it becomes '?'.
    EXPECT_EQ("\x80\xE9?", Utf8ToAnsi("\xE2\x82\xAC\xC3\xA9\xE6\x97\xA5"));
}

// Long texts convert in blocks of ASCII: a character outside ASCII at any
// place of a block (first, last, across two blocks, at the very end) and
// texts shorter than a block must come out as character by character.
TEST(CodePageRuns, AStrayCharacterAnywhereInLongAsciiTextConvertsInPlace)
{
    // The lengths sit on either side of 16 and 32. Length 0 checks the empty text.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 33u, 40u}) {
        // at == length places no stray, so the whole text stays ASCII.
        for (size_t at = 0; at <= length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
            std::string ansi(length, 'a');
            std::u16string wide(length, u'a');
            std::string utf8(length, 'a');
            for (size_t i = 0; i < length; ++i)
                ansi[i] = wide[i] = utf8[i] = static_cast<char>('a' + i % 26);
            if (at < length) {
                ansi[at] = '\xE9';
                wide[at] = u'\u00E9';
                // In UTF-8 the stray takes two bytes, so every later character moves one place
                // further.
                utf8.replace(at, 1, "\xC3\xA9");
            }
            EXPECT_EQ(AnsiToWide(ansi), wide);
            EXPECT_EQ(WideToAnsi(wide), ansi);
            EXPECT_EQ(WideToUtf8(wide), utf8);
            EXPECT_EQ(Utf8ToWide(utf8), wide);
            std::u16string widened(length, u'\0');
            // The result is the count of leading ASCII characters, which is `at` whether or not a
            // stray was placed.
            EXPECT_EQ(CopyAsciiPrefix(ansi, widened.data()), at);
            std::string narrowed(length, '\0');
            EXPECT_EQ(CopyAsciiPrefix(wide, narrowed.data()), at);
            // Only the copied prefix is compared.
            EXPECT_EQ(narrowed.substr(0, at), ansi.substr(0, at));
        }
    }
}
