/*
 * Tests VariantChangeType conversions between variant types. Most tests are tables of Case rows,
 * each a source, a target type, the expected HRESULT and, on success, the expected value; RunCases
 * converts each source into a fresh Variant and compares with SameValue, which looks only at the
 * union member the type selects. Later tests convert in place and through references, and convert
 * objects through their default value using ValueObject, whose reference and call counts show
 * every reference taken is given back.
 */
#include "platform/com/Interfaces.h"
#include "platform/values/Variant.h"
#include "tests/platform/CountingObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {
// vt is set first, then `set` fills the union member for that type; the lambdas capture their
// argument by reference, which holds because they run before the builder returns.
template <typename Set>
Variant Make(VARTYPE vt, Set set)
{
    Variant v;
    v.vt = vt;
    set(v);
    return v;
}
Variant Str(std::u16string_view s) { return Variant::FromString(s); }
Variant I1(signed char x) { return Make(VT_I1, [&](VARIANT& v) { v.cVal = x; }); }
Variant I2(SHORT x) { return Make(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
Variant I4(LONG x) { return Variant::FromLong(x); }
Variant Int(INT x) { return Make(VT_INT, [&](VARIANT& v) { v.intVal = x; }); }
Variant I8(LONGLONG x) { return Make(VT_I8, [&](VARIANT& v) { v.llVal = x; }); }
Variant UI1(BYTE x) { return Make(VT_UI1, [&](VARIANT& v) { v.bVal = x; }); }
Variant UI2(USHORT x) { return Make(VT_UI2, [&](VARIANT& v) { v.uiVal = x; }); }
Variant UI4(ULONG x) { return Make(VT_UI4, [&](VARIANT& v) { v.ulVal = x; }); }
Variant UI8(ULONGLONG x) { return Make(VT_UI8, [&](VARIANT& v) { v.ullVal = x; }); }
Variant R4(float x) { return Make(VT_R4, [&](VARIANT& v) { v.fltVal = x; }); }
Variant R8(double x) { return Variant::FromDouble(x); }
Variant Date(double x) { return Make(VT_DATE, [&](VARIANT& v) { v.date = x; }); }
// Takes the scaled integer, the amount times 10000: Cy(12346) is 1.2346 and Cy(-1) is -0.0001.
Variant Cy(LONGLONG scaled) { return Make(VT_CY, [&](VARIANT& v) { v.cyVal.int64 = scaled; }); }
Variant Bool(bool x) { return Variant::FromBool(x); }
Variant Error(SCODE x) { return Make(VT_ERROR, [&](VARIANT& v) { v.scode = x; }); }
Variant Empty() { return Variant(); }
Variant Null() { return Variant::Null(); }

// Types must match first; then only the member that type uses is compared. Strings compare by
// length and content, so embedded nulls count; signed and unsigned types of one width share a
// comparison of their bits, VT_BOOL with the 16-bit ones; every type not listed, such as I8, UI8
// and CY, compares all 64 bits.
bool SameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        return std::u16string_view(a.bstrVal, SysStringLen(a.bstrVal)) ==
               std::u16string_view(b.bstrVal, SysStringLen(b.bstrVal));
    case VT_R4:
        return a.fltVal == b.fltVal;
    case VT_R8:
    case VT_DATE:
        return a.dblVal == b.dblVal;
    case VT_I1:
    case VT_UI1:
        return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return a.iVal == b.iVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return a.lVal == b.lVal;
    default:
        return a.llVal == b.llVal;
    }
}

// Text for failure traces only: strings show non-ASCII units as '?', doubles and dates print in
// std::to_string's fixed form, everything else as the 64-bit member.
std::string Describe(const VARIANT& v)
{
    std::string text = "vt=" + std::to_string(v.vt) + " ";
    if (v.vt == VT_BSTR) {
        for (char16_t c : std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
            text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    if (v.vt == VT_R8 || v.vt == VT_DATE)
        return text + std::to_string(v.dblVal);
    return text + std::to_string(v.llVal);
}

// A failing row leaves result as {}, an empty variant, because it is never compared.
struct Case {
    Variant source;
    VARTYPE target;
    HRESULT expected;
    Variant result; // checked when the conversion succeeds
};

// Each row converts into its own fresh Variant, with source and target in the trace; the value is
// compared only when both expected and actual results succeed, so a wrong HRESULT is reported once
// rather than also as a wrong value.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + Describe(c.source) + " to vt=" + std::to_string(c.target));
        Variant out;
        HRESULT hr = VariantChangeType(&out, &c.source, 0, c.target);
        EXPECT_EQ(c.expected, hr) << std::hex << hr;
        if (SUCCEEDED(c.expected) && SUCCEEDED(hr)) {
            EXPECT_TRUE(SameValue(c.result, out)) << "got " << Describe(out);
        }
    }
}

