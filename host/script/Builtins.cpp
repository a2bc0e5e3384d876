/*
 * Implements the script language's built-in functions and named constants over VARIANT arguments:
 * text, conversion, array, number, date/time and formatting routines. Each function takes the
 * argument list and validates it with shared helpers: missing-argument checks, optional arguments
 * read with local fallback values, and the 0/1 compare flag. Invalid calls, Null misuse, type
 * mismatches and overflow are raised as ScriptError engine errors. Functions that build text or
 * arrays first count the result's size and check it against the script limits before allocating.
 * FindBuiltin and FindConstant look names up case-insensitively in static tables, and
 * CreateObjectByName creates an automation object by ProgID.
 */
#include "host/script/Builtins.h"

#include "host/script/ScriptLimits.h"

#include "host/script/Lexer.h"
#include "host/script/ScriptArray.h"
#include "host/script/ScriptError.h"
#include "host/script/ScriptLimits.h"
#include "host/script/Values.h"
#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"
#include "platform/values/DateParts.h"
#include "platform/values/TextCase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace script {

// An omitted optional argument arrives as VT_ERROR carrying DISP_E_PARAMNOTFOUND, the automation
// convention, so only that pair counts as missing; other error values are real arguments.
bool IsMissing(const VARIANT& argument) { return argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND; }

namespace {

// Every argument check in this file funnels through here, so a bad argument value raises the
// engine's InvalidCall error rather than a type or range error.
[[noreturn]] void InvalidCall() { throw ScriptError::Engine(EngineError::InvalidCall); }

// An optional argument: `fallback` when left out.
const VARIANT& Arg(Arguments& args, size_t index, const Variant& fallback)
{
    // The returned reference may point at `fallback`, so callers keep the fallback Variant in a
    // local that outlives its use; this is why functions below declare values such as `one` and
    // `all` before reading optional arguments.
    return index < args.size() && !IsMissing(args[index]) ? args[index] : fallback;
}

// Only positions below both `count` and args.size() are inspected. A slot holding the missing
// marker raises InvalidCall, while positions past the end of the list are not checked here.
void RequirePresent(Arguments& args, size_t count)
{
    for (size_t i = 0; i < count && i < args.size(); ++i)
        if (IsMissing(args[i]))
            InvalidCall();
}

// Widens each byte to one UTF-16 unit without a code page, so it suits only ASCII text such as the
// hex digits.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Text compare and LCase/UCase fold the Latin-1 letters too.
std::u16string Folded(std::u16string_view text)
{
    std::u16string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Latin1Lower<char16_t>);
    return out;
}

// The conversion rules, and the errors they raise, come from ToLong; this wrapper only gives them
// the name used for argument reads.
LONG LongArg(const VARIANT& v) { return ToLong(v); }

// ---- the functions -------------------------------------------------------

Variant Hex(Arguments& args)
{
    RequirePresent(args, 1);
    const VARIANT& v = args[0];
    // Null in gives Null out; every other type is converted.
    if (v.vt == VT_NULL)
        return MakeNull();
    uint32_t bits;
    // Integer and Boolean values are read as 16 bits so the sign does not extend: Integer -1
    // becomes 0xFFFF and prints "FFFF", while Long -1 becomes 0xFFFFFFFF and prints "FFFFFFFF".
    if (v.vt == VT_I2 || v.vt == VT_BOOL)
        bits = static_cast<uint16_t>(v.vt == VT_I2 ? v.iVal : v.boolVal); // Integers show 4 digits
    else
        bits = static_cast<uint32_t>(ToLong(v));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", bits);
    return MakeString(Ascii(buffer));
}

Variant Chr(Arguments& args)
{
    RequirePresent(args, 1);
    LONG code = LongArg(args[0]);
    // Codes 0..255 form one ANSI byte, which is converted through the code page; any other code is
    // an invalid call.
    if (code < 0 || code > 255)
        InvalidCall();
    std::u16string text = AnsiToWide(std::string(1, static_cast<char>(code)));
    // A byte that does not convert to exactly one UTF-16 unit is rejected rather than returned as
    // zero or two characters.
    if (text.size() != 1)
        InvalidCall();
    return MakeString(text);
}

Variant ChrW(Arguments& args)
{
    RequirePresent(args, 1);
    LONG code = LongArg(args[0]);
    // Both the signed and the unsigned 16-bit readings are accepted; masking maps negatives onto
    // the upper half, so -1 and 65535 both give U+FFFF.
    if (code < -32768 || code > 65535)
        InvalidCall();
    return MakeString(std::u16string(1, static_cast<char16_t>(code & 0xFFFF)));
}

// Text conversion of any argument is delegated to ToText; functions that treat Null specially test
// for it before calling this.
std::u16string TextArg(const VARIANT& v) { return ToText(v); }

Variant Asc(Arguments& args)
{
    RequirePresent(args, 1);
    std::u16string text = TextArg(args[0]);
    if (text.empty())
        InvalidCall();
    // Only the first UTF-16 unit is converted back to the ANSI code page. If the conversion yields
    // no byte, the code of '?' is returned, and the byte is read unsigned so the result lies in
    // 0..255.
    std::string ansi = WideToAnsi(text.substr(0, 1));
    return MakeInteger(static_cast<int16_t>(static_cast<unsigned char>(ansi.empty() ? '?' : ansi[0])));
}

Variant AscW(Arguments& args)
{
    RequirePresent(args, 1);
    std::u16string text = TextArg(args[0]);
    if (text.empty())
        InvalidCall();
    // The UTF-16 unit is reinterpreted as signed 16-bit, so units from 0x8000 up come out
    // negative: U+FFFF gives -1.
    return MakeInteger(static_cast<int16_t>(text[0]));
}

Variant Len(Arguments& args)
{
    RequirePresent(args, 1);
    if (args[0].vt == VT_NULL)
        return MakeNull();
    // The length counts UTF-16 code units, so a character outside the basic plane counts as two.
    return MakeLong(static_cast<LONG>(TextArg(args[0]).size()));
}

// A compare argument: 0 (binary) or 1 (text, true for text); anything else is
// an invalid call.
bool IsTextCompare(Arguments& args, size_t index)
{
    // An absent or omitted compare argument means binary comparison.
    if (index >= args.size() || IsMissing(args[index]))
        return false;
    LONG mode = LongArg(args[index]);
    if (mode != 0 && mode != 1)
        InvalidCall();
    return mode == 1;
}

