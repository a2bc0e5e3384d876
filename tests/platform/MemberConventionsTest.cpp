#include "platform/com/MemberConventions.h"
#include "platform/values/Bstr.h"

#include <gtest/gtest.h>

#include <string>

// The property conventions every component's members share.
TEST(MemberConventions, GetRefusesANullOutParameterAndConvertsTheValue)
{
    EXPECT_EQ(E_POINTER, member::Get(static_cast<SHORT*>(nullptr), SHORT{3}));
    LONG value = 0;
    EXPECT_EQ(S_OK, member::Get(&value, SHORT{-7}));
    EXPECT_EQ(-7, value);
    EXPECT_EQ(E_POINTER, member::GetText(nullptr, "text"));
}

TEST(MemberConventions, TextRoundTripsThroughTheAnsiCodePage)
{
    // Windows-1252 bytes (the euro sign is 0x80), the empty text and a NUL inside.
    for (const std::string& text : {std::string("Caf\xE9 \x80 5"), std::string(), std::string("a\0b", 3)}) {
        BStr got;
        ASSERT_EQ(S_OK, member::GetText(got.Out(), text));
        ASSERT_NE(nullptr, got.Get()) << "an empty text is an empty BSTR, not a null one";
        EXPECT_EQ(text, member::Text(got.Get()));
    }
    EXPECT_EQ("", member::Text(nullptr));
    // A character the code page cannot hold becomes '?'.
    BStr greek(u"\u03A9=1");
    EXPECT_EQ("?=1", member::Text(greek.Get()));
}
