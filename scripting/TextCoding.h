// The two encodings of text files: the ANSI code page (Windows-1252) and
// UTF-16 little-endian, which starts a file with its byte-order mark.
#pragma once

#include <string>
#include <string_view>

namespace scripting {

enum class TextCoding { Ansi, Unicode };

std::u16string DecodeText(std::string_view bytes, TextCoding coding); // a leading UTF-16 mark is dropped
std::string EncodeText(std::u16string_view text, TextCoding coding);  // ANSI: '?' for what 1252 lacks
std::string_view ByteOrderMark(TextCoding coding);                    // "" for ANSI

} // namespace scripting