// Replace(expression, find, replaceWith[, start[, count[, compare]]]): the
// result starts at `start`; count -1 replaces every match; compare 1 ignores case.
Variant Replace(Arguments& args)
{
    RequirePresent(args, 3);
    // A Null expression yields Null, but a Null find or replacement text is an error, so the two
    // checks differ.
    if (args[0].vt == VT_NULL)
        return MakeNull();
    if (args[1].vt == VT_NULL || args[2].vt == VT_NULL)
        throw ScriptError::Engine(EngineError::InvalidUseOfNull);
    Variant one = MakeLong(1), all = MakeLong(-1);
    std::u16string text = TextArg(args[0]);
    std::u16string find = TextArg(args[1]);
    std::u16string with = TextArg(args[2]);
    LONG start = LongArg(Arg(args, 3, one));
    LONG count = LongArg(Arg(args, 4, all));
    bool ignoreCase = IsTextCompare(args, 5);
    // Start is 1-based, and count may be -1 for all matches or any non-negative limit; anything
    // else is rejected.
    if (start < 1 || count < -1)
        InvalidCall();
    // A start past the end yields empty text rather than an error.
    if (static_cast<size_t>(start) > text.size())
        return MakeString(u"");
    // Dropping the prefix makes the search begin at `start` and leaves the prefix out of the
    // result: Replace("abcabc", "a", "x", 3) keeps "cabc" and returns "cxbc".
    text.erase(0, static_cast<size_t>(start - 1));
    // An empty find text or a count of 0 replaces nothing, but the result still holds only the
    // text from `start` on.
    if (find.empty() || count == 0)
        return MakeString(text);
    // The folded copies only locate matches; the pieces copied into the result come from `text`,
    // so its original case is kept. Folding maps each unit to one unit, so positions line up.
    std::u16string haystack = ignoreCase ? Folded(text) : text;
    std::u16string needle = ignoreCase ? Folded(find) : find;
    // Counted first, so that the result's size is checked before it is built.
    auto eachHit = [&](auto&& visit) {
        size_t pos = 0;
        // Matches do not overlap, because the next search starts after the previous match. Both
        // passes run this same loop, so the counted hits equal the hits replaced.
        for (LONG done = 0; count == -1 || done < count; ++done) {
            size_t hit = haystack.find(needle, pos);
            if (hit == std::u16string::npos)
                break;
            visit(pos, hit);
            pos = hit + needle.size();
        }
        return pos;
    };
    size_t hits = 0;
    eachHit([&](size_t, size_t) { ++hits; });
    // Each hit swaps needle.size() units for with.size() units: text of 10 units with 3 hits of a
    // 2-unit needle replaced by 5 units gives 10 - 6 + 15 = 19.
    size_t length = text.size() - hits * needle.size() + hits * with.size(); // at most 2^25 * 2^25
    // The limit is enforced before any allocation, so an oversized result fails without building
    // the text.
    RequireTextLength(length);
    std::u16string out;
    out.reserve(length);
    size_t pos = eachHit([&](size_t from, size_t hit) {
        out.append(text, from, hit - from);
        out += with;
    });
    // Everything after the last replaced match is appended unchanged, including further matches
    // beyond the count limit.
    out.append(text, pos, std::u16string::npos);
    return MakeString(out);
}

// These conversions index args[0] directly, and their table entries require one argument;
// conversion errors come from the To* helpers.
Variant CStr(Arguments& args) { return MakeString(TextArg(args[0])); }
Variant CLng(Arguments& args) { return MakeLong(LongArg(args[0])); }
Variant CInt(Arguments& args)
{
    LONG value = LongArg(args[0]);
    // The Long conversion is narrowed, with Overflow outside -32768..32767, so 40000 fails while
    // 32767 passes.
    if (value < -32768 || value > 32767)
        throw ScriptError::Engine(EngineError::Overflow);
    return MakeInteger(static_cast<int16_t>(value));
}
Variant CDbl(Arguments& args) { return MakeDouble(ToDouble(args[0])); }
Variant CBool(Arguments& args) { return MakeBool(ToBool(args[0])); }

template <char16_t (*Map)(char16_t)>
Variant MapChars(Arguments& args)
{
    // Null stays Null. Other values become text, and Map converts each UTF-16 unit on its own, so
    // the length never changes.
    if (args[0].vt == VT_NULL)
        return MakeNull();
    std::u16string text = TextArg(args[0]);
    std::transform(text.begin(), text.end(), text.begin(), Map);
    return MakeString(text);
}

template <bool Leading, bool Trailing>
Variant TrimSpaces(Arguments& args)
{
    if (args[0].vt == VT_NULL)
        return MakeNull();
    std::u16string text = TextArg(args[0]);
    size_t begin = 0, end = text.size();
    // Only U+0020 is trimmed; tabs and other whitespace stay. All-space text ends with begin ==
    // end and gives empty text.
    if (Leading)
        while (begin < end && text[begin] == u' ')
            ++begin;
    if (Trailing)
        while (end > begin && text[end - 1] == u' ')
            --end;
    return MakeString(std::u16string_view(text).substr(begin, end - begin));
}

LONG LengthArg(const VARIANT& v)
{
    LONG n = LongArg(v);
    // Negative lengths are invalid calls; zero is allowed and produces empty results.
    if (n < 0)
        InvalidCall();
    return n;
}

Variant Left(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[0].vt == VT_NULL)
        return MakeNull();
    LONG n = LengthArg(args[1]);
    // substr clamps a count beyond the end, so Left("abc", 10) gives "abc".
    return MakeString(TextArg(args[0]).substr(0, static_cast<size_t>(n)));
}

Variant Right(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[0].vt == VT_NULL)
        return MakeNull();
    std::u16string text = TextArg(args[0]);
    // The count is clamped to the length first, so the start offset cannot go negative:
    // Right("hello", 3) starts at offset 2 and gives "llo".
    size_t n = std::min(static_cast<size_t>(LengthArg(args[1])), text.size());
    return MakeString(text.substr(text.size() - n));
}

Variant Mid(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[0].vt == VT_NULL)
        return MakeNull();
    std::u16string text = TextArg(args[0]);
    LONG start = LongArg(args[1]);
    if (start < 1)
        InvalidCall();
    // Without a length argument the largest Long is used, so the rest of the text is taken.
    Variant rest = MakeLong(std::numeric_limits<LONG>::max());
    size_t length = static_cast<size_t>(LengthArg(Arg(args, 2, rest)));
    // A start past the end gives empty text. Otherwise start is 1-based: Mid("hello", 2, 3) reads
    // 3 units from offset 1, "ell".
    if (static_cast<size_t>(start) > text.size())
        return MakeString(u"");
    return MakeString(text.substr(static_cast<size_t>(start - 1), length));
}

// InStr([start, ]string1, string2[, compare]): 1-based position, 0 when absent.
Variant InStr(Arguments& args)
{
    RequirePresent(args, 2);
    size_t first = 0;
    LONG start = 1;
    // With three or more arguments the first is the start position and the strings shift by one;
    // with two, the search starts at 1.
    if (args.size() >= 3) {
        if (args[0].vt == VT_NULL)
            throw ScriptError::Engine(EngineError::InvalidUseOfNull);
        start = LongArg(args[0]);
        if (start < 1)
            InvalidCall();
        first = 1;
    }
    // Checked again because the string arguments moved when a start was given.
    RequirePresent(args, first + 2);
    const VARIANT& a = args[first];
    const VARIANT& b = args[first + 1];
    // Null strings yield Null, while a Null start was already raised as an error above.
    if (a.vt == VT_NULL || b.vt == VT_NULL)
        return MakeNull();
    bool ignoreCase = IsTextCompare(args, first + 2);
    std::u16string text = ignoreCase ? Folded(TextArg(a)) : TextArg(a);
    std::u16string find = ignoreCase ? Folded(TextArg(b)) : TextArg(b);
    // Starting past the end finds nothing, except that an empty search text matches at one past
    // the end: InStr(4, "abc", "") is 4, and InStr(5, "abc", "") is 0.
    if (static_cast<size_t>(start) > text.size())
        return MakeLong(find.empty() && static_cast<size_t>(start) == text.size() + 1 ? start : 0);
    // start - 1 is the 0-based offset to search from, and the hit is turned back into a 1-based
    // position.
    size_t hit = text.find(find, static_cast<size_t>(start - 1));
    return MakeLong(hit == std::u16string::npos ? 0 : static_cast<LONG>(hit + 1));
}

