/*
 * Tests the SafeArray owner class and the platform's SAFEARRAY functions it stands beside, for
 * arrays whose elements are VARIANTs. Arrays are made with SafeArray::Vector or Create, filled
 * with PutElement, read back with GetElement or through a SafeArrayAccess lock, and handed to a
 * Variant with IntoVariant, which leaves the SafeArray null. The tests check bounds and index
 * checks, element layout across dimensions, locks that block destruction, deep copies that add
 * object references, writes through by-reference variants, and type conversion.
 */
#include "platform/values/SafeArray.h"

#include "platform/com/Interfaces.h"
#include "platform/values/SafeArrayAccess.h"
#include "platform/values/VariantReference.h"
#include "tests/platform/CountingObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Copies the element at indexes into a Variant and returns its text, or a marker when it is not a
// BSTR, so a wrong type shows up in the comparison.
std::u16string TextAt(const SafeArray& array, std::vector<LONG> indexes)
{
    Variant value;
    EXPECT_EQ(S_OK, array.GetElement(indexes, value));
    // The length comes from SysStringLen, so the text is not cut at an embedded zero.
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"<not text>";
}
} // namespace

TEST(SafeArray, VectorHasItsBoundsAndRefusesIndexesOutsideThem)
{
    SafeArray array = SafeArray::Vector(3, 1); // elements 1..3
    EXPECT_EQ(1u, array.Dimensions());
    // Each element is a whole VARIANT.
    EXPECT_EQ(sizeof(VARIANT), SafeArrayGetElemsize(array.Get()));
    EXPECT_EQ(1, array.LowerBound());
    EXPECT_EQ(3, array.UpperBound());
    LONG bound = 0;
    // Dimensions are numbered from 1: 2 is past the only one and 0 is below it.
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(array.Get(), 2, &bound));
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetLBound(array.Get(), 0, &bound));

    Variant fresh;
    // A fresh element starts as VT_EMPTY.
    ASSERT_EQ(S_OK, array.GetElement(std::vector<LONG>{1}, fresh));
    EXPECT_EQ(VT_EMPTY, fresh.vt);
    // 0 and 4 lie just outside 1..3.
    for (LONG outside : {0, 4, -1}) {
        Variant value = Variant::FromLong(7);
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayPutElement(array.Get(), &outside, &value));
        EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetElement(array.Get(), &outside, &value));
        EXPECT_EQ(VT_I4, value.vt); // left as it was
    }
    // Put replaces (and frees) the old value; Get hands out a copy.
    ASSERT_EQ(S_OK, array.PutElement(std::vector<LONG>{3}, Variant::FromString(u"first")));
    ASSERT_EQ(S_OK, array.PutElement(std::vector<LONG>{3}, Variant::FromString(u"second")));
    EXPECT_EQ(u"second", TextAt(array, {3}));

    // An empty vector's upper bound is one below its lower bound: 0 - 1 = -1.
    SafeArray empty = SafeArray::Vector(0);
    EXPECT_EQ(0, empty.LowerBound());
    EXPECT_EQ(-1, empty.UpperBound());
}

TEST(SafeArray, ManyDimensionsLayTheLeftmostIndexFastest)
{
    // a(1 To 2, 0 To 2)
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 0}};
    SafeArray array = SafeArray::Create(bounds);
    EXPECT_EQ(2u, array.Dimensions());
    EXPECT_EQ(1, array.LowerBound(1));
    EXPECT_EQ(2, array.UpperBound(1));
    EXPECT_EQ(0, array.LowerBound(2));
    EXPECT_EQ(2, array.UpperBound(2));
    // The descriptor keeps the last dimension first, as the platform does.
    EXPECT_EQ(3u, array.Get()->rgsabound[0].cElements);

    // Element (i, j) holds 10*i + j, so (2, 1) holds 21.
    for (LONG j = 0; j <= 2; ++j)
        for (LONG i = 1; i <= 2; ++i)
            ASSERT_EQ(S_OK, array.PutElement(std::vector<LONG>{i, j}, Variant::FromLong(10 * i + j)));
    EXPECT_EQ(DISP_E_BADINDEX, array.PutElement(std::vector<LONG>{1}, Variant())); // one index for two dimensions
    EXPECT_EQ(DISP_E_BADINDEX, array.PutElement(std::vector<LONG>{1, 3}, Variant()));

    SafeArrayAccess access(array.Get());
    std::vector<LONG> seen;
    for (const VARIANT& element : access.Elements())
        seen.push_back(element.lVal);
    // With the leftmost index fastest, memory runs (1,0), (2,0), (1,1), (2,1), (1,2), (2,2),
    // giving 10, 20, 11, 21, 12, 22.
    EXPECT_EQ((std::vector<LONG>{10, 20, 11, 21, 12, 22}), seen);
}

TEST(SafeArray, CreationRefusesWhatThePlatformCannotHold)
{
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_I4, 1, &one)); // arrays of variants only
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_VARIANT, 0, &one));
    // Two dimensions of 0x10000 elements each make 2^32 elements, more than can be created.
    const SAFEARRAYBOUND huge[] = {{0x10000, 0}, {0x10000, 0}};
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_VARIANT, 2, huge));
    // The owner class reports the same refusal as std::bad_alloc.
    EXPECT_THROW(SafeArray::Create(huge), std::bad_alloc);
}

