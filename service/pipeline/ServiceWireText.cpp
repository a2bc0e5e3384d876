/*
 * Converts text between the library's ANSI code page and the bytes on the wire. Request bodies
 * always go out as UTF-8. Reply bytes are decoded as UTF-8 or kept byte for byte, chosen by a
 * leading byte-order mark, a single-byte Latin encoding named in the XML declaration, and whether
 * the bytes are well-formed UTF-8.
 */
#include "service/pipeline/ServiceWireText.h"

#include "platform/values/CodePage.h"
#include "platform/values/TextCase.h"

#include <algorithm>
#include <array>

namespace Tessaly {

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The encoding named by an XML declaration at the very start of the text,
// lower-cased, or empty text when there is none.
std::string DeclaredEncoding(std::string_view text)
{
    // Only a declaration at offset 0 is seen; with a byte-order mark present, ReplyFromWire
    // decides before the declaration is ever read.
    if (text.substr(0, 5) != "<?xml")
        return {};
    const auto end = text.find("?>");
    if (end == std::string_view::npos)
        return {};
    const std::string_view declaration = text.substr(0, end);
    // The search covers the whole declaration, so the first "encoding" in it is taken.
    const auto name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return {};
    // This skips the 8 letters of "encoding", then any spaces, tabs, line breaks and '=' signs, so
    // encoding = 'UTF-8' reaches the quote.
    auto pos = name + 8;
    while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '=' ||
                                        declaration[pos] == '\t' || declaration[pos] == '\r' ||
                                        declaration[pos] == '\n'))
        ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
        return {};
    const char quote = declaration[pos];
    const auto close = declaration.find(quote, pos + 1);
    if (close == std::string_view::npos)
        return {};
    // For example, <?xml version='1.0' encoding='ISO-8859-1'?> yields iso-8859-1.
    return AsciiLowered(declaration.substr(pos + 1, close - pos - 1));
}

bool IsSingleByteLatin(const std::string& encoding)
{
    static constexpr std::array<std::string_view, 10> names = {
        "iso-8859-1", "iso8859-1", "latin1", "latin-1", "l1",
        "windows-1252", "cp1252", "us-ascii", "ascii", "iso_8859-1"};
    // The lowered name must match exactly; utf-8, or an empty result, is not in the list.
    return std::find(names.begin(), names.end(), encoding) != names.end();
}

} // namespace

std::string BodyToWire(std::string_view ansiBody)
{
    return AnsiToUtf8(ansiBody);
}

std::string ReplyFromWire(std::string_view replyBytes)
{
    if (replyBytes.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark)
        return Utf8ToAnsi(replyBytes.substr(Utf8ByteOrderMark.size()));
    // A declared Latin encoding wins even over valid UTF-8, and invalid UTF-8 is kept byte for
    // byte whatever is declared.
    if (IsSingleByteLatin(DeclaredEncoding(replyBytes)) || !IsWellFormedUtf8(replyBytes))
        return std::string(replyBytes);
    return Utf8ToAnsi(replyBytes);
}

} // namespace Tessaly
