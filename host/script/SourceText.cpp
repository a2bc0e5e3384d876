/*
 * Turns a script file's raw bytes into UTF-16: a UTF-8 or UTF-16 byte order mark decides the
 * decoding and is dropped; without one, well-formed UTF-8 is read as UTF-8 and anything else in
 * the ANSI code page.
 */
#include "host/script/SourceText.h"

#include "platform/values/CodePage.h"

namespace script {

namespace {

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Bytes are paired from the start; an odd final byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        text += static_cast<char16_t>(lo | (hi << 8));
    }
    return text;
}

} // namespace

std::u16string DecodeScriptText(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Utf8ToWide(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return DecodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return DecodeUtf16(bytes.substr(2), true);
    if (IsWellFormedUtf8(bytes))
        return Utf8ToWide(bytes);
    return AnsiToWide(bytes);
}

} // namespace script
