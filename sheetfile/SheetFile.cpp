/*
 * Decodes and encodes the backslash escapes of sheet-file lines and splits a sheet file into
 * numbered records. ReadSheetText cuts the text at each LF, drops one trailing CR, skips empty and
 * comment lines, and passes every other line to DecodeSheetLine. A decode error is kept in that
 * line's record rather than stopping the file, so later sheets are still read. EscapeSheetLine is
 * the inverse and escapes "#" only at the start of a line, the only place where it marks a
 * comment.
 */
#include "sheetfile/SheetFile.h"

#include "platform/values/HexDigit.h"

#include <stdexcept>

namespace scan {

namespace {

[[noreturn]] void Refuse(const std::string& what, std::size_t column)
{
    throw std::runtime_error("Sheet line " + what + " at column " + std::to_string(column));
}

} // namespace

std::string DecodeSheetLine(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        // A lone backslash at the end of the line; i + 1 is the backslash's 1-based column.
        if (i + 1 == line.size())
            Refuse("ends inside an escape", i + 1);
        // After ++i, i is the 0-based index of the escape letter, which equals the backslash's
        // 1-based column used in the errors below.
        const char e = line[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '#': out += '#'; break;
        case 'x': {
            // Each digit is checked against the line length first, so "\x4" at the end of a line
            // gives low = -1 and the line is refused.
            const int high = i + 1 < line.size() ? HexDigitValue(line[i + 1]) : -1;
            const int low = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
            if (high < 0 || low < 0)
                Refuse("has \\x without two hex digits", i);
            // For "\x4A": 4*16 + 10 = 74, the byte 'J'. i += 2 moves to the low digit, and the
            // loop's ++i steps past it.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            Refuse(std::string("has the unknown escape \\") + e, i);
        }
    }
    return out;
}

std::string EscapeSheetLine(std::string_view data)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size() + 8);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Taken as unsigned so that bytes above 127 reach the \xHH branch instead of comparing as
        // negative.
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '#' && i == 0)
            out += "\\#";
        else if (c < 32 || c >= 127) {
            // Byte 0xE9 becomes "\xE9": the high nibble selects 'E' and the low nibble '9'.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::vector<SheetRecord> ReadSheetText(std::string_view fileText)
{
    std::vector<SheetRecord> sheets;
    std::size_t number = 0;
    std::size_t i = 0;
    while (i < fileText.size()) {
        const std::size_t end = fileText.find('\n', i);
        // When the last line has no LF, npos as the length takes the rest of the text.
        std::string_view line = fileText.substr(i, end == std::string_view::npos ? end : end - i);
        i = end == std::string_view::npos ? fileText.size() : end + 1;
        // Counted before the skips, so lineNumber is the file line with comment and blank lines
        // included.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested after the CR is removed, so a line holding only CR counts as empty.
        if (line.empty() || line.front() == '#')
            continue;
        SheetRecord record;
        record.lineNumber = number;
        try {
            record.data = DecodeSheetLine(line);
        } catch (const std::runtime_error& e) {
            record.error = e.what();
        }
        sheets.push_back(std::move(record));
    }
    return sheets;
}

} // namespace scan
