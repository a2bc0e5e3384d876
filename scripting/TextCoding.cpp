/*
 * Converts between file bytes and UTF-16 text in the two codings: ANSI goes through the code-page
 * helpers, while Unicode is handled here as little-endian byte pairs, with the two-byte mark
 * dropped when decoding and offered separately for the start of a new file.
 */
#include "scripting/TextCoding.h"

#include "platform/values/CodePage.h"

namespace scripting {

namespace {
constexpr std::string_view kUtf16Mark("\xFF\xFE", 2);
} // namespace

std::u16string DecodeText(std::string_view bytes, TextCoding coding)
{
    if (coding == TextCoding::Ansi)
        return AnsiToWide(bytes);
    if (bytes.substr(0, 2) == kUtf16Mark)
        bytes.remove_prefix(2);
    std::u16string text(bytes.size() / 2, u'\0'); // an odd last byte is no character
    // Low byte first: the bytes 0x41 0x00 give u'A'.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return text;
}

std::string EncodeText(std::u16string_view text, TextCoding coding)
{
    if (coding == TextCoding::Ansi)
        return WideToAnsi(text);
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        // The high byte goes second, mirroring DecodeText.
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

std::string_view ByteOrderMark(TextCoding coding)
{
    return coding == TextCoding::Unicode ? kUtf16Mark : std::string_view();
}

} // namespace scripting