// Short names keep the table rows aligned.
constexpr HRESULT OK = S_OK;
constexpr HRESULT MISMATCH = DISP_E_TYPEMISMATCH;
constexpr HRESULT OVERFLOW_ = DISP_E_OVERFLOW;
} // namespace

// Text is trimmed of blanks and accepts a leading or trailing sign, parentheses for negatives, a
// dollar sign, thousands separators before the point and an exponent. Hex (&H) and octal (&O) text
// fills the target's bits: &HFFFF is -1 as I2 but 65535 as I4, while &H10000 needs 17 bits and
// overflows I2.
TEST(VariantChangeType, TextToNumbers)
{
    // Fractions round half to even on the full parsed value: 15E-1 is 1.5 and becomes 2, 2.5
    // becomes 2, 2.5000001 becomes 3. Currency keeps four decimals the same way: 1.23456 scales to
    // 12345.6 and rounds to 12346, 0.00005 to 0.5 and 0, 0.00015 to 1.5 and 2. 1e-400 gives 0,
    // while too large a value overflows.
    RunCases({
        {Str(u"12"), VT_I4, OK, I4(12)},
        {Str(u"12"), VT_INT, OK, Int(12)},
        {Str(u" \t12  "), VT_I4, OK, I4(12)},
        {Str(u"-7"), VT_I2, OK, I2(-7)},
        {Str(u"+7"), VT_I2, OK, I2(7)},
        {Str(u"7-"), VT_I4, OK, I4(-7)},
        {Str(u"(7)"), VT_I4, OK, I4(-7)},
        {Str(u"$7"), VT_I4, OK, I4(7)},
        {Str(u"1,234,567"), VT_I4, OK, I4(1234567)},
        {Str(u"1.5e3"), VT_I4, OK, I4(1500)},
        {Str(u"15E-1"), VT_I4, OK, I4(2)},
        {Str(u"0.000"), VT_I4, OK, I4(0)},
        {Str(u"&H1F"), VT_I4, OK, I4(31)},
        {Str(u"&h1f"), VT_UI1, OK, UI1(31)},
        {Str(u"&O17"), VT_I4, OK, I4(15)},
        {Str(u"&HFFFF"), VT_I2, OK, I2(-1)},
        {Str(u"&HFFFF"), VT_I4, OK, I4(65535)},
        {Str(u"&HFFFFFFFF"), VT_I4, OK, I4(-1)},
        {Str(u"&H10000"), VT_I2, OVERFLOW_, {}},
        {Str(u"&H1FFFFFFFFFFFFFFFF"), VT_UI8, OVERFLOW_, {}},
        {Str(u"&HFFFFFFFFFFFFFFFF"), VT_UI8, OK, UI8(UINT64_MAX)},
        // Halves go to the even neighbour.
        {Str(u"2.5"), VT_I4, OK, I4(2)},
        {Str(u"3.5"), VT_I4, OK, I4(4)},
        {Str(u"-2.5"), VT_I4, OK, I4(-2)},
        {Str(u"2.5000001"), VT_I4, OK, I4(3)},
        {Str(u"0.5"), VT_I4, OK, I4(0)},
        // Limits of each width.
        {Str(u"2147483647"), VT_I4, OK, I4(INT32_MAX)},
        {Str(u"-2147483648"), VT_I4, OK, I4(INT32_MIN)},
        {Str(u"2147483648"), VT_I4, OVERFLOW_, {}},
        {Str(u"32768"), VT_I2, OVERFLOW_, {}},
        {Str(u"255"), VT_UI1, OK, UI1(255)},
        {Str(u"256"), VT_UI1, OVERFLOW_, {}},
        {Str(u"-1"), VT_UI4, OVERFLOW_, {}},
        {Str(u"-128"), VT_I1, OK, I1(-128)},
        {Str(u"9223372036854775807"), VT_I8, OK, I8(INT64_MAX)},
        {Str(u"9223372036854775808"), VT_I8, OVERFLOW_, {}},
        {Str(u"18446744073709551615"), VT_UI8, OK, UI8(UINT64_MAX)},
        {Str(u"1e40"), VT_I8, OVERFLOW_, {}},
        {Str(u"1e99999999999"), VT_I4, OVERFLOW_, {}},
        // Not numbers at all.
        {Str(u"abc"), VT_I4, MISMATCH, {}},
        {Str(u"12abc"), VT_I4, MISMATCH, {}},
        {Str(u"1 2"), VT_I4, MISMATCH, {}},
        {Str(u""), VT_I4, MISMATCH, {}},
        {Str(u"   "), VT_I4, MISMATCH, {}},
        {Str(u"."), VT_I4, MISMATCH, {}},
        {Str(u"1..2"), VT_I4, MISMATCH, {}},
        {Str(u"1e"), VT_I4, MISMATCH, {}},
        {Str(u",1"), VT_I4, MISMATCH, {}},
        {Str(u"1.5,0"), VT_I4, MISMATCH, {}},
        {Str(u"-7-"), VT_I4, MISMATCH, {}},
        {Str(u"&H"), VT_I4, MISMATCH, {}},
        {Str(u"&HG"), VT_I4, MISMATCH, {}},
        {Str(u"&O8"), VT_I4, MISMATCH, {}},
        {Str(u"&X1"), VT_I4, MISMATCH, {}},
        {Str(u"\uFF11"), VT_I4, MISMATCH, {}}, // a full-width digit
        // Reals and currency.
        {Str(u"1.5e3"), VT_R8, OK, R8(1500)},
        {Str(u"0.1"), VT_R8, OK, R8(0.1)},
        {Str(u"-1,234.5"), VT_R8, OK, R8(-1234.5)},
        {Str(u".5"), VT_R8, OK, R8(0.5)},
        {Str(u"5."), VT_R8, OK, R8(5)},
        {Str(u"1e-400"), VT_R8, OK, R8(0)},
        {Str(u"1e400"), VT_R8, OVERFLOW_, {}},
        {Str(u"1e39"), VT_R4, OVERFLOW_, {}},
        {Str(u"0.1"), VT_R4, OK, R4(0.1f)},
        {Str(u"1.23456"), VT_CY, OK, Cy(12346)},
        {Str(u"0.00005"), VT_CY, OK, Cy(0)},
        {Str(u"0.00015"), VT_CY, OK, Cy(2)},
        {Str(u"2.5"), VT_DATE, OK, Date(2.5)},
        {Str(u"abc"), VT_R8, MISMATCH, {}},
    });
}