TEST(SafeArray, AnAccessedArrayCannotBeDestroyed)
{
    SafeArray owned = SafeArray::Vector(2);
    ASSERT_EQ(S_OK, owned.PutElement(std::vector<LONG>{0}, Variant::FromString(u"kept")));
    // IntoVariant moves the array into the Variant.
    Variant holder = owned.IntoVariant();
    EXPECT_TRUE(owned.IsNull());
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, holder.vt);
    SAFEARRAY* array = holder.parray;

    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
    EXPECT_EQ(array->pvData, data);
    // While its data is accessed, the array can be neither destroyed nor cleared.
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(array));
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantClear(&holder));
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, holder.vt); // untouched
    Variant replaced = holder;                   // a copy may still be made
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantCopy(&holder, &replaced));
    EXPECT_EQ(array, holder.parray);
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(array));
    // A second unaccess with no matching access fails with E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnaccessData(array));

    {
        SafeArrayAccess access(array); // the owner class locks as well
        EXPECT_EQ(2u, access.Elements().size());
        EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantClear(&holder));
    }
    EXPECT_EQ(S_OK, VariantClear(&holder)); // and frees the text: the leak checker would see it
    EXPECT_EQ(VT_EMPTY, holder.vt);
    // A null array cannot be accessed.
    EXPECT_THROW(SafeArrayAccess(nullptr), std::invalid_argument);
}

TEST(SafeArray, VariantCopyIsDeepThroughNestedArrays)
{
    tstest::CountingObject object;
    SafeArray inner = SafeArray::Vector(1);
    ASSERT_EQ(S_OK, inner.PutElement(std::vector<LONG>{0}, Variant::FromString(u"inner")));
    SafeArray outer = SafeArray::Vector(3);
    ASSERT_EQ(S_OK, outer.PutElement(std::vector<LONG>{0}, Variant::FromUnknown(&object)));
    ASSERT_EQ(S_OK, outer.PutElement(std::vector<LONG>{1}, inner.IntoVariant()));
    ASSERT_EQ(S_OK, outer.PutElement(std::vector<LONG>{2}, Variant::FromString(u"text")));
    // Storing the object once in the array brings its count to 2.
    EXPECT_EQ(2u, object.references);

    Variant original = outer.IntoVariant();
    {
        Variant copy;
        ASSERT_EQ(S_OK, VariantCopy(&copy, &original));
        ASSERT_NE(original.parray, copy.parray);
        // The deep copy holds its own reference to the object.
        EXPECT_EQ(3u, object.references);
        // Changing the original's nested array leaves the copy's alone.
        Variant nestedOriginal, nestedCopy;
        const LONG at = 1, first = 0;
        ASSERT_EQ(S_OK, SafeArrayGetElement(original.parray, &at, &nestedOriginal));
        ASSERT_EQ(S_OK, SafeArrayGetElement(copy.parray, &at, &nestedCopy));
        ASSERT_NE(nestedOriginal.parray, nestedCopy.parray);
        Variant changed = Variant::FromString(u"changed");
        ASSERT_EQ(S_OK, SafeArrayPutElement(nestedOriginal.parray, &first, &changed));
        // Attach takes ownership of the detached nested array, so it is destroyed once the text is
        // read.
        EXPECT_EQ(u"inner", TextAt(SafeArray(SafeArray::Attach(nestedCopy.Detach().parray)), {0}));

        // The owner class copies deeply as well.
        SafeArray owned = SafeArray::Attach(copy.Detach().parray);
        SafeArray again = owned;
        EXPECT_EQ(u"text", TextAt(again, {2}));
        // Copying the owner class adds a fourth reference.
        EXPECT_EQ(4u, object.references);
    }
    EXPECT_EQ(2u, object.references); // both copies released their reference
}

TEST(SafeArray, ReferencesToArraysAreReadAndWrittenThrough)
{
    SafeArray first = SafeArray::Vector(1);
    ASSERT_EQ(S_OK, first.PutElement(std::vector<LONG>{0}, Variant::FromString(u"one")));
    SAFEARRAY* slot = first.Detach();
    VARIANT reference;
    VariantInit(&reference);
    // A by-reference array variant pointing at slot; it owns neither slot nor the array.
    reference.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    reference.pparray = &slot;

    Variant read;
    ASSERT_EQ(S_OK, VariantCopyInd(&read, &reference));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, read.vt);
    // VariantCopyInd copies the referenced array instead of sharing it.
    EXPECT_NE(slot, read.parray);

    SafeArray second = SafeArray::Vector(2, 5);
    Variant replacement = second.IntoVariant();
    // WriteThroughReference stores a different array in slot; the new one spans 5..6.
    ASSERT_EQ(S_OK, WriteThroughReference(reference, replacement));
    ASSERT_NE(replacement.parray, slot);
    LONG upper = 0;
    ASSERT_EQ(S_OK, SafeArrayGetUBound(slot, 1, &upper));
    EXPECT_EQ(6, upper);
    // A non-array value cannot be written through an array reference.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, WriteThroughReference(reference, Variant::FromLong(1)));
    EXPECT_EQ(S_OK, VariantClear(&reference)); // a reference owns nothing
    // slot still owns the written array, so it is destroyed here by hand.
    EXPECT_EQ(S_OK, SafeArrayDestroy(slot));
}

TEST(SafeArray, ConvertsOnlyToItself)
{
    Variant array = SafeArray::Vector(1).IntoVariant();
    Variant converted;
    // An array converts to no other type, not even VT_EMPTY, and a number does not convert to an
    // array.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&converted, &array, 0, VT_BSTR));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&converted, &array, 0, VT_EMPTY));
    Variant number = Variant::FromLong(1);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&converted, &number, 0, VT_ARRAY | VT_VARIANT));
    // Converting to its own type makes a copy, a different array.
    ASSERT_EQ(S_OK, VariantChangeType(&converted, &array, 0, VT_ARRAY | VT_VARIANT));
    EXPECT_NE(array.parray, converted.parray);
}