// These test the value's own type without converting it, so Null and Empty raise no error.
Variant IsEmpty(Arguments& args) { return MakeBool(args[0].vt == VT_EMPTY); }
Variant IsNull(Arguments& args) { return MakeBool(args[0].vt == VT_NULL); }
Variant IsObject(Arguments& args) { return MakeBool(IsObjectValue(args[0])); }
Variant TypeName(Arguments& args) { return MakeString(TypeNameOf(args[0])); }

Variant IsNumeric(Arguments& args)
{
    const VARIANT& v = args[0];
    if (v.vt == VT_NULL || v.vt == VT_ERROR || IsObjectValue(v)) // Nothing included
        return MakeBool(false);
    try {
        ToDouble(v);
        return MakeBool(true);
    } catch (const ScriptError&) {
        return MakeBool(false);
    }
}


// ---- more text -----------------------------------------------------------

// InStrRev(string1, string2[, start[, compare]]): the last match that ends by `start`.
Variant InStrRev(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[0].vt == VT_NULL || args[1].vt == VT_NULL)
        return MakeNull();
    // The default, -1, means the search may run up to the end of the text.
    Variant last = MakeLong(-1);
    LONG start = LongArg(Arg(args, 2, last));
    // Zero and negatives other than -1 are invalid calls.
    if (start == 0 || start < -1)
        InvalidCall();
    bool ignoreCase = IsTextCompare(args, 3);
    std::u16string text = ignoreCase ? Folded(TextArg(args[0])) : TextArg(args[0]);
    std::u16string find = ignoreCase ? Folded(TextArg(args[1])) : TextArg(args[1]);
    // `end` is the number of units within which a match must finish.
    size_t end = start == -1 ? text.size() : static_cast<size_t>(start);
    // A start beyond the text finds nothing.
    if (end > text.size())
        return MakeLong(0);
    // An empty search text matches at `end` itself.
    if (find.empty())
        return MakeLong(static_cast<LONG>(end));
    if (find.size() > end)
        return MakeLong(0);
    // rfind from end - find.size() finds the last match ending by `end`: InStrRev("abcabc", "bc")
    // has end 6, searches from 4, hits offset 4 and returns 5.
    size_t hit = text.rfind(find, end - find.size());
    return MakeLong(hit == std::u16string::npos ? 0 : static_cast<LONG>(hit + 1));
}

Variant Space(Arguments& args)
{
    RequirePresent(args, 1);
    // LengthArg rejects negative counts, and the total is checked against the text limit before
    // the string is built.
    size_t length = static_cast<size_t>(LengthArg(args[0]));
    RequireTextLength(length);
    return MakeString(std::u16string(length, u' '));
}

// String(number, character): the character as text (its first) or as a code.
Variant StringOf(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[1].vt == VT_NULL)
        return MakeNull();
    // The count is validated before the character argument, so a bad count fails first.
    size_t count = static_cast<size_t>(LengthArg(args[0]));
    RequireTextLength(count);
    char16_t c;
    // Text supplies its first UTF-16 unit; empty text is an invalid call.
    if (args[1].vt == VT_BSTR) {
        std::u16string text = TextArg(args[1]);
        if (text.empty())
            InvalidCall();
        c = text[0];
    } else {
        LONG code = LongArg(args[1]);
        // A number keeps only its low byte, which is converted through the ANSI code page, so 321
        // and 65 give the same character.
        std::u16string ansi = AnsiToWide(std::string(1, static_cast<char>(code & 0xFF)));
        c = ansi.empty() ? u'?' : ansi[0];
    }
    return MakeString(std::u16string(count, c));
}

