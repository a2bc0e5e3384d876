// VariantChangeType under fixed en-US rules. The value is converted into a
// fresh variant first and only then replaces the destination, so a failure
// leaves the destination as it was and source and destination may coincide.
#include "platform/com/ComPtr.h"
#include "platform/com/Interfaces.h"
#include "platform/values/DateParts.h"
#include "platform/values/TextCase.h"
#include "platform/values/Variant.h"
#include "platform/values/VariantNumber.h"
#include "platform/values/VariantReference.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// A scalar source value, read out of its variant once.
struct Scalar {
    // Chooses the field that holds the value. Empty also stands for every tag that ReadScalar does
    // not read.
    enum class Kind { Empty, Bool, Signed, Unsigned, Double, Single, Currency, Text } kind = Kind::Empty;
    int64_t signedValue = 0; // Bool (-1 / 0), Signed, Currency (scaled by 10000)
    uint64_t unsignedValue = 0;
    double realValue = 0;
    // Points into the source's BSTR without owning it, so it stays valid only while the source
    // variant does.
    std::u16string_view text;
};

// Widens the variant's value into the field for its kind; for example, VARIANT_TRUE becomes Bool
// with -1, and VT_DATE becomes Double holding its day number. Unlisted tags read as Empty, which
// the converters below treat as zero, false or empty text.
Scalar ReadScalar(const VARIANT& v)
{
    Scalar s;
    using K = Scalar::Kind;
    switch (v.vt) {
    case VT_BOOL:
        s.kind = K::Bool;
        s.signedValue = v.boolVal;
        break;
    case VT_I1:
        s.kind = K::Signed;
        s.signedValue = v.cVal;
        break;
    case VT_I2:
        s.kind = K::Signed;
        s.signedValue = v.iVal;
        break;
    case VT_I4:
    case VT_INT:
        s.kind = K::Signed;
        s.signedValue = v.lVal;
        break;
    case VT_I8:
        s.kind = K::Signed;
        s.signedValue = v.llVal;
        break;
    case VT_UI1:
        s.kind = K::Unsigned;
        s.unsignedValue = v.bVal;
        break;
    case VT_UI2:
        s.kind = K::Unsigned;
        s.unsignedValue = v.uiVal;
        break;
    case VT_UI4:
    case VT_UINT:
        s.kind = K::Unsigned;
        s.unsignedValue = v.ulVal;
        break;
    case VT_UI8:
        s.kind = K::Unsigned;
        s.unsignedValue = v.ullVal;
        break;
    case VT_R4:
        s.kind = K::Single;
        s.realValue = v.fltVal;
        break;
    case VT_R8:
    case VT_DATE:
        s.kind = K::Double;
        s.realValue = v.dblVal;
        break;
    case VT_CY:
        s.kind = K::Currency;
        s.signedValue = v.cyVal.int64;
        break;
    case VT_BSTR:
        s.kind = K::Text;
        // A null BSTR reads as empty text, which the number parser then refuses with a type
        // mismatch.
        s.text = v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string_view();
        break;
    default:
        s.kind = K::Empty;
        break;
    }
    return s;
}

// The range of a two's-complement or unsigned integer `bits` wide, computed in WideInt: 16 signed
// gives -32768 to 32767, and 8 unsigned gives 0 to 255.
struct IntegerRange {
    int bits;
    bool isSigned;
    WideInt Low() const { return isSigned ? -(WideInt(1) << (bits - 1)) : 0; }
    WideInt High() const { return isSigned ? (WideInt(1) << (bits - 1)) - 1 : (WideInt(1) << bits) - 1; }
};

// Currency amount / 10000, rounded half to even.
WideInt CurrencyToInteger(int64_t scaled)
{
    // C++ division truncates toward zero, so the remainder carries the amount's sign. For 2.5
    // (25000) the quotient 2 is even and stays, 3.5 (35000) becomes 4, and -1.5 (-15000) goes from
    // -1 to -2.
    WideInt quotient = scaled / 10000;
    int64_t remainder = scaled % 10000;
    int64_t magnitude = remainder < 0 ? -remainder : remainder;
    if (magnitude > 5000 || (magnitude == 5000 && (quotient & 1) != 0))
        quotient += remainder < 0 ? -1 : 1;
    return quotient;
}

