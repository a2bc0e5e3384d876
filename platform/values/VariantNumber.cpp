/*
 * Parses number text into a TextNumber, turns it into rounded integers or doubles, and formats
 * numbers back as text. ParseNumberText either reads a '&H' or '&O' bit pattern or normalizes
 * decimal text to a sign, a digit string with no leading or trailing zeros, and a base-ten
 * exponent, meaning digits × 10^exponent. RoundTextNumber and TextNumberToDouble work on that
 * form, and the Format functions widen std::to_chars output to UTF-16.
 */
#include "platform/values/VariantNumber.h"

#include "platform/values/HexDigit.h"
#include "platform/values/TextCase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {
// Exponents beyond this already make every target overflow or vanish; the
// cap keeps the arithmetic on them from overflowing.
constexpr int64_t kExponentCap = 100000;
// More integer digits than this overflow every target (2^64 has 20 digits).
constexpr int64_t kMaxIntegerDigits = 36;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Returns -1 for a digit at or above the base, such as '8' in base 8.
int DigitValue(char16_t c, int base)
{
    const int d = HexDigitValue(c);
    return d < base ? d : -1;
}

// "&H1F", "&O17": the digits after the prefix, nothing else.
HRESULT ParseBitPattern(std::u16string_view text, TextNumber& number)
{
    // The caller has already seen '&'; a letter and at least one digit must follow, so '&H' alone
    // is refused.
    if (text.size() < 3)
        return DISP_E_TYPEMISMATCH;
    int base;
    switch (text[1]) {
    case u'H':
    case u'h':
        base = 16;
        break;
    case u'O':
    case u'o':
        base = 8;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (char16_t c : text.substr(2)) {
        int d = DigitValue(c, base);
        if (d < 0)
            return DISP_E_TYPEMISMATCH;
        // Overflow is only noted here, so an invalid digit later still gives a type mismatch
        // rather than an overflow. Seventeen F's after '&H', for example, exceed 64 bits.
        if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            overflow = true;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (overflow)
        return DISP_E_OVERFLOW;
    number = TextNumber{};
    number.isBitPattern = true;
    number.bits = value;
    return S_OK;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }
} // namespace

HRESULT ParseNumberText(std::u16string_view text, TextNumber& number)
{
    text = Trim(text);
    if (text.empty())
        return DISP_E_TYPEMISMATCH;
    if (text.front() == u'&')
        return ParseBitPattern(text, number);

    bool negative = false;
    bool signed_ = false;
    // '(12)' is -12. Otherwise a leading '+' or '-' is taken, then an optional '$', then a
    // trailing sign only if no leading one was seen, so '$5-' is -5. Inside parentheses a further
    // sign is not consumed, so '(-5)' fails for lack of digits.
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') {
        negative = signed_ = true;
        text = text.substr(1, text.size() - 2);
    }
    if (!signed_ && !text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        signed_ = true;
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == u'$')
        text.remove_prefix(1);
    if (!signed_ && !text.empty() && (text.back() == u'+' || text.back() == u'-')) {
        negative = text.back() == u'-';
        text.remove_suffix(1);
    }

    std::string digits;
    int64_t fractionDigits = 0;
    bool seenDigit = false;
    bool inFraction = false;
    size_t pos = 0;
    // Commas are skipped anywhere after the first digit and before the point, with no grouping
    // check, so '1,2,3' reads as 123.
    for (; pos < text.size(); ++pos) {
        char16_t c = text[pos];
        if (IsDigit(c)) {
            seenDigit = true;
            // Leading zeros carry no value; in the fraction they still count as places.
            if (!(digits.empty() && c == u'0'))
                digits.push_back(static_cast<char>(c));
            if (inFraction)
                ++fractionDigits;
        } else if (c == u',' && !inFraction && seenDigit) {
            continue;
        } else if (c == u'.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return DISP_E_TYPEMISMATCH;

    int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
            negativeExponent = text[pos++] == u'-';
        if (pos == text.size() || !IsDigit(text[pos]))
            return DISP_E_TYPEMISMATCH;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            exponent = std::min(exponent * 10 + (text[pos] - u'0'), kExponentCap);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (pos != text.size())
        return DISP_E_TYPEMISMATCH;

    // Only a leading zero run was dropped; remove the trailing one too.
    size_t last = digits.find_last_not_of('0');
    // For '120.50' the digits collected are '12050' with two fraction places. Dropping one
    // trailing zero leaves '1205' with exponent 0 - 2 + 1 = -1, which is 120.5.
    size_t trailingZeros = last == std::string::npos ? digits.size() : digits.size() - last - 1;
    digits.resize(digits.size() - trailingZeros);

    number = TextNumber{};
    // A zero such as '-0.000' keeps no digits, so it is neither negative nor scaled.
    number.negative = negative && !digits.empty();
    number.exponent = digits.empty() ? 0 : exponent - fractionDigits + static_cast<int64_t>(trailingZeros);
    number.digits = std::move(digits);
    return S_OK;
}

// Rounds digits × 10^(exponent + scale) half to even. For '1.23455' with scale 4, digits are
// '123455' and exponent -1, so integerDigits is 5 and value is 12345. The dropped '5', with
// nothing after it, rounds that odd value up to 12346.
bool RoundTextNumber(const TextNumber& number, int scale, WideInt& result)
{
    result = 0;
    const std::string& digits = number.digits;
    if (digits.empty())
        return true;
    const int64_t count = static_cast<int64_t>(digits.size());
    const int64_t exponent = number.exponent + scale;
    const int64_t integerDigits = count + exponent;
    if (integerDigits > kMaxIntegerDigits)
        return false;

    WideInt value = 0;
    for (int64_t i = 0; i < std::min(integerDigits, count); ++i)
        value = value * 10 + (digits[static_cast<size_t>(i)] - '0');
    for (int64_t i = count; i < integerDigits; ++i)
        value *= 10;

    // The first dropped digit decides; the digits carry no trailing zeros, so
    // any digit after it means "more than half".
    if (integerDigits >= 0 && integerDigits < count) {
        // Below integerDigits 0 the number is under 0.1, as with '0.06', and stays 0 without this
        // step. '0.5' has integerDigits 0 and an even value of 0, so it also stays 0.
        char first = digits[static_cast<size_t>(integerDigits)];
        bool more = integerDigits + 1 < count;
        if (first > '5' || (first == '5' && (more || (value & 1) != 0)))
            ++value;
    }
    result = number.negative ? -value : value;
    return true;
}

HRESULT TextNumberToDouble(const TextNumber& number, double& result)
{
    result = 0;
    if (number.isBitPattern) {
        result = static_cast<double>(number.bits);
        return S_OK;
    }
    if (number.digits.empty())
        return S_OK;
    // Rebuilding the text as '<digits>e<exponent>' lets std::from_chars do the round-to-nearest
    // decimal-to-binary step.
    std::string text = number.digits + 'e' + std::to_string(number.exponent);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // count + exponent gives the order of magnitude: '1e400' gives 401 and overflows, while
    // '1e-400' gives -399 and becomes zero.
    if (error == std::errc::result_out_of_range) {
        // Too large overflows; too small is zero.
        if (static_cast<int64_t>(number.digits.size()) + number.exponent > 0)
            return DISP_E_OVERFLOW;
        value = 0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    result = number.negative ? -value : value;
    return S_OK;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, fraction 0.5, odd
// floor) gives -2.
double RoundHalfEven(double value)
{
    double floor = std::floor(value);
    double fraction = value - floor; // exact for every finite double
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0))
        floor += 1;
    return floor;
}

std::u16string FormatReal(double value, int significantDigits)
{
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value < 0 ? u"-Infinity" : u"Infinity";
    if (value == 0)
        return u"0"; // also for -0
    char buffer[64];
    // General format at this precision drops trailing zeros and switches to exponent form for
    // large or small values, so 1e20 becomes '1e+20' and then '1E+20'.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                      significantDigits);
    if (error != std::errc())
        return u"0";
    std::string text(buffer, end);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return Widen(text);
}

std::u16string FormatSigned(int64_t value)
{
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return Widen(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::u16string FormatUnsigned(uint64_t value)
{
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return Widen(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::u16string FormatCurrency(int64_t scaled)
{
    const bool negative = scaled < 0;
    // Magnitude in unsigned arithmetic: the most negative amount has no positive twin.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    std::u16string text = negative ? u"-" : u"";
    // -12345 gives '-1' with fraction 2345, so '-1.2345'. 10500 gives fraction 500, padded to
    // '0500' and cut to '05', so '1.05'.
    text += FormatUnsigned(magnitude / 10000);
    uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        std::u16string places = FormatUnsigned(fraction + 10000).substr(1); // four places with leading zeros
        places.erase(places.find_last_not_of(u'0') + 1);
        text += u'.';
        text += places;
    }
    return text;
}

std::u16string_view TrimBlanks(std::u16string_view text) { return Trim(text); }