Variant StrComp(Arguments& args)
{
    RequirePresent(args, 2);
    if (args[0].vt == VT_NULL || args[1].vt == VT_NULL)
        return MakeNull();
    bool ignoreCase = IsTextCompare(args, 2);
    std::u16string a = ignoreCase ? Folded(TextArg(args[0])) : TextArg(args[0]);
    std::u16string b = ignoreCase ? Folded(TextArg(args[1])) : TextArg(args[1]);
    // Strings are compared by UTF-16 code unit values, after folding for a text compare, and the
    // sign is reduced to -1, 0 or 1.
    int c = a.compare(b);
    return MakeInteger(static_cast<int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
}

Variant StrReverse(Arguments& args)
{
    RequirePresent(args, 1);
    std::u16string text = TextArg(args[0]);
    // Reversal works on UTF-16 code units.
    std::reverse(text.begin(), text.end());
    return MakeString(text);
}

// ---- arrays --------------------------------------------------------------

ScriptArray& ArrayArg(const VARIANT& v)
{
    // Any value that is not a script array is a type mismatch.
    ScriptArray* array = ScriptArray::Of(v);
    if (!array)
        throw ScriptError::Engine(EngineError::TypeMismatch);
    return *array;
}

Variant MakeArray(Arguments& args)
{
    std::vector<Variant> values;
    values.reserve(args.size());
    // Array arguments are stored through Copy(). Other values are moved out of `args`, which
    // leaves those argument slots moved-from after the call.
    for (Variant& arg : args) {
        if (ScriptArray* inner = ScriptArray::Of(arg))
            values.push_back(inner->Copy()->AsValue());
        else
            values.push_back(std::move(arg));
    }
    return ScriptArray::FromValues(std::move(values))->AsValue();
}

template <bool Upper>
Variant Bound(Arguments& args)
{
    RequirePresent(args, 1);
    ScriptArray& array = ArrayArg(args[0]);
    Variant first = MakeLong(1);
    LONG dimension = LongArg(Arg(args, 1, first));
    // The dimension is 1-based and may not exceed the array's dimension count; anything else is
    // SubscriptOutOfRange.
    if (dimension < 1 || static_cast<size_t>(dimension) > array.Dimensions())
        throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
    // The lower bound is always 0; the upper bound comes from the array, using the 0-based
    // dimension index.
    return MakeLong(Upper ? array.UpperBound(static_cast<size_t>(dimension - 1)) : 0);
}

Variant IsArray(Arguments& args) { return MakeBool(ScriptArray::Of(args[0]) != nullptr); }

// Split(expression[, delimiter[, count[, compare]]]): count -1 splits at every delimiter.
Variant Split(Arguments& args)
{
    RequirePresent(args, 1);
    // Unlike most text functions here, a Null expression is an error rather than Null.
    if (args[0].vt == VT_NULL)
        throw ScriptError::Engine(EngineError::InvalidUseOfNull);
    // The delimiter defaults to one space, and the count defaults to -1, which splits at every
    // match.
    Variant blank = MakeString(u" "), all = MakeLong(-1);
    std::u16string text = TextArg(args[0]);
    std::u16string delimiter = TextArg(Arg(args, 1, blank));
    LONG count = LongArg(Arg(args, 2, all));
    bool ignoreCase = IsTextCompare(args, 3);
    if (count < -1)
        InvalidCall();
    std::vector<Variant> parts;
    // Empty text or a count of 0 gives an empty array.
    if (!text.empty() && count != 0) {
        std::u16string haystack = ignoreCase ? Folded(text) : text;
        std::u16string needle = ignoreCase ? Folded(delimiter) : delimiter;
        // The parts are counted first, so that their number is checked before they are made.
        auto eachPart = [&](auto&& visit) {
            size_t pos = 0, made = 0;
            // The loop stops one part short of `count` so the final visit can take the rest:
            // splitting "a b c" with count 2 makes one split and returns "a" and "b c". An empty
            // delimiter never splits, so the whole text is one part.
            while (!needle.empty() && (count == -1 || made + 1 < static_cast<size_t>(count))) {
                size_t hit = haystack.find(needle, pos);
                if (hit == std::u16string::npos)
                    break;
                visit(pos, hit - pos);
                ++made;
                pos = hit + needle.size();
            }
            // The last part runs from just after the final match to the end, so text ending in a
            // delimiter yields an empty last part.
            visit(pos, std::u16string::npos);
        };
        size_t total = 0;
        eachPart([&](size_t, size_t) { ++total; });
        // The part count is checked against the array limit before any part string is built.
        RequireArrayElements(total);
        parts.reserve(total);
        eachPart([&](size_t from, size_t length) {
            // Parts are cut from the original `text`, so folding for a text compare does not
            // change their case.
            parts.push_back(MakeString(std::u16string_view(text).substr(from, length)));
        });
    }
    return ScriptArray::FromValues(std::move(parts))->AsValue();
}

Variant Join(Arguments& args)
{
    RequirePresent(args, 1);
    ScriptArray& array = ArrayArg(args[0]);
    // Only one-dimensional arrays can be joined.
    if (array.Dimensions() != 1)
        throw ScriptError::Engine(EngineError::TypeMismatch);
    Variant blank = MakeString(u" ");
    std::u16string delimiter = TextArg(Arg(args, 1, blank));
    // The length first, so that it is checked before the text is built.
    auto itemLength = [](const Variant& item) -> size_t {
        if (item.vt == VT_NULL)
            return 0;
        // A string's length is read directly without conversion; other values are converted only
        // to measure them, and converted again when appended.
        return item.vt == VT_BSTR ? SysStringLen(item.bstrVal) : TextArg(item).size();
    };
    // n items need n - 1 delimiters, and an empty array needs none.
    size_t length = array.Count() > 0 ? (array.Count() - 1) * delimiter.size() : 0;
    RequireTextLength(length);
    for (size_t i = 0; i < array.Count(); ++i) {
        length += itemLength(array.AtOffset(i));
        // The limit is checked after each item, so a large array fails as soon as the running
        // total passes it.
        RequireTextLength(length);
    }
    std::u16string out;
    out.reserve(length);
    for (size_t i = 0; i < array.Count(); ++i) {
        if (i > 0)
            out += delimiter;
        const Variant& item = array.AtOffset(i);
        // Null items add no text but still get their delimiters.
        if (item.vt != VT_NULL)
            out += TextArg(item);
    }
    return MakeString(out);
}

// VarType: an array is vbArray + vbVariant; an object vbObject.
Variant VarType(Arguments& args)
{
    const VARIANT& v = args[0];
    // Script arrays report array-of-Variant whatever their internal VARIANT type.
    if (ScriptArray::Of(v))
        return MakeInteger(VT_ARRAY | VT_VARIANT);
    // VT_UNKNOWN values are reported with the same code as IDispatch objects.
    if (v.vt == VT_UNKNOWN)
        return MakeInteger(VT_DISPATCH);
    return MakeInteger(static_cast<int16_t>(v.vt));
}

// ---- numbers -------------------------------------------------------------

// Int, Fix and Abs keep the type of an integer argument (widening when the
// result does not fit); text becomes a Double.
template <double (*Real)(double), int64_t (*Whole)(int64_t)>
Variant IntegralFunction(Arguments& args)
{
    RequirePresent(args, 1);
    const VARIANT& v = args[0];
    // The result type follows the argument's type. Numbers of other types, and text, take the
    // default branch.
    switch (v.vt) {
    case VT_NULL: return MakeNull();
    // Empty counts as Integer 0.
    case VT_EMPTY: return MakeInteger(0);
    case VT_BOOL:
    case VT_UI1:
    case VT_I2: {
        // Boolean and Integer are read through iVal and Byte through bVal. A result outside
        // Integer range widens to Long: Abs of -32768 is 32768, a Long.
        int64_t value = Whole(v.vt == VT_UI1 ? v.bVal : v.iVal);
        if (value >= -32768 && value <= 32767)
            return MakeInteger(static_cast<int16_t>(value));
        return MakeLong(static_cast<LONG>(value));
    }
    case VT_I4: {
        // Abs of the smallest Long is 2147483648, which does not fit in a Long, so it becomes a
        // Double.
        int64_t value = Whole(v.lVal);
        if (value <= std::numeric_limits<LONG>::max())
            return MakeLong(static_cast<LONG>(value));
        return MakeDouble(static_cast<double>(value));
    }
    default: return MakeDouble(Real(ToDouble(v)));
    }
}

// For Int and Fix the integer step is the identity, since whole values are unchanged by floor or
// truncation; only Abs changes them.
int64_t Same(int64_t v) { return v; }
int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }
double Floor(double v) { return std::floor(v); }
double Truncate(double v) { return std::trunc(v); }
double Absolute(double v) { return std::fabs(v); }

// Round(number[, decimals]): half to even, as VBScript rounds.
Variant Round(Arguments& args)
{
    RequirePresent(args, 1);
    const VARIANT& v = args[0];
    if (v.vt == VT_NULL)
        return MakeNull();
    Variant none = MakeLong(0);
    // Decimals defaults to 0; negative counts are invalid.
    LONG decimals = LongArg(Arg(args, 1, none));
    if (decimals < 0)
        InvalidCall();
    // Whole-number types are already rounded, so they go through Fix, which keeps both their type
    // and their value.
    if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_BOOL || v.vt == VT_UI1 || v.vt == VT_EMPTY) {
        Arguments same{Variant(v)};
        return IntegralFunction<Truncate, Same>(same);
    }
    double value = ToDouble(v);
    if (decimals > 15)
        return MakeDouble(value);
    double scale = std::pow(10.0, decimals);
    double scaled = value * scale;
    // If scaling overflows to infinity, the value is returned unrounded rather than as infinity or
    // NaN.
    if (!std::isfinite(scaled))
        return MakeDouble(value);
    // nearbyint rounds in the current floating-point mode, and the default mode sends halves to
    // the even neighbour: Round(2.5) is 2 and Round(3.5) is 4.
    return MakeDouble(std::nearbyint(scaled) / scale);
}

// ---- time ----------------------------------------------------------------