// Range is judged after rounding: 2147483647.4 rounds to INT32_MAX, while 2147483647.5 rounds up
// past it; -0.4 rounds to 0 and fits UI4, -0.6 rounds to -1 and does not. NaN overflows.
TEST(VariantChangeType, NumbersToNumbers)
{
    // Currency divides its scaled value by 10000 and rounds half to even: 25000 gives 2, 35000
    // gives 4, -15000 gives -2. 1e15 times 10000 exceeds the 64-bit range and overflows, as
    // INT64_MAX does. Dates convert as their day numbers, and 1e10 is past the dates' range.
    RunCases({
        // Reals round half to even.
        {R8(1.5), VT_I4, OK, I4(2)},
        {R8(2.5), VT_I4, OK, I4(2)},
        {R8(-1.5), VT_I4, OK, I4(-2)},
        {R8(-0.5), VT_I4, OK, I4(0)},
        {R8(1.6), VT_INT, OK, Int(2)},
        {R8(1.4999999), VT_I4, OK, I4(1)},
        {R4(2.5f), VT_I2, OK, I2(2)},
        {R8(2147483647.4), VT_I4, OK, I4(INT32_MAX)},
        {R8(2147483647.5), VT_I4, OVERFLOW_, {}},
        {R8(-2147483648.5), VT_I4, OK, I4(INT32_MIN)},
        {R8(-0.4), VT_UI4, OK, UI4(0)},
        {R8(-0.6), VT_UI4, OVERFLOW_, {}},
        {R8(1e10), VT_I4, OVERFLOW_, {}},
        {R8(0x1p63), VT_I8, OVERFLOW_, {}},
        {R8(-0x1p63), VT_I8, OK, I8(INT64_MIN)},
        {R8(std::nan("")), VT_I4, OVERFLOW_, {}},
        {R8(1e300), VT_R4, OVERFLOW_, {}},
        {R8(0.5), VT_R4, OK, R4(0.5f)},
        // Integers between widths.
        {I4(40000), VT_I2, OVERFLOW_, {}},
        {I4(-1), VT_UI4, OVERFLOW_, {}},
        {UI4(UINT32_MAX), VT_I4, OVERFLOW_, {}},
        {UI8(UINT64_MAX), VT_I8, OVERFLOW_, {}},
        {I8(INT64_MIN), VT_R8, OK, R8(-0x1p63)},
        {UI2(65535), VT_I4, OK, I4(65535)},
        {I1(-5), VT_I8, OK, I8(-5)},
        {I4(300), VT_UI1, OVERFLOW_, {}},
        // Currency: scaled by 10000, rounded half to even.
        {I4(5), VT_CY, OK, Cy(50000)},
        {Cy(25000), VT_I4, OK, I4(2)},
        {Cy(35000), VT_I4, OK, I4(4)},
        {Cy(-15000), VT_I4, OK, I4(-2)},
        {Cy(12345), VT_R8, OK, R8(1.2345)},
        {R8(-0.25), VT_CY, OK, Cy(-2500)},
        {R8(1e15), VT_CY, OVERFLOW_, {}},
        {I8(INT64_MAX), VT_CY, OVERFLOW_, {}},
        // Dates are day numbers.
        {Date(45000.25), VT_R8, OK, R8(45000.25)},
        {R8(1e10), VT_DATE, OVERFLOW_, {}},
        {I4(2), VT_DATE, OK, Date(2)},
    });
}

