/*
 * Reads CSV one record at a time and writes it back. ReadCsvRecord keeps two flags per field:
 * quoted while inside quotes, and wasQuoted once quoting has closed.
 */
#include "quizservice/Csv.h"

#include <stdexcept>

namespace tsquiz {

std::optional<std::vector<std::string>> ReadCsvRecord(std::istream& in)
{
    // A last line without a line break still yields a record.
    if (in.peek() == std::char_traits<char>::eof())
        return std::nullopt;
    // Starting with one empty field makes a blank line read as {""}.
    std::vector<std::string> fields(1);
    bool quoted = false;
    bool wasQuoted = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (quoted) {
            if (c != '"')
                fields.back() += static_cast<char>(c);
            else if (in.peek() == '"')
                fields.back() += static_cast<char>(in.get());
            else
                quoted = false;
        } else if (c == '"' && fields.back().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (c == '\n') {
            return fields;
        } else if (c == '\r' && in.peek() == '\n') {
            in.get();
            return fields;
        } else {
            fields.back() += static_cast<char>(c);
        }
    }
    if (quoted)
        throw std::runtime_error("a quoted field is not closed");
    return fields;
}

std::string CsvRecord(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += ',';
        const std::string& field = fields[i];
        // Only fields holding a comma, quote, CR or LF are quoted, with inner quotes doubled: a"b
        // becomes "a""b".
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (char c : field) {
            if (c == '"')
                line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

} // namespace tsquiz