// The date in a value: a Date as it is, a number as days, text in the en-US
// forms "m/d/yyyy", "yyyy-mm-dd", each with an optional "h:mm[:ss] [AM|PM]",
// or a time alone. Type mismatch for anything else.
bool ParseDateText(std::u16string_view text, double& date)
{
    // Each UTF-16 unit is narrowed to one char, so only ASCII input parses as intended.
    std::string s(text.begin(), text.end());
    int a = 0, b = 0, c = 0, h = 0, mi = 0, sec = 0, used = 0;
    char sep = 0;
    const char* p = s.c_str();
    while (*p == ' ')
        ++p;
    bool haveDate = false;
    // With no date part, the time is placed on day zero, 12/30/1899.
    int year = 1899, month = 12, day = 30;
    // %n records how far the date consumed, and it is not counted in the result of 4. The second
    // separator may be '-' or '/' regardless of the first, but the first must be one of them.
    if (std::sscanf(p, "%d%c%d%*[-/]%d%n", &a, &sep, &b, &c, &used) == 4 && (sep == '/' || sep == '-')) {
        haveDate = true;
        // Only a '-' form whose first number is at least 100 is read year-first; every other date
        // is read as month/day/year.
        if (sep == '-' && a >= 100)
            year = a, month = b, day = c;
        else
            month = a, day = b, year = c < 30 ? c + 2000 : c < 100 ? c + 1900 : c;
        p += used;
        // Month and day are range-checked here; a day too large for its month is caught by the
        // round trip at the end.
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return false;
    }
    while (*p == ' ')
        ++p;
    if (*p) {
        used = 0;
        // A time needs at least hours and minutes separated by ':'; seconds are optional.
        if (std::sscanf(p, "%d:%d%n", &h, &mi, &used) < 2)
            return false;
        p += used;
        if (*p == ':') {
            used = 0;
            if (std::sscanf(p, ":%d%n", &sec, &used) < 1)
                return false;
            p += used;
        }
        while (*p == ' ')
            ++p;
        // AM or PM may come in either case after optional spaces, and it requires an hour of
        // 1..12.
        if ((p[0] == 'A' || p[0] == 'a' || p[0] == 'P' || p[0] == 'p') && (p[1] == 'M' || p[1] == 'm')) {
            if (h < 1 || h > 12)
                return false;
            // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
            h = h % 12 + ((p[0] == 'P' || p[0] == 'p') ? 12 : 0);
            p += 2;
        }
        while (*p == ' ')
            ++p;
        // Any trailing text or out-of-range field rejects the whole string.
        if (*p || h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0)
            return false;
    } else if (!haveDate) {
        return false;
    }
    if (!PartsToDate(year, month, day, h, mi, sec, date))
        return false;
    DateParts check; // 2/30/2026 is no date
    // Converting back and comparing the day rejects a date whose day did not survive the
    // conversion.
    return DateToParts(date, check) && check.day == day;
}

double DateArg(const VARIANT& v)
{
    // Null is an error here; callers that want Null for Null test for it before calling.
    if (v.vt == VT_NULL)
        throw ScriptError::Engine(EngineError::InvalidUseOfNull);
    if (v.vt == VT_DATE)
        return v.date;
    double date = 0;
    // Text must parse as one of the accepted forms, or it is a type mismatch.
    if (v.vt == VT_BSTR) {
        if (!ParseDateText(TextArg(v), date))
            throw ScriptError::Engine(EngineError::TypeMismatch);
        return date;
    }
    // Numbers are taken as day counts and must split into valid date parts, or Overflow is raised.
    date = ToDouble(v);
    DateParts parts;
    if (!DateToParts(date, parts))
        throw ScriptError::Engine(EngineError::Overflow);
    return date;
}

DateParts PartsOf(double date)
{
    // Overflow is raised for any serial value that DateToParts cannot split into parts.
    DateParts parts;
    if (!DateToParts(date, parts))
        throw ScriptError::Engine(EngineError::Overflow);
    return parts;
}

Variant DateFrom(int year, int month, int day, int hour, int minute, int second)
{
    double date = 0;
    // Parts reach PartsToDate as given, including values outside their usual ranges from DateAdd
    // and the serial functions; a failure there is an invalid call.
    if (!PartsToDate(year, month, day, hour, minute, second, date))
        InvalidCall();
    return MakeDate(date);
}

// Now, Date and Time: the local clock.
DateParts LocalNow()
{
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    // localtime_r converts the current time to local calendar fields. struct tm counts years from
    // 1900 and months from 0, hence the offsets below.
    localtime_r(&seconds, &local);
    DateParts p;
    p.year = local.tm_year + 1900, p.month = local.tm_mon + 1, p.day = local.tm_mday;
    p.hour = local.tm_hour, p.minute = local.tm_min, p.second = local.tm_sec;
    return p;
}
Variant Now(Arguments&)
{
    DateParts p = LocalNow();
    return DateFrom(p.year, p.month, p.day, p.hour, p.minute, p.second);
}
Variant Today(Arguments&)
{
    DateParts p = LocalNow();
    // Date keeps only the calendar day, at midnight.
    return DateFrom(p.year, p.month, p.day, 0, 0, 0);
}
Variant TimeOfDay(Arguments&)
{
    DateParts p = LocalNow();
    // Time keeps only the clock reading, on day zero.
    return DateFrom(1899, 12, 30, p.hour, p.minute, p.second);
}

// Year, Month, Day, Hour, Minute, Second and Weekday: one part; Null for Null.
template <int DateParts::*Part>
Variant DatePartOf(Arguments& args)
{
    if (args[0].vt == VT_NULL)
        return MakeNull();
    // DateArg accepts dates, numbers and date text, and the chosen field is narrowed to an
    // Integer.
    return MakeInteger(static_cast<int16_t>(PartsOf(DateArg(args[0])).*Part));
}

// The day of the week counted from `firstDay` (1 Sunday .. 7 Saturday; 0 the system's, Sunday).
int WeekdayFrom(int weekday, LONG firstDay)
{
    if (firstDay < 0 || firstDay > 7)
        InvalidCall();
    if (firstDay == 0)
        firstDay = 1;
    // The weekday is rotated so that firstDay counts as 1: a Wednesday (4) counted from Monday (2)
    // gives (4 - 2 + 7) % 7 + 1 = 3.
    return (weekday - static_cast<int>(firstDay) + 7) % 7 + 1;
}

Variant Weekday(Arguments& args)
{
    if (args[0].vt == VT_NULL)
        return MakeNull();
    Variant sunday = MakeLong(1);
    // The second argument defaults to Sunday and is validated by WeekdayFrom.
    int weekday = WeekdayFrom(PartsOf(DateArg(args[0])).weekday, LongArg(Arg(args, 1, sunday)));
    return MakeInteger(static_cast<int16_t>(weekday));
}

// Two-digit years as the en-US system reads them: 0..29 are 2000s, 30..99 1900s.
int FullYear(LONG year) { return year < 0 ? year : year < 30 ? year + 2000 : year < 100 ? year + 1900 : year; }

Variant DateSerial(Arguments& args)
{
    RequirePresent(args, 3);
    // Two-digit years are widened first, so DateSerial(25, 1, 1) is 1 January 2025; month and day
    // are passed as given.
    return DateFrom(FullYear(LongArg(args[0])), LongArg(args[1]), LongArg(args[2]), 0, 0, 0);
}

Variant TimeSerial(Arguments& args)
{
    RequirePresent(args, 3);
    // The time is placed on day zero, and hours, minutes and seconds are passed as given.
    return DateFrom(1899, 12, 30, LongArg(args[0]), LongArg(args[1]), LongArg(args[2]));
}

Variant CDate(Arguments& args) { return MakeDate(DateArg(args[0])); }

Variant IsDate(Arguments& args)
{
    const VARIANT& v = args[0];
    if (v.vt == VT_DATE)
        return MakeBool(true);
    double date = 0;
    // Only Date values and text that parses count as dates; numbers do not, though CDate accepts
    // them. The text is read straight from the BSTR using its stored length.
    return MakeBool(v.vt == VT_BSTR && ParseDateText(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)), date));
}

// The intervals of DateAdd, DateDiff and DatePart.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval IntervalArg(const VARIANT& v)
{
    static const std::pair<std::u16string_view, Interval> names[] = {
        {u"yyyy", Interval::Year}, {u"q", Interval::Quarter},  {u"m", Interval::Month},
        {u"y", Interval::DayOfYear}, {u"d", Interval::Day},    {u"w", Interval::Weekday},
        {u"ww", Interval::Week},   {u"h", Interval::Hour},     {u"n", Interval::Minute},
        {u"s", Interval::Second},
    };
    // Names match case-insensitively and only as whole names, so "ww" and "w" stay distinct.
    std::u16string name = Folded(TextArg(v));
    for (const auto& [text, interval] : names)
        if (name == text)
            return interval;
    // An unknown interval name is an invalid call.
    InvalidCall();
}