// True is -1 as a number, so it reads -1 in I4 or R8 and overflows UI1; as text it is True or
// False. Nonzero numbers such as 5 and 0.1 become true, zero false.
TEST(VariantChangeType, Booleans)
{
    // Text becomes a boolean through the words True or False in any case, trimmed, or through its
    // number: 2.5E3 and 1,000 are true, -0.0, &H0 and ($0) false, 1E400 overflows. The #TRUE# and
    // #FALSE# forms need capitals and no inner blanks; other words, C-style hex and empty text do
    // not convert.
    RunCases({
        {Bool(true), VT_I4, OK, I4(-1)},
        {Bool(false), VT_I4, OK, I4(0)},
        {Bool(true), VT_R8, OK, R8(-1)},
        {Bool(true), VT_UI1, OVERFLOW_, {}},
        {Bool(true), VT_BSTR, OK, Str(u"True")},
        {Bool(false), VT_BSTR, OK, Str(u"False")},
        {I4(5), VT_BOOL, OK, Bool(true)},
        {I4(0), VT_BOOL, OK, Bool(false)},
        {R8(0.1), VT_BOOL, OK, Bool(true)},
        {Cy(0), VT_BOOL, OK, Bool(false)},
        {Str(u"True"), VT_BOOL, OK, Bool(true)},
        {Str(u" fAlSe "), VT_BOOL, OK, Bool(false)},
        {Str(u"TRUE"), VT_BOOL, OK, Bool(true)},
        {Str(u"1"), VT_BOOL, OK, Bool(true)},
        {Str(u"-0.0"), VT_BOOL, OK, Bool(false)},
        {Str(u"&H0"), VT_BOOL, OK, Bool(false)},
        {Str(u"false"), VT_BOOL, OK, Bool(false)},
        // The #...# form only in capitals.
        {Str(u"#TRUE#"), VT_BOOL, OK, Bool(true)},
        {Str(u" #FALSE# "), VT_BOOL, OK, Bool(false)},
        {Str(u"#True#"), VT_BOOL, MISMATCH, {}},
        {Str(u"#true#"), VT_BOOL, MISMATCH, {}},
        {Str(u"#False#"), VT_BOOL, MISMATCH, {}},
        {Str(u" #false# "), VT_BOOL, MISMATCH, {}},
        {Str(u"#True"), VT_BOOL, MISMATCH, {}},
        {Str(u"# TRUE #"), VT_BOOL, MISMATCH, {}},
        {Str(u"2.5E3"), VT_BOOL, OK, Bool(true)},
        {Str(u"($0)"), VT_BOOL, OK, Bool(false)},
        {Str(u"1,000"), VT_BOOL, OK, Bool(true)},
        {Str(u"1E400"), VT_BOOL, OVERFLOW_, {}},
        {Str(u"1E-400"), VT_BOOL, OK, Bool(false)},
        {Str(u"yes"), VT_BOOL, MISMATCH, {}},
        {Str(u"on"), VT_BOOL, MISMATCH, {}},
        {Str(u"0x1"), VT_BOOL, MISMATCH, {}},
        {Str(u""), VT_BOOL, MISMATCH, {}},
    });
}