// Brings any scalar to a WideInt and checks it against the target's range at the end. Reals and
// currency are rounded half to even first.
HRESULT ToInteger(const Scalar& s, IntegerRange range, WideInt& out)
{
    using K = Scalar::Kind;
    switch (s.kind) {
    case K::Empty:
        out = 0;
        break;
    case K::Bool:
    case K::Signed:
        out = s.signedValue;
        break;
    case K::Unsigned:
        out = s.unsignedValue;
        break;
    case K::Double:
    case K::Single: {
        if (std::isnan(s.realValue))
            return DISP_E_OVERFLOW;
        double rounded = RoundHalfEven(s.realValue);
        // The range bounds are powers of two, exact as doubles.
        double low = static_cast<double>(range.Low());
        double highPlusOne = std::ldexp(1.0, range.isSigned ? range.bits - 1 : range.bits);
        // The upper bound is exclusive and is tested after rounding. For VT_I2, 32766.5 rounds to
        // 32766 and passes, while 32767.5 rounds to 32768 and overflows; infinities also fail
        // here.
        if (!(rounded >= low && rounded < highPlusOne))
            return DISP_E_OVERFLOW;
        out = static_cast<WideInt>(rounded);
        break;
    }
    case K::Currency:
        out = CurrencyToInteger(s.signedValue);
        break;
    case K::Text: {
        TextNumber number;
        HRESULT hr = ParseNumberText(s.text, number);
        if (FAILED(hr))
            return hr;
        if (number.isBitPattern) {
            // A literal is a bit pattern of the target's width: "&HFFFF" is -1 as a
            // 16-bit integer and 65535 as a 32-bit one.
            if (range.bits < 64 && (number.bits >> range.bits) != 0)
                return DISP_E_OVERFLOW;
            out = number.bits;
            if (range.isSigned && out > range.High())
                out -= WideInt(1) << range.bits;
            return S_OK;
        }
        // Rounds half to even at the units place and fails only when there are too many integer
        // digits; the range check below does the rest.
        if (!RoundTextNumber(number, 0, out))
            return DISP_E_OVERFLOW;
        break;
    }
    }
    return out < range.Low() || out > range.High() ? DISP_E_OVERFLOW : S_OK;
}