// Whole seconds of a date on one line of time (dates before day zero count
// their time of day forward from the day's start).
int64_t AbsoluteSeconds(double date)
{
    DateParts p = PartsOf(date);
    double day = 0;
    // Midnight of the date's calendar day is rebuilt from its parts, so the time of day is added
    // separately and always moves forward.
    PartsToDate(p.year, p.month, p.day, 0, 0, 0, day);
    // Example: 2 January 1900 at 01:00:30 is day 3, so the result is 3 * 86400 + 3600 + 30 =
    // 262830 seconds.
    return static_cast<int64_t>(day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

Variant DateAdd(Arguments& args)
{
    RequirePresent(args, 3);
    Interval interval = IntervalArg(args[0]);
    // The count is truncated toward zero, so 1.9 adds 1 and -1.9 subtracts 1.
    LONG n = static_cast<LONG>(std::trunc(ToDouble(args[1])));
    double date = DateArg(args[2]);
    DateParts p = PartsOf(date);
    switch (interval) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
        // Years and quarters are turned into months so that all three share one path.
        int64_t months = interval == Interval::Year ? int64_t{n} * 12 : interval == Interval::Quarter ? int64_t{n} * 3 : n;
        // Months are counted from year 0, so one division gives the target year and month.
        int64_t total = int64_t{p.year} * 12 + (p.month - 1) + months;
        // Results outside years 100..9999 are invalid calls.
        if (total < 100 * 12 || total > 9999 * 12 + 11)
            InvalidCall();
        int year = static_cast<int>(total / 12), month = static_cast<int>(total % 12) + 1;
        // The day is kept, or the month's last when it has fewer (Jan 31 + 1 month is Feb 28).
        double first = 0, next = 0;
        PartsToDate(year, month, 1, 0, 0, 0, first);
        PartsToDate(year, month + 1, 1, 0, 0, 0, next);
        // The first of the next month minus the first of this month is the month's length, so 31
        // May plus one month gives day min(31, 30) = 30.
        int day = std::min(p.day, static_cast<int>(next - first));
        return DateFrom(year, month, day, p.hour, p.minute, p.second);
    }
    case Interval::DayOfYear:
    case Interval::Day:
    // Day of year, day and weekday all add plain days.
    case Interval::Weekday: return DateFrom(p.year, p.month, p.day + n, p.hour, p.minute, p.second);
    case Interval::Week: return DateFrom(p.year, p.month, p.day + 7 * n, p.hour, p.minute, p.second);
    case Interval::Hour: return DateFrom(p.year, p.month, p.day, p.hour + n, p.minute, p.second);
    case Interval::Minute: return DateFrom(p.year, p.month, p.day, p.hour, p.minute + n, p.second);
    // The only interval left is the second.
    default: return DateFrom(p.year, p.month, p.day, p.hour, p.minute, p.second + n);
    }
}

// DatePart(interval, date[, firstDayOfWeek[, firstWeekOfYear]]); weeks of the
// year counted from the week holding 1 January (the en-US system's rule).
Variant DatePart(Arguments& args)
{
    RequirePresent(args, 2);
    Interval interval = IntervalArg(args[0]);
    // The interval is validated before the Null check, so a bad interval fails even for a Null
    // date.
    if (args[1].vt == VT_NULL)
        return MakeNull();
    DateParts p = PartsOf(DateArg(args[1]));
    Variant sunday = MakeLong(1);
    // The first day of the week defaults to Sunday and affects only the weekday and week
    // intervals.
    LONG firstDay = LongArg(Arg(args, 2, sunday));
    double date = 0, newYear = 0;
    PartsToDate(p.year, p.month, p.day, 0, 0, 0, date);
    PartsToDate(p.year, 1, 1, 0, 0, 0, newYear);
    // Both dates are at midnight, so their difference plus one is the day of the year: 1 February
    // is 32.
    int dayOfYear = static_cast<int>(date - newYear) + 1;
    int value = 0;
    switch (interval) {
    case Interval::Year: value = p.year; break;
    case Interval::Quarter: value = (p.month - 1) / 3 + 1; break;
    case Interval::Month: value = p.month; break;
    case Interval::DayOfYear: value = dayOfYear; break;
    case Interval::Day: value = p.day; break;
    case Interval::Weekday: value = WeekdayFrom(p.weekday, firstDay); break;
    case Interval::Week: {
        int newYearWeekday = WeekdayFrom(PartsOf(newYear).weekday, firstDay);
        // The day of the year is offset by where 1 January falls in its week. In 2026, 1 January
        // is a Thursday (5 counted from Sunday), so 4 January gives (3 + 4) / 7 + 1 = 2: its
        // Sunday starts week 2.
        value = (dayOfYear - 1 + newYearWeekday - 1) / 7 + 1;
        break;
    }
    case Interval::Hour: value = p.hour; break;
    case Interval::Minute: value = p.minute; break;
    default: value = p.second; break;
    }
    return MakeInteger(static_cast<int16_t>(value));
}

// FormatDateTime(date[, format]): vbGeneralDate, vbLongDate ("Saturday,
// December 12, 2026"), vbShortDate, vbLongTime ("1:05:09 PM"), vbShortTime ("13:05").
Variant FormatDateTime(Arguments& args)
{
    RequirePresent(args, 1);
    // Null is a type mismatch here, not the Null error that DateArg would raise.
    if (args[0].vt == VT_NULL)
        throw ScriptError::Engine(EngineError::TypeMismatch);
    double date = DateArg(args[0]);
    Variant general = MakeLong(0);
    // The format defaults to 0, the general date.
    LONG format = LongArg(Arg(args, 1, general));
    DateParts p = PartsOf(date);
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    char buffer[96];
    switch (format) {
    case 0: return MakeString(FormatDateEnUs(date));
    case 1:
        // Weekday and month are 1-based, so each indexes its name table with - 1.
        std::snprintf(buffer, sizeof buffer, "%s, %s %d, %d", days[p.weekday - 1], months[p.month - 1], p.day, p.year);
        break;
    case 2: std::snprintf(buffer, sizeof buffer, "%d/%d/%d", p.month, p.day, p.year); break;
    case 3:
        // Hours are shown on a 12-hour clock: hour 0 is 12 AM and hour 13 is 1 PM.
        std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", p.hour % 12 == 0 ? 12 : p.hour % 12, p.minute,
                      p.second, p.hour < 12 ? "AM" : "PM");
        break;
    // Short time uses the 24-hour clock with two-digit fields.
    case 4: std::snprintf(buffer, sizeof buffer, "%02d:%02d", p.hour, p.minute); break;
    // Formats other than 0..4 are invalid calls.
    default: InvalidCall();
    }
    std::string text = buffer;
    // The buffer holds only ASCII, so widening each byte is enough.
    return MakeString(std::u16string(text.begin(), text.end()));
}