// Integers print in full, the 64-bit extremes included. Doubles print at most 15 significant
// digits without trailing zeros, so 1/3 gives 0.333333333333333 and 0.1 + 0.2 gives 0.3; floats
// print at most 7, so 16777216 becomes 1.677722E+07. Negative zero prints as 0.
TEST(VariantChangeType, NumbersToText)
{
    // 999999999999999.5 rounds to 16 integer digits and prints as 1E+15; 0.000099999999999999991
    // rounds up to 0.0001 and stays fixed, while 0.000099999999999999 keeps its 14 nines.
    // Exponents carry a sign and at least two digits. Currency drops trailing zeros. Day 2 is
    // 1/1/1900; negative days count back while their fraction still counts forward, so -1.25 is
    // 12/29/1899 6:00 AM; 2958466.5 is past 12/31/9999 and overflows.
    RunCases({
        {I4(-12), VT_BSTR, OK, Str(u"-12")},
        {I8(INT64_MIN), VT_BSTR, OK, Str(u"-9223372036854775808")},
        {UI8(UINT64_MAX), VT_BSTR, OK, Str(u"18446744073709551615")},
        {I2(0), VT_BSTR, OK, Str(u"0")},
        {R8(0.1), VT_BSTR, OK, Str(u"0.1")},
        {R8(1.5), VT_BSTR, OK, Str(u"1.5")},
        {R8(1e20), VT_BSTR, OK, Str(u"1E+20")},
        {R8(1.0 / 3), VT_BSTR, OK, Str(u"0.333333333333333")},
        {R8(0.1 + 0.2), VT_BSTR, OK, Str(u"0.3")},
        {R8(123456789012345), VT_BSTR, OK, Str(u"123456789012345")},
        {R8(1e15), VT_BSTR, OK, Str(u"1E+15")},
        // Fixed from 1E-04 up to 15 integer digits, decided after rounding
        // to 15 significant digits.
        {R8(999999999999999.4), VT_BSTR, OK, Str(u"999999999999999")},
        {R8(999999999999999.5), VT_BSTR, OK, Str(u"1E+15")},
        {R8(-123456789012345.6), VT_BSTR, OK, Str(u"-123456789012346")},
        {R8(0.0001), VT_BSTR, OK, Str(u"0.0001")},
        {R8(0.000099999999999999991), VT_BSTR, OK, Str(u"0.0001")},
        {R8(0.000099999999999999), VT_BSTR, OK, Str(u"9.9999999999999E-05")},
        {R8(0.00015), VT_BSTR, OK, Str(u"0.00015")},
        {R8(0.00001), VT_BSTR, OK, Str(u"1E-05")},
        {R8(1e100), VT_BSTR, OK, Str(u"1E+100")},
        {R4(9999999.0f), VT_BSTR, OK, Str(u"9999999")},
        {R4(0.0001f), VT_BSTR, OK, Str(u"0.0001")},
        {R4(0.00001f), VT_BSTR, OK, Str(u"1E-05")},
        {R8(-2.5e-300), VT_BSTR, OK, Str(u"-2.5E-300")},
        {R8(-0.0), VT_BSTR, OK, Str(u"0")},
        {R8(100), VT_BSTR, OK, Str(u"100")},
        {R4(0.1f), VT_BSTR, OK, Str(u"0.1")},
        {R4(16777216.0f), VT_BSTR, OK, Str(u"1.677722E+07")},
        {Cy(15000), VT_BSTR, OK, Str(u"1.5")},
        {Cy(20000), VT_BSTR, OK, Str(u"2")},
        {Cy(-1), VT_BSTR, OK, Str(u"-0.0001")},
        {Cy(INT64_MIN), VT_BSTR, OK, Str(u"-922337203685477.5808")},
        // Dates read as en-US shows them: the date alone at midnight, the
        // time alone on day zero.
        {Date(2.5), VT_BSTR, OK, Str(u"1/1/1900 12:00:00 PM")},
        {Date(46022), VT_BSTR, OK, Str(u"12/31/2025")},
        {Date(46022.0 + 13.0 / 24 + 5.0 / 1440 + 9.0 / 86400), VT_BSTR, OK, Str(u"12/31/2025 1:05:09 PM")},
        {Date(0.75), VT_BSTR, OK, Str(u"6:00:00 PM")},
        {Date(0), VT_BSTR, OK, Str(u"12:00:00 AM")},
        {Date(-1.25), VT_BSTR, OK, Str(u"12/29/1899 6:00:00 AM")},
        {Date(2958465.5), VT_BSTR, OK, Str(u"12/31/9999 12:00:00 PM")},
        {Date(2958466.5), VT_BSTR, OVERFLOW_, {}},
    });
}

