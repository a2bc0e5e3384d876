// Letter case for keywords, names and identifiers, written once for every
// layer (header only, no dependencies).
//
// The Ascii forms fold only A-Z and a-z; every other unit stays as it is, so
// they suit protocol words, registry keys and the form language. The
// Latin1 forms also fold the Latin-1 letters U+00C0..U+00DE and
// U+00E0..U+00FE (not the multiplication and division signs), as member
// names of late binding and the script language's text functions do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

template <typename Char>
constexpr Char AsciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + 0x20) : c;
}

template <typename Char>
constexpr Char AsciiUpper(Char c)
{
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - 0x20) : c;
}

// Units above 0xFF (wide types only) stay as they are.
template <typename Char>
constexpr Char Latin1Lower(Char c)
{
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<Char>(u + 0x20);
    return c;
}

template <typename Char>
constexpr Char Latin1Upper(Char c)
{
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return static_cast<Char>(u - 0x20);
    return c;
}

namespace text_case_detail {

template <typename A, typename B>
constexpr bool EqualsFolded(std::basic_string_view<A> a, std::basic_string_view<B> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (static_cast<char32_t>(AsciiLower(a[i])) != static_cast<char32_t>(AsciiLower(b[i])))
            return false;
    return true;
}

template <typename Char>
std::basic_string<Char> Lowered(std::basic_string_view<Char> text)
{
    std::basic_string<Char> lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower<Char>);
    return lower;
}

} // namespace text_case_detail

// Equal but for the case of ASCII letters. The mixed form compares UTF-16
// text with an ASCII word unit by unit.
constexpr bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    return text_case_detail::EqualsFolded(a, b);
}
constexpr bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b)
{
    return text_case_detail::EqualsFolded(a, b);
}
constexpr bool EqualsAsciiNoCase(std::u16string_view a, std::string_view b)
{
    return text_case_detail::EqualsFolded(a, b);
}

// Orders by the bytes with ASCII letters folded to upper case (so '_' sorts
// after the letters, as it does in upper-case text); <0, 0 or >0.
constexpr int CompareAsciiNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The text with its ASCII letters in lower case.
inline std::string AsciiLowered(std::string_view text) { return text_case_detail::Lowered(text); }
inline std::u16string AsciiLowered(std::u16string_view text) { return text_case_detail::Lowered(text); }

// The first position at or after `from` where `pattern` occurs without
// regard to ASCII case, or npos.
inline std::size_t FindAsciiNoCase(std::string_view text, std::string_view pattern, std::size_t from = 0)
{
    if (from > text.size() || pattern.size() > text.size() - from)
        return std::string_view::npos;
    for (std::size_t at = from; at + pattern.size() <= text.size(); ++at)
        if (EqualsAsciiNoCase(text.substr(at, pattern.size()), pattern))
            return at;
    return std::string_view::npos;
}