// FormatNumber(value[, digits[, leadingDigit[, parentheses[, groups]]]]) as
// en-US writes numbers: two decimals, a leading zero, no parentheses and
// groups of three by default (-1 True, 0 False, -2 the default for the flags).
std::u16string FormatFixed(double value, Arguments& args)
{
    Variant fallback = MakeLong(-1), useDefault = MakeLong(-2);
    LONG digits = LongArg(Arg(args, 1, fallback));
    // The default, -1, means two decimals; 0..255 are allowed.
    if (digits == -1)
        digits = 2;
    if (digits < 0 || digits > 255)
        InvalidCall();
    auto flag = [&](size_t index, bool byDefault) {
        LONG f = LongArg(Arg(args, index, useDefault));
        // -2 takes the en-US default; any other nonzero value means True and zero means False.
        return f == -2 ? byDefault : f != 0;
    };
    bool leadingDigit = flag(2, true), parentheses = flag(3, false), groups = flag(4, true);
    // Infinity and NaN cannot be formatted and raise Overflow.
    if (!std::isfinite(value))
        throw ScriptError::Engine(EngineError::Overflow);
    char buffer[400];
    // The magnitude is printed and the sign is added afterwards, so the grouping and sign logic
    // works on one non-negative string.
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(std::min<LONG>(digits, 300)), std::fabs(value));
    std::string number = buffer;
    size_t point = number.find('.');
    std::string whole = number.substr(0, point), fraction = point == std::string::npos ? "" : number.substr(point);
    if (groups) {
        std::string grouped;
        for (size_t i = 0; i < whole.size(); ++i) {
            // A comma goes before each digit whose distance from the end is a multiple of three:
            // "1234567" gets commas before offsets 1 and 4, giving "1,234,567".
            if (i > 0 && (whole.size() - i) % 3 == 0)
                grouped += ',';
            grouped += whole[i];
        }
        whole = std::move(grouped);
    }
    // With leadingDigit off, 0.5 prints ".50"; a bare "0" with no fraction is kept.
    if (whole == "0" && !leadingDigit && !fraction.empty())
        whole.clear();
    // The sign is shown only if a nonzero digit survived rounding: -0.001 with two decimals prints
    // "0.00", not "-0.00".
    bool negative = value < 0 && number.find_first_not_of("0.") != std::string::npos;
    std::string text = whole + fraction;
    if (negative)
        text = parentheses ? "(" + text + ")" : "-" + text;
    return std::u16string(text.begin(), text.end());
}

Variant FormatNumber(Arguments& args)
{
    RequirePresent(args, 1);
    return MakeString(FormatFixed(ToDouble(args[0]), args));
}

Variant FormatPercent(Arguments& args)
{
    RequirePresent(args, 1);
    // The value is scaled to a percentage and formatted with the same options: 0.1234 gives
    // "12.34%".
    return MakeString(FormatFixed(ToDouble(args[0]) * 100.0, args) + u"%");
}

// Rounds toward negative infinity for a positive divisor: FloorDiv(-1, 86400) is -1, where plain
// division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// DateDiff: how many interval boundaries lie between the two dates.
Variant DateDiff(Arguments& args)
{
    RequirePresent(args, 3);
    Interval interval = IntervalArg(args[0]);
    // Each date is read twice, once for its parts and once for its absolute seconds.
    DateParts a = PartsOf(DateArg(args[1])), b = PartsOf(DateArg(args[2]));
    int64_t sa = AbsoluteSeconds(DateArg(args[1])), sb = AbsoluteSeconds(DateArg(args[2]));
    int64_t diff = 0;
    switch (interval) {
    // Only the year numbers count, so 31 December to 1 January of the next year is 1.
    case Interval::Year: diff = b.year - a.year; break;
    case Interval::Quarter: diff = (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3); break;
    // Month and quarter likewise compare calendar positions rather than elapsed time.
    case Interval::Month: diff = (b.year * 12 + b.month) - (a.year * 12 + a.month); break;
    case Interval::DayOfYear:
    // Days count midnights crossed on the seconds line, so 23:00 to 01:00 on the next day is 1.
    case Interval::Day: diff = FloorDiv(sb, 86400) - FloorDiv(sa, 86400); break;
    // The weekday interval counts whole weeks of days, truncated toward zero.
    case Interval::Weekday: diff = (FloorDiv(sb, 86400) - FloorDiv(sa, 86400)) / 7; break;
    case Interval::Week: {
        // Sundays crossed: weeks counted from a Sunday (day 1 of the platform's dates).
        Variant sunday = MakeLong(1);
        LONG first = LongArg(Arg(args, 3, sunday));
        if (first < 0 || first > 7)
            InvalidCall();
        // `shift` moves the week start from Sunday to the chosen first day; 0, the system setting,
        // means Sunday.
        int64_t shift = (first == 0 ? 1 : first) - 1; // day 1 (31 December 1899) was a Sunday
        // Days are made 0-based from the first Sunday and floored into weeks, so the difference
        // counts the week starts crossed.
        diff = FloorDiv(FloorDiv(sb, 86400) - 1 - shift, 7) - FloorDiv(FloorDiv(sa, 86400) - 1 - shift, 7);
        break;
    }
    // Hours and minutes are floored on the seconds line, so they count boundaries crossed rather
    // than elapsed time.
    case Interval::Hour: diff = FloorDiv(sb, 3600) - FloorDiv(sa, 3600); break;
    case Interval::Minute: diff = FloorDiv(sb, 60) - FloorDiv(sa, 60); break;
    default: diff = sb - sa; break;
    }
    return MakeLong(static_cast<LONG>(diff));
}

// Timer: seconds since local midnight, to the hundredth, as a Single.
Variant Timer(Arguments&)
{
    timespec now{};
    // CLOCK_REALTIME supplies the fraction of a second, and localtime_r turns the whole seconds
    // into the local clock.
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now.tv_nsec / 1e9;
    Variant v;
    v.vt = VT_R4;
    // The value is truncated to hundredths before narrowing: 3723.456 seconds becomes 3723.45.
    v.fltVal = static_cast<float>(std::floor(seconds * 100) / 100);
    return v;
}

// The maximum argument count for Array, which takes any number of values up to it.
constexpr int kMany = 1 << 16;