// Empty converts to the zero of each value type, to empty text and to VT_NULL, but not to an
// object or an error. Null converts only to VT_NULL here, refusing even VT_EMPTY; a value converts
// to VT_EMPTY, but I4 3 cannot become VT_NULL.
TEST(VariantChangeType, EmptyNullAndErrors)
{
    // An error code converts only to VT_ERROR, and numbers and text do not become errors or
    // objects; by-reference, array, VT_VARIANT, VT_DECIMAL and unknown targets are refused with
    // DISP_E_BADVARTYPE.
    RunCases({
        {Empty(), VT_I4, OK, I4(0)},
        {Empty(), VT_R8, OK, R8(0)},
        {Empty(), VT_BOOL, OK, Bool(false)},
        {Empty(), VT_BSTR, OK, Str(u"")},
        {Empty(), VT_CY, OK, Cy(0)},
        {Empty(), VT_NULL, OK, Null()},
        {Empty(), VT_DISPATCH, MISMATCH, {}},
        {Empty(), VT_ERROR, MISMATCH, {}},
        {Null(), VT_NULL, OK, Null()},
        {Null(), VT_I4, MISMATCH, {}},
        {Null(), VT_INT, MISMATCH, {}},
        {Null(), VT_BSTR, MISMATCH, {}},
        {Null(), VT_BOOL, MISMATCH, {}},
        {Null(), VT_EMPTY, MISMATCH, {}},
        {Null(), VT_UNKNOWN, MISMATCH, {}},
        {I4(3), VT_EMPTY, OK, Empty()},
        {I4(3), VT_NULL, MISMATCH, {}},
        {Str(u"x"), VT_EMPTY, OK, Empty()},
        {Error(DISP_E_PARAMNOTFOUND), VT_ERROR, OK, Error(DISP_E_PARAMNOTFOUND)},
        {Error(DISP_E_PARAMNOTFOUND), VT_I4, MISMATCH, {}},
        {Error(DISP_E_PARAMNOTFOUND), VT_BSTR, MISMATCH, {}},
        {I4(5), VT_ERROR, MISMATCH, {}},
        {I4(5), VT_DISPATCH, MISMATCH, {}},
        {Str(u"x"), VT_UNKNOWN, MISMATCH, {}},
        // Types that cannot be a target.
        {I4(1), VT_BYREF | VT_I4, DISP_E_BADVARTYPE, {}},
        {I4(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {I4(1), VT_ARRAY | VT_I4, DISP_E_BADVARTYPE, {}},
        {I4(1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
        {I4(1), 99, DISP_E_BADVARTYPE, {}},
    });
}

TEST(VariantChangeType, ConvertsInPlaceAndLeavesTheDestinationOnFailure)
{
    Variant v = Str(u"12");
    // Converting a variant onto itself is allowed: the number takes the text's place in the same
    // variant.
    ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4)); // the old text is freed
    EXPECT_TRUE(SameValue(I4(12), v));

    Variant text = Str(u"abc");
    // A failed conversion in place leaves the text as it was.
    ASSERT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&text, &text, 0, VT_I4));
    EXPECT_TRUE(SameValue(Str(u"abc"), text));

    Variant destination = Str(u"keep");
    Variant source = Str(u"99999");
    // 99999 fits I4 but not I2, so the first call overflows and destination keeps its old value.
    EXPECT_EQ(DISP_E_OVERFLOW, VariantChangeType(&destination, &source, 0, VT_I2));
    EXPECT_TRUE(SameValue(Str(u"keep"), destination));
    ASSERT_EQ(S_OK, VariantChangeType(&destination, &source, 0, VT_I4)); // replaces (and frees) "keep"
    EXPECT_TRUE(SameValue(I4(99999), destination));

    Variant same = Str(u"copied");
    ASSERT_EQ(S_OK, VariantChangeType(&destination, &same, 0, VT_BSTR));
    // A string-to-string conversion still gives the destination its own copy: another pointer, the
    // same content.
    EXPECT_NE(same.bstrVal, destination.bstrVal);
    EXPECT_TRUE(SameValue(same, destination));

    // A null destination or source is an invalid argument, while a source of unknown type is a bad
    // variant type.
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(nullptr, &source, 0, VT_I4));
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&destination, nullptr, 0, VT_I4));
    Variant garbage;
    garbage.vt = 0x0FFF;
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantChangeType(&destination, &garbage, 0, VT_I4));
    // Setting the type back to empty lets garbage be destroyed as an empty variant rather than one
    // of unknown type.
    garbage.vt = VT_EMPTY;
}

