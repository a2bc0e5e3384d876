// Arrays between scripts and objects, in process: an object's array with
// lower bounds of its own becomes a script array from 0 with the same
// elements in the same places, and a script array goes back with its
// dimensions in order.
#include "host/script/PlatformArrays.h"

#include "host/script/ScriptError.h"
#include "host/script/ScriptLimits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace script;

namespace {
std::u16string TextOf(const VARIANT& value)
{
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"<not text>";
}
} // namespace

TEST(PlatformArrays, AnObjectsArrayBecomesAScriptArrayFromZero)
{
    // a(1 To 2, 5 To 7), with a text at (2, 7) and an array at (1, 5).
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 5}};
    SafeArray array = SafeArray::Create(bounds);
    ASSERT_EQ(S_OK, array.PutElement(std::vector<LONG>{2, 7}, Variant::FromString(u"corner")));
    SafeArray inner = SafeArray::Vector(1, -3);
    ASSERT_EQ(S_OK, inner.PutElement(std::vector<LONG>{-3}, Variant::FromLong(42)));
    ASSERT_EQ(S_OK, array.PutElement(std::vector<LONG>{1, 5}, inner.IntoVariant()));

    Variant value = ScriptArrayFrom(array.Get());
    ScriptArray* converted = ScriptArray::Of(value);
    ASSERT_NE(nullptr, converted);
    ASSERT_EQ(2u, converted->Dimensions());
    EXPECT_EQ(1, converted->UpperBound(0));
    EXPECT_EQ(2, converted->UpperBound(1));
    EXPECT_EQ(u"corner", TextOf(converted->At({1, 2})));
    EXPECT_EQ(VT_EMPTY, converted->At({0, 2}).vt);
    ScriptArray* nested = ScriptArray::Of(converted->At({0, 0}));
    ASSERT_NE(nullptr, nested);
    EXPECT_EQ(0, nested->UpperBound(0));
    EXPECT_EQ(42, nested->At({0}).lVal);
    EXPECT_EQ(2, converted->Depth());

    // And back: the dimensions in order, every one from 0, nested arrays converted too.
    Variant back = ForObject(value);
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, back.vt);
    SafeArray returned = SafeArray::Attach(back.Detach().parray);
    EXPECT_EQ(2u, returned.Dimensions());
    EXPECT_EQ(0, returned.LowerBound(2));
    EXPECT_EQ(2, returned.UpperBound(2));
    Variant element;
    ASSERT_EQ(S_OK, returned.GetElement(std::vector<LONG>{1, 2}, element));
    EXPECT_EQ(u"corner", TextOf(element));
    ASSERT_EQ(S_OK, returned.GetElement(std::vector<LONG>{0, 0}, element));
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, element.vt);

    // Anything else goes as it is, with no copy made.
    Variant text = Variant::FromString(u"plain");
    Variant unused;
    EXPECT_EQ(&text, &ForObject(text, unused));
    EXPECT_EQ(VT_EMPTY, unused.vt);
}

TEST(PlatformArrays, TheScriptsLimitsHoldForAnObjectsArray)
{
    ScriptLimits limits;
    limits.maxArrayElements = 4;
    ActiveLimits active(limits, [] { return size_t{0}; });
    SafeArray array = SafeArray::Vector(5);
    try {
        ScriptArrayFrom(array.Get());
        ADD_FAILURE() << "an array past the element limit was taken";
    } catch (const ScriptError& error) {
        EXPECT_EQ(7, error.Number());
    }
}

TEST(PlatformArrays, NestingIsBoundedBeforeTheStackIs)
{
    Variant nested = SafeArray::Vector(0).IntoVariant();
    for (int level = 0; level < ScriptArray::kMaxDepth + 10; ++level) {
        SafeArray outer = SafeArray::Vector(1);
        ASSERT_EQ(S_OK, outer.PutElement(std::vector<LONG>{0}, nested));
        nested = outer.IntoVariant();
    }
    try {
        ScriptArrayFrom(nested.parray);
        ADD_FAILURE() << "no limit on nesting";
    } catch (const ScriptError& error) {
        EXPECT_EQ(28, error.Number()); // Out of stack space
    }
}
