/*
 * Implements the text helpers: placeholder substitution behind FormatText, leading-number parsing
 * that saturates, and appends capped at kMaxTextLength. FormatText turns each argument into text
 * first. Substitute then places the arguments by position and ignores the conversion letter.
 */
#include "scanner/core/Text.h"

#include <limits>
#include <stdexcept>

namespace TsScanner {
namespace Detail {

std::string ArgText(std::string_view text) { return std::string(text); }
std::string ArgText(char character) { return std::string(1, character); }
std::string ArgText(long long number) { return std::to_string(number); }
std::string ArgText(unsigned long long number) { return std::to_string(number); }

std::string Substitute(std::string_view format, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A lone percent sign at the very end is copied as is.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Skip length modifiers (l, z) up to the conversion letter.
        std::size_t j = i + 1;
        while (j < format.size() && (format[j] == 'l' || format[j] == 'z'))
            ++j;
        // Whatever letter ends a placeholder, the next argument goes in as text. A placeholder
        // with no argument left vanishes, so "%zu of %d" with {"3"} gives "3 of ".
        if (j < format.size() && next < args.size())
            out += args[next++];
        // The loop's ++i then steps past the conversion letter. If the format ends in modifiers, j
        // equals its size and the loop stops.
        i = j;
    }
    return out;
}

}  // namespace Detail

int32_t LeadingNumber(std::string_view item)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    // Reading stops at the first non-digit, so "12ab" gives 12 and "-5" gives 0.
    for (char c : item) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Clamping at each step keeps value small while more digits are read.
        if (value > kMax)
            value = kMax;
    }
    return static_cast<int32_t>(value);
}

namespace {
void CheckRoom(const std::string& out, std::size_t more)
{
    // Testing more first keeps kMaxTextLength - more from wrapping below zero.
    if (more > kMaxTextLength || out.size() > kMaxTextLength - more)
        throw std::runtime_error(FormatText("Result text exceeds the limit of %zu characters", kMaxTextLength));
}
}  // namespace

void AppendBounded(std::string& out, std::string_view piece)
{
    CheckRoom(out, piece.size());
    out.append(piece);
}

void AppendRepeated(std::string& out, std::size_t count, char character)
{
    CheckRoom(out, count);
    out.append(count, character);
}

}  // namespace TsScanner