TEST(VariantChangeType, FollowsReferences)
{
    // byText refers to raw, the buffer number owns; the conversion reads through the reference,
    // and 1.6 rounds to 2.
    BStr number(u"1.6");
    BSTR raw = number.Get();
    Variant byText;
    byText.vt = VT_BYREF | VT_BSTR;
    byText.pbstrVal = &raw;
    Variant out;
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byText, 0, VT_INT));
    EXPECT_TRUE(SameValue(Int(2), out));
    ASSERT_EQ(S_OK, VariantChangeType(&out, &byText, 0, VT_BSTR)); // a copy, not the caller's string
    EXPECT_NE(raw, out.bstrVal);

    Variant inner = R8(2.5);
    Variant byVariant;
    byVariant.vt = VT_BYREF | VT_VARIANT;
    byVariant.pvarVal = &inner;
    // With source and destination the same reference variant, the result replaces the reference
    // itself: byVariant becomes a plain I4 2, 2.5 rounding to even.
    ASSERT_EQ(S_OK, VariantChangeType(&byVariant, &byVariant, 0, VT_I4));
    EXPECT_TRUE(SameValue(I4(2), byVariant));
    EXPECT_TRUE(SameValue(R8(2.5), inner)); // the referenced variant is left alone

    // A by-reference I4 whose pointer the test never set is refused with E_INVALIDARG.
    Variant dangling;
    dangling.vt = VT_BYREF | VT_I4;
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&out, &dangling, 0, VT_BSTR));
    // raw still belongs to number, and dangling never held a value, so both reference variants are
    // detached before they go out of scope.
    byText.Detach();
    dangling.Detach();
}

namespace {
// An automation object with a default value (DISPID_VALUE), counting its
// references and the calls it gets.
class ValueObject final : public IDispatch {
public:
    // value_ is what a property get of DISPID_VALUE returns; a failing result_ makes that get
    // raise an exception instead.
    explicit ValueObject(Variant value, HRESULT result = S_OK) : value_(std::move(value)), result_(result) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IUnknown::iid || riid == IDispatch::iid) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // References are only counted, never freed: the objects live on the stack, and the tests read
    // the counts to see each reference given back.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT*) override
    {
        ++calls;
        // Only a get of the default value with no arguments is served; any other call is reported
        // as a missing member.
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0)
            return DISP_E_MEMBERNOTFOUND;
        if (FAILED(result_)) {
            // The caller owns what it gets back, even on failure.
            exception->bstrDescription = SysAllocString(u"no value today");
            exception->scode = result_;
            return DISP_E_EXCEPTION;
        }
        // The caller gets a copy, so the object keeps its value for later calls.
        return VariantCopy(result, &value_);
    }

    // Starts at 1 for the object's own owner, so 1 is the balanced count checked once the test's
    // variants are gone.
    ULONG references = 1;
    // Counts every Invoke, served or not.
    int calls = 0;

