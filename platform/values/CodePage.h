// Code-page conversion. The ANSI code page is Windows-1252, fixed; a
// character it cannot hold becomes the default character '?'.
#pragma once

#include "platform/com/Types.h"

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;

// The platform's signatures: a negative length means zero-terminated input
// (the terminator is then converted too); capacity 0 asks for the size.
// Returns the number of units written (or needed), 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, OLECHAR* target,
                        int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, const OLECHAR* source, int sourceLength, char* target,
                        int capacity, const char* defaultChar, BOOL* usedDefaultChar);

// Copies the run of ASCII characters that starts the text to `out` (one
// unit per byte, one byte per unit) and returns its length.
size_t CopyAsciiPrefix(std::string_view text, char16_t* out);
size_t CopyAsciiPrefix(std::u16string_view text, char* out);

// Convenience forms for whole strings.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);   // invalid sequences become U+FFFD
std::string WideToUtf8(std::u16string_view text);   // lone surrogates become U+FFFD
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// UTF-8 by the Unicode standard's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF.
constexpr char32_t kIllFormedUtf8 = 0xFFFFFFFF;

// Decodes the character that starts at text[pos] and moves pos past it. An
// ill-formed sequence gives kIllFormedUtf8, pos then moved past its maximal
// ill-formed subsequence (one byte at least). pos < text.size() on entry.
char32_t NextUtf8CodePoint(std::string_view text, size_t& pos);

// Whether the whole text is well-formed UTF-8 (empty text is).
bool IsWellFormedUtf8(std::string_view text);
