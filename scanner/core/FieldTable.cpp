/*
 * Keeps the key=value fields of a form's result text. Apply splits a result at '&' into pieces,
 * splits each piece at its last '=', and merges the pieces into fields_ so that a failure leaves
 * the table unchanged. Find and Get look keys up. LastCompletedAnswer scans the keys beginning
 * with 'a' for the highest number whose value is not blank.
 */
#include "scanner/core/FieldTable.h"

#include "platform/values/TextCase.h"
#include "scanner/core/Seps.h"
#include "scanner/core/Text.h"

#include <algorithm>
#include <limits>

namespace TsScanner {

// Compares ignoring ASCII case, so two keys that differ only in case are equal.
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const { return CompareAsciiNoCase(a, b) < 0; }

std::vector<FieldTable::Piece> FieldTable::Pieces(std::string_view text)
{
    static const PszSeps ampersand("&");
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of '&' are skipped, so no empty piece forms; "a=1&&b=2" gives the pieces a=1 and
        // b=2.
        while (i < text.size() && ampersand.IsSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !ampersand.IsSeparator(text[i]))
            ++i;
        const std::string_view piece = text.substr(start, i - start);
        // The last '=' splits a piece, so "k=x=5" gives key "k=x" and value "5"; a piece with no
        // '=' is dropped, and "=5" gives an empty key.
        const std::size_t equals = piece.rfind('=');
        if (!piece.empty() && equals != std::string_view::npos)
            pieces.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    }
    return pieces;
}

void FieldTable::Apply(std::string_view resultText)
{
    // Everything that can throw (allocation) happens before the table is
    // touched; the commit only swaps strings and relinks map nodes.
    const std::vector<Piece> pieces = Pieces(resultText);
    std::vector<std::pair<std::string*, std::string>> updates;
    updates.reserve(pieces.size());
    Map added;
    for (const auto& [key, value] : pieces) {
        if (auto it = fields_.find(key); it != fields_.end()) {
            updates.emplace_back(&it->second, std::string(value));
        } else if (auto [at, inserted] = added.try_emplace(std::string(key), value); !inserted) {
            at->second.assign(value);
        }
    }
    for (auto& [target, value] : updates)
        target->swap(value);
    // Every key in added was missing from fields_, so merge moves all of its nodes across.
    fields_.merge(added);
}

const std::string* FieldTable::Find(std::string_view key) const
{
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &it->second;
}

std::string FieldTable::Get(std::string_view key) const
{
    const std::string* value = Find(key);
    // A missing key and an empty value both give an empty string; only Find tells them apart.
    return value ? *value : std::string();
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsBlankValue(std::string_view value)
{
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The decimal number at the start of text the way the C library reads one:
// leading white space and a sign accepted, stopping at the first non-digit,
// 0 without digits; saturating instead of overflowing.
int64_t LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Capping at 2^40 keeps value * 10 + 9 within int64; "12x" gives 12, " -3" gives -3 and "x"
    // gives 0.
    constexpr int64_t kLimit = int64_t{1} << 40;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    return negative ? -value : value;
}

}  // namespace

int32_t FieldTable::LastCompletedAnswer() const
{
    int64_t last = 0;
    for (const auto& [key, value] : fields_) {
        // Only keys starting with 'a' or 'A' whose value is not all blank count: A12="B" counts
        // 12, A3=" " is skipped, and "Abc" counts 0.
        if (key.empty() || (key[0] != 'a' && key[0] != 'A') || IsBlankValue(value))
            continue;
        last = std::max(last, LeadingInteger(std::string_view(key).substr(1)));
    }
    // last starts at 0, so a key such as A-5 never lowers it; the result is capped at the int32
    // maximum.
    return static_cast<int32_t>(std::min<int64_t>(last, std::numeric_limits<int32_t>::max()));
}

}  // namespace TsScanner