private:
    Variant value_;
    HRESULT result_;
};

} // namespace

TEST(VariantChangeType, ObjectsConvertThroughTheirDefaultValue)
{
    ValueObject number(Str(u"42"));
    {
        Variant source = Variant::FromDispatch(&number);
        Variant out;
        ASSERT_EQ(S_OK, VariantChangeType(&out, &source, 0, VT_I4));
        EXPECT_TRUE(SameValue(I4(42), out));
        ASSERT_EQ(S_OK, VariantChangeType(&out, &source, 0, VT_BSTR));
        EXPECT_TRUE(SameValue(Str(u"42"), out));
        // VARIANT_NOVALUEPROP forbids asking for the default value, so the object cannot become a
        // number.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &source, VARIANT_NOVALUEPROP, VT_I4));
        EXPECT_EQ(2, number.calls); // not asked when the flag forbids it

        Variant asUnknown = Variant::FromUnknown(&number);
        // A source held as IUnknown converts through its default value too, and converting it to
        // VT_DISPATCH hands back the same object.
        ASSERT_EQ(S_OK, VariantChangeType(&out, &asUnknown, 0, VT_R8));
        EXPECT_TRUE(SameValue(R8(42), out));
        ASSERT_EQ(S_OK, VariantChangeType(&out, &asUnknown, 0, VT_DISPATCH));
        EXPECT_EQ(static_cast<IDispatch*>(&number), out.pdispVal);
    }
    // Each reference the conversions took was released along with the variants.
    EXPECT_EQ(1u, number.references);

    ValueObject large(Str(u"300"));
    {
        Variant source = Variant::FromDispatch(&large);
        Variant out;
        // The default value 300 is read but does not fit UI1, so overflow is returned rather than
        // a type mismatch.
        EXPECT_EQ(DISP_E_OVERFLOW, VariantChangeType(&out, &source, 0, VT_UI1)); // the value's own failure
    }

    ValueObject failing(Str(u"1"), E_FAIL);
    ValueObject nested(Variant::FromDispatch(&number)); // a default value that is an object again
    {
        Variant out = Str(u"kept");
        Variant source = Variant::FromDispatch(&failing);
        // A default value that raises an exception gives a type mismatch, not the object's E_FAIL;
        // a default value that is itself an object does not convert either, and out keeps its text
        // through both.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &source, 0, VT_I4));
        Variant viaObject = Variant::FromDispatch(&nested);
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &viaObject, 0, VT_I4));
        EXPECT_TRUE(SameValue(Str(u"kept"), out));
        // A null dispatch has no value to give I4, yet becomes VT_UNKNOWN as a null pointer.
        Variant nothing = Variant::FromDispatch(nullptr);
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &nothing, 0, VT_I4));
        ASSERT_EQ(S_OK, VariantChangeType(&out, &nothing, 0, VT_UNKNOWN));
        EXPECT_EQ(VT_UNKNOWN, out.vt);
        EXPECT_EQ(nullptr, out.punkVal);
    }
    EXPECT_EQ(1u, failing.references);
    EXPECT_EQ(1u, nested.references);
    // nested still holds number in value_, so number's count stays one above its start.
    EXPECT_EQ(2u, number.references); // one is the nested object's value

    tstest::CountingObject plain;
    {
        Variant source = Variant::FromUnknown(&plain);
        Variant out;
        // plain, a counting object, converts neither to VT_DISPATCH nor to a number, and its count
        // is balanced afterwards.
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &source, 0, VT_DISPATCH));
        EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&out, &source, 0, VT_I4));
    }
    EXPECT_EQ(1u, plain.references);
}