// Reads any scalar as a double. Currency divides its ten-thousandths back out, and in text a
// bit-pattern literal counts as its unsigned value, so '&HFFFF' gives 65535.
HRESULT ToDouble(const Scalar& s, double& out)
{
    using K = Scalar::Kind;
    switch (s.kind) {
    case K::Empty:
        out = 0;
        return S_OK;
    case K::Bool:
    case K::Signed:
        out = static_cast<double>(s.signedValue);
        return S_OK;
    case K::Unsigned:
        out = static_cast<double>(s.unsignedValue);
        return S_OK;
    case K::Double:
    case K::Single:
        out = s.realValue;
        return S_OK;
    case K::Currency:
        out = static_cast<double>(s.signedValue) / 10000.0;
        return S_OK;
    case K::Text: {
        TextNumber number;
        HRESULT hr = ParseNumberText(s.text, number);
        return FAILED(hr) ? hr : TextNumberToDouble(number, out);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Produces the amount in ten-thousandths, the currency's fixed scale: 1.23456 becomes 12345.6 and
// rounds to 12346.
HRESULT ToCurrency(const Scalar& s, int64_t& out)
{
    using K = Scalar::Kind;
    const WideInt low = INT64_MIN, high = INT64_MAX;
    WideInt scaled = 0;
    switch (s.kind) {
    case K::Empty:
        break;
    case K::Bool:
    case K::Signed:
        scaled = WideInt(s.signedValue) * 10000;
        break;
    case K::Unsigned:
        scaled = WideInt(s.unsignedValue) * 10000;
        break;
    case K::Double:
    case K::Single: {
        double rounded = RoundHalfEven(s.realValue * 10000.0);
        // 0x1p63 is 2^63, so a rounded value inside these bounds fits int64_t before the cast.
        if (!(rounded >= -0x1p63 && rounded < 0x1p63))
            return DISP_E_OVERFLOW;
        scaled = static_cast<WideInt>(rounded);
        break;
    }
    case K::Currency:
        scaled = s.signedValue;
        break;
    case K::Text: {
        TextNumber number;
        HRESULT hr = ParseNumberText(s.text, number);
        if (FAILED(hr))
            return hr;
        // A bit-pattern literal is scaled as its unsigned value, without the sign folding that
        // ToInteger applies. Other text uses scale 4, which moves the point four places: '1.23455'
        // becomes 12345.5 and rounds half to even to 12346.
        if (number.isBitPattern)
            scaled = WideInt(number.bits) * 10000;
        else if (!RoundTextNumber(number, 4, scaled))
            return DISP_E_OVERFLOW;
        break;
    }
    }
    if (scaled < low || scaled > high)
        return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(scaled);
    return S_OK;
}

// Currency is true when its scaled value is non-zero, so 0.0001 (scaled 1) is true.
HRESULT ToBool(const Scalar& s, bool& out)
{
    using K = Scalar::Kind;
    switch (s.kind) {
    case K::Empty:
        out = false;
        return S_OK;
    case K::Bool:
    case K::Signed:
    case K::Currency:
        out = s.signedValue != 0;
        return S_OK;
    case K::Unsigned:
        out = s.unsignedValue != 0;
        return S_OK;
    case K::Double:
    case K::Single:
        out = s.realValue != 0;
        return S_OK;
    case K::Text: {
        // The words in any case; the "#TRUE#" / "#FALSE#" form that Write #
        // produces only as it writes it, in capitals. Otherwise a number,
        // true unless zero.
        const std::u16string_view word = TrimBlanks(s.text);
        if (EqualsAsciiNoCase(word, "True") || word == u"#TRUE#") {
            out = true;
            return S_OK;
        }
        if (EqualsAsciiNoCase(word, "False") || word == u"#FALSE#") {
            out = false;
            return S_OK;
        }
        TextNumber number;
        // The untrimmed text is passed on because the parser trims it itself; text such as 'Yes'
        // fails there with a type mismatch.
        HRESULT hr = ParseNumberText(s.text, number);
        if (FAILED(hr))
            return hr;
        // The number is read as a Double would be: beyond its range it
        // overflows, below it it is zero.
        double value = 0;
        if (FAILED(hr = TextNumberToDouble(number, value)))
            return hr;
        // '1e-400' underflows to zero and so is false, while '1e400' overflows.
        out = value != 0;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// Reals keep the precision their type holds. A single 0.1, widened to the double
// 0.100000001490116..., therefore prints as '0.1' with 7 digits.
std::u16string ToText(const Scalar& s)
{
    using K = Scalar::Kind;
    switch (s.kind) {
    case K::Empty:
        return {};
    case K::Bool:
        return s.signedValue ? u"True" : u"False";
    case K::Signed:
        return FormatSigned(s.signedValue);
    case K::Unsigned:
        return FormatUnsigned(s.unsignedValue);
    case K::Double:
        return FormatReal(s.realValue, 15);
    case K::Single:
        return FormatReal(s.realValue, 7);
    case K::Currency:
        return FormatCurrency(s.signedValue);
    case K::Text:
        return std::u16string(s.text);
    }
    return {};
}

// The value has already been checked against the type's range, so each narrowing cast keeps it
// exactly. Any unlisted type is stored as VT_UI8, so callers pass only types that IntegerRangeOf
// accepts.
void StoreInteger(VARIANT& out, VARTYPE type, WideInt value)
{
    out.vt = type;
    switch (type) {
    case VT_I1:
        out.cVal = static_cast<signed char>(value);
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(value);
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(value);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(value);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(value);
        break;
    case VT_I8:
        out.llVal = static_cast<LONGLONG>(value);
        break;
    default: // VT_UI8
        out.ullVal = static_cast<ULONGLONG>(value);
        break;
    }
}

bool IntegerRangeOf(VARTYPE type, IntegerRange& range)
{
    switch (type) {
    case VT_I1: range = {8, true}; return true;
    case VT_UI1: range = {8, false}; return true;
    case VT_I2: range = {16, true}; return true;
    case VT_UI2: range = {16, false}; return true;
    case VT_I4:
    case VT_INT: range = {32, true}; return true;
    case VT_UI4:
    case VT_UINT: range = {32, false}; return true;
    case VT_I8: range = {64, true}; return true;
    case VT_UI8: range = {64, false}; return true;
    default: return false;
    }
}

// Earliest and latest valid dates (years 100 and 9999) as day numbers.
constexpr double kFirstDate = -657434.0;
constexpr double kLastDate = 2958465.0;

// Converts a plain scalar (not Null, not an object, not an error) into `out`.
HRESULT ConvertScalar(const VARIANT& source, VARTYPE type, VARIANT& out)
{
    // Integer targets share one path; each remaining scalar target has its own converter.
    const Scalar s = ReadScalar(source);
    IntegerRange range{};
    if (IntegerRangeOf(type, range)) {
        WideInt value = 0;
        HRESULT hr = ToInteger(s, range, value);
        if (SUCCEEDED(hr))
            StoreInteger(out, type, value);
        return hr;
    }
    switch (type) {
    case VT_R4:
    case VT_R8:
    case VT_DATE: {
        double value = 0;
        HRESULT hr = ToDouble(s, value);
        if (FAILED(hr))
            return hr;
        if (type == VT_R4) {
            // Only a finite double beyond the float range overflows; infinities and NaN pass
            // through the cast.
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
                return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(value);
        } else if (type == VT_DATE) {
            // The bounds are open and one day wider on each side. So 2958465.5 on the last day
            // passes, 2958466 overflows, and NaN fails every comparison.
            if (!(value > kFirstDate - 1 && value < kLastDate + 1))
                return DISP_E_OVERFLOW;
            out.date = value;
        } else {
            out.dblVal = value;
        }
        out.vt = type;
        return S_OK;
    }
    case VT_CY: {
        int64_t value = 0;
        HRESULT hr = ToCurrency(s, value);
        if (SUCCEEDED(hr)) {
            out.vt = VT_CY;
            out.cyVal.int64 = value;
        }
        return hr;
    }
    case VT_BOOL: {
        bool value = false;
        HRESULT hr = ToBool(s, value);
        if (SUCCEEDED(hr)) {
            out.vt = VT_BOOL;
            out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return hr;
    }
    case VT_BSTR: {
        // A date reads as the platform shows it (see DateParts.h), not as its day number.
        std::u16string text = source.vt == VT_DATE ? FormatDateEnUs(source.date) : ToText(s);
        // Empty text from FormatDateEnUs counts as a date that cannot be shown. Other sources,
        // such as Empty, may give empty text without error.
        if (text.empty() && source.vt == VT_DATE)
            return DISP_E_OVERFLOW;
        BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!b)
            return E_OUTOFMEMORY;
        out.vt = VT_BSTR;
        out.bstrVal = b;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// An object as another interface type; a null object stays null.
HRESULT ConvertInterface(const VARIANT& source, VARTYPE type, VARIANT& out)
{
    // The output owns the new reference that QueryInterface returns. A null source gives a null
    // object of the target type.
    if (source.vt != VT_DISPATCH && source.vt != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    void* converted = nullptr;
    if (source.punkVal) {
        const IID& iid = type == VT_DISPATCH ? IDispatch::iid : IUnknown::iid;
        if (FAILED(source.punkVal->QueryInterface(iid, &converted)) || !converted)
            return DISP_E_TYPEMISMATCH;
    }
    out.vt = type;
    out.punkVal = static_cast<IUnknown*>(converted);
    return S_OK;
}

// An exception record whose strings are freed with it.
struct OwnedExceptionInfo : EXCEPINFO {
    OwnedExceptionInfo() : EXCEPINFO{} {}
    OwnedExceptionInfo(const OwnedExceptionInfo&) = delete;
    OwnedExceptionInfo& operator=(const OwnedExceptionInfo&) = delete;
    ~OwnedExceptionInfo()
    {
        SysFreeString(bstrSource);
        SysFreeString(bstrDescription);
        SysFreeString(bstrHelpFile);
    }
};

// An object converts through its default value: the property DISPID_VALUE.
HRESULT ConvertThroughValue(const VARIANT& source, LCID lcid, USHORT flags, VARTYPE type, VARIANT& out)
{
    if ((flags & VARIANT_NOVALUEPROP) || !source.punkVal)
        return DISP_E_TYPEMISMATCH;
    ComPtr<IDispatch> dispatch;
    if (FAILED(source.punkVal->QueryInterface(IDispatch::iid, dispatch.OutVoid())) || !dispatch)
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
    OwnedExceptionInfo exception;
    Variant value;
    // A property get with no arguments on DISPID_VALUE. `value` is an owning Variant, so the
    // result is cleared however this function returns.
    const HRESULT hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, lcid, DISPATCH_PROPERTYGET, &noArguments, &value,
                                        &exception, nullptr);
    // Any failure of the call, including an exception raised by the object, is reported as a type
    // mismatch.
    if (FAILED(hr))
        return DISP_E_TYPEMISMATCH;
    // One step only: a default value that is itself an object does not convert.
    return VariantChangeTypeEx(&out, &value, lcid, flags | VARIANT_NOVALUEPROP, type);
}

bool IsObject(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// The order of checks decides which error wins. A decimal source is refused outright, and an
// identical type is a deep copy, even for Null, arrays and errors. Only then are Null sources,
// arrays, and Empty and Null targets settled, before objects and finally plain scalars.
HRESULT Convert(const VARIANT& source, LCID lcid, USHORT flags, VARTYPE type, VARIANT& out)
{
    const VARTYPE from = source.vt;
    if (from == VT_DECIMAL)
        return DISP_E_BADVARTYPE;
    if (from == type)
        return VariantCopy(&out, &source);
    if (from == VT_NULL || ((from | type) & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    // `out` is a fresh Empty variant, so leaving it alone yields Empty from any source that got
    // this far.
    if (type == VT_EMPTY)
        return S_OK;
    if (type == VT_NULL) {
        if (from != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (IsObject(type))
        return ConvertInterface(source, type, out);
    if (IsObject(from))
        return ConvertThroughValue(source, lcid, flags, type, out);
    if (from == VT_ERROR || type == VT_ERROR)
        return DISP_E_TYPEMISMATCH;
    return ConvertScalar(source, type, out);
}

bool IsValidTarget(VARTYPE type)
{
    return IsValidVariantType(type) && !(type & VT_BYREF) && type != VT_DECIMAL;
}
} // namespace

// The source tag is checked through DereferenceVariant before the target tag, so a bad source type
// is reported first.
HRESULT VariantChangeTypeEx(VARIANT* destination, const VARIANT* source, LCID lcid, USHORT flags, VARTYPE type)
{
    if (!destination || !source)
        return E_INVALIDARG;
    VARIANT view;
    HRESULT hr = DereferenceVariant(*source, view);
    if (FAILED(hr))
        return hr;
    if (!IsValidTarget(type))
        return DISP_E_BADVARTYPE;
    Variant converted;
    try {
        hr = Convert(view, lcid, flags, type, converted);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY; // the text and number work on the way
    }
    if (FAILED(hr))
        return hr;
    // If the destination cannot be cleared, as with a locked array, `converted` frees the new
    // value on return and the destination keeps its contents.
    hr = VariantClear(destination);
    if (FAILED(hr))
        return hr;
    *destination = converted.Detach();
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type)
{
    return VariantChangeTypeEx(destination, source, LOCALE_EN_US, flags, type);
}