// Each entry gives a lower-case name, the minimum and maximum argument counts, a flag set only on
// IsArray, IsEmpty, IsNull, IsNumeric, IsObject, TypeName and VarType, and the function, which is
// null for createobject, eval, execute and executeglobal.
const Builtin kBuiltins[] = {
    {u"abs", 1, 1, false, IntegralFunction<Absolute, Magnitude>},
    {u"array", 0, kMany, false, MakeArray},
    {u"asc", 1, 1, false, Asc},
    {u"ascw", 1, 1, false, AscW},
    {u"cbool", 1, 1, false, CBool},
    {u"cdbl", 1, 1, false, CDbl},
    {u"chr", 1, 1, false, Chr},
    {u"chrw", 1, 1, false, ChrW},
    {u"cint", 1, 1, false, CInt},
    {u"clng", 1, 1, false, CLng},
    {u"createobject", 1, 2, false, nullptr}, // made by the interpreter's object factory
    {u"eval", 1, 1, false, nullptr},
    {u"execute", 1, 1, false, nullptr},
    {u"executeglobal", 1, 1, false, nullptr},
    {u"cstr", 1, 1, false, CStr},
    {u"fix", 1, 1, false, IntegralFunction<Truncate, Same>},
    {u"hex", 1, 1, false, Hex},
    {u"instr", 2, 4, false, InStr},
    {u"instrrev", 2, 4, false, InStrRev},
    {u"int", 1, 1, false, IntegralFunction<Floor, Same>},
    {u"isarray", 1, 1, true, IsArray},
    {u"isempty", 1, 1, true, IsEmpty},
    {u"isnull", 1, 1, true, IsNull},
    {u"isnumeric", 1, 1, true, IsNumeric},
    {u"isobject", 1, 1, true, IsObject},
    {u"join", 1, 2, false, Join},
    {u"lbound", 1, 2, false, Bound<false>},
    {u"lcase", 1, 1, false, MapChars<Latin1Lower<char16_t>>},
    {u"left", 2, 2, false, Left},
    {u"len", 1, 1, false, Len},
    {u"ltrim", 1, 1, false, TrimSpaces<true, false>},
    {u"mid", 2, 3, false, Mid},
    {u"now", 0, 0, false, Now},
    {u"date", 0, 0, false, Today},
    {u"time", 0, 0, false, TimeOfDay},
    {u"year", 1, 1, false, DatePartOf<&DateParts::year>},
    {u"month", 1, 1, false, DatePartOf<&DateParts::month>},
    {u"day", 1, 1, false, DatePartOf<&DateParts::day>},
    {u"hour", 1, 1, false, DatePartOf<&DateParts::hour>},
    {u"minute", 1, 1, false, DatePartOf<&DateParts::minute>},
    {u"second", 1, 1, false, DatePartOf<&DateParts::second>},
    {u"weekday", 1, 2, false, Weekday},
    {u"dateserial", 3, 3, false, DateSerial},
    {u"timeserial", 3, 3, false, TimeSerial},
    {u"cdate", 1, 1, false, CDate},
    {u"isdate", 1, 1, false, IsDate},
    {u"dateadd", 3, 3, false, DateAdd},
    {u"datediff", 3, 5, false, DateDiff},
    {u"datepart", 2, 4, false, DatePart},
    {u"formatdatetime", 1, 2, false, FormatDateTime},
    {u"formatnumber", 1, 5, false, FormatNumber},
    {u"formatpercent", 1, 5, false, FormatPercent},
    {u"replace", 3, 6, false, Replace},
    {u"right", 2, 2, false, Right},
    {u"round", 1, 2, false, Round},
    {u"rtrim", 1, 1, false, TrimSpaces<false, true>},
    {u"space", 1, 1, false, Space},
    {u"split", 1, 4, false, Split},
    {u"strcomp", 2, 3, false, StrComp},
    {u"string", 2, 2, false, StringOf},
    {u"strreverse", 1, 1, false, StrReverse},
    {u"timer", 0, 0, false, Timer},
    {u"trim", 1, 1, false, TrimSpaces<true, true>},
    {u"typename", 1, 1, true, TypeName},
    {u"ubound", 1, 2, false, Bound<true>},
    {u"ucase", 1, 1, false, MapChars<Latin1Upper<char16_t>>},
    {u"vartype", 1, 1, true, VarType},
};

} // namespace

const Builtin* FindBuiltin(std::u16string_view name)
{
    // The name is folded to match the lower-case table, and the first matching entry is returned,
    // or null when none matches.
    std::u16string folded = FoldCase(name);
    for (const Builtin& b : kBuiltins)
        if (b.name == folded)
            return &b;
    return nullptr;
}

namespace {

// A named constant: the name in lower case and a function that builds its value.
struct Constant {
    std::u16string_view name; // lower case
    // A function rather than a stored Variant, so each lookup gets a freshly built value.
    Variant (*make)();
};

// One instantiation per Integer value, so integer constants fit the `make` pointer type.
template <int16_t Value>
Variant IntegerConstant()
{
    return MakeInteger(Value);
}

// Names must stay lower case to match the folded lookup; the VarType constants reuse the VARIANT
// type codes.
const Constant kConstants[] = {
    {u"vbcr", [] { return MakeString(u"\r"); }},
    {u"vblf", [] { return MakeString(u"\n"); }},
    {u"vbcrlf", [] { return MakeString(u"\r\n"); }},
    {u"vbnewline", [] { return MakeString(u"\r\n"); }},
    {u"vbtab", [] { return MakeString(u"\t"); }},
    {u"vbnullstring", [] { return MakeString(u""); }},
    {u"vbnullchar", [] { return MakeString(std::u16string(1, u'\0')); }},
    {u"vbobjecterror", [] { return MakeLong(static_cast<LONG>(0x80040000u)); }},
    {u"vbtrue", IntegerConstant<-1>},
    {u"vbfalse", IntegerConstant<0>},
    {u"vbbinarycompare", IntegerConstant<0>},
    {u"vbtextcompare", IntegerConstant<1>},
    {u"vbempty", IntegerConstant<VT_EMPTY>},
    {u"vbnull", IntegerConstant<VT_NULL>},
    {u"vbinteger", IntegerConstant<VT_I2>},
    {u"vblong", IntegerConstant<VT_I4>},
    {u"vbsingle", IntegerConstant<VT_R4>},
    {u"vbdouble", IntegerConstant<VT_R8>},
    {u"vbcurrency", IntegerConstant<VT_CY>},
    {u"vbdate", IntegerConstant<VT_DATE>},
    {u"vbstring", IntegerConstant<VT_BSTR>},
    {u"vbobject", IntegerConstant<VT_DISPATCH>},
    {u"vberror", IntegerConstant<VT_ERROR>},
    {u"vbboolean", IntegerConstant<VT_BOOL>},
    {u"vbvariant", IntegerConstant<VT_VARIANT>},
    {u"vbdataobject", IntegerConstant<VT_UNKNOWN>},
    {u"vbdecimal", IntegerConstant<VT_DECIMAL>},
    {u"vbbyte", IntegerConstant<VT_UI1>},
    {u"vbarray", IntegerConstant<VT_ARRAY>},
    {u"vbusesystemdayofweek", IntegerConstant<0>},
    {u"vbsunday", IntegerConstant<1>},
    {u"vbmonday", IntegerConstant<2>},
    {u"vbtuesday", IntegerConstant<3>},
    {u"vbwednesday", IntegerConstant<4>},
    {u"vbthursday", IntegerConstant<5>},
    {u"vbfriday", IntegerConstant<6>},
    {u"vbsaturday", IntegerConstant<7>},
    {u"vbusesystem", IntegerConstant<0>},
    {u"vbfirstjan1", IntegerConstant<1>},
    {u"vbfirstfourdays", IntegerConstant<2>},
    {u"vbfirstfullweek", IntegerConstant<3>},
    {u"vbgeneraldate", IntegerConstant<0>},
    {u"vblongdate", IntegerConstant<1>},
    {u"vbshortdate", IntegerConstant<2>},
    {u"vblongtime", IntegerConstant<3>},
    {u"vbshorttime", IntegerConstant<4>},
};

const Constant* LookUpConstant(std::u16string_view name)
{
    // The lookup folds the name and scans the table in order.
    std::u16string folded = FoldCase(name);
    for (const Constant& c : kConstants)
        if (c.name == folded)
            return &c;
    return nullptr;
}

} // namespace

// Tests for the name without building its value.
bool IsConstantName(std::u16string_view name) { return LookUpConstant(name) != nullptr; }

std::optional<Variant> FindConstant(std::u16string_view name)
{
    // The value is built anew on every call.
    if (const Constant* c = LookUpConstant(name))
        return c->make();
    return std::nullopt;
}

Variant CreateObjectByName(std::u16string_view progId)
{
    ComPtr<IDispatch> object;
    HRESULT hr = automation::CreateObject(progId, object);
    // A failed creation raises a script error whose number comes from the HRESULT, with the
    // system's message for it and the ProgID as detail, marked as a system error.
    if (FAILED(hr))
        throw ScriptError(ErrNumberFromResult(hr), std::u16string(kHostSource),
                          WithDetail(SystemErrorText(hr), progId), ErrorOrigin::System);
    // On success the object is returned as a dispatch Variant.
    return Variant::FromDispatch(object.Get());
}

} // namespace script
