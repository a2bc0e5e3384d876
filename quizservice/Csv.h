// Comma-separated values as RFC 4180 writes them: fields in double quotes
// may hold commas, quotes (doubled) and line breaks; CRLF or LF ends a record.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace tsquiz {

// The next record, or nullopt at the end; throws std::runtime_error for an
// unterminated quoted field.
std::optional<std::vector<std::string>> ReadCsvRecord(std::istream& in);

// A record written with fields quoted where needed, ending in CRLF.
std::string CsvRecord(const std::vector<std::string>& fields);

} // namespace tsquiz
