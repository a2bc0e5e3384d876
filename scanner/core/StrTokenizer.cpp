/*
 * Splits a command line into items at separator characters, then reads single items as numbers, Y
 * flags or leading letters.
 */
#include "scanner/core/StrTokenizer.h"

#include "platform/values/TextCase.h"
#include "scanner/core/Text.h"

namespace TsScanner {

void Tokenize(StrTokenizer& tokens, std::string_view text, const Seps& seps)
{
    tokens.text_.assign(text);
    tokens.seps_ = &seps;
    tokens.items_.clear();
    tokens.offsets_.clear();
    // Runs of separators collapse, so no empty item is ever stored. offsets_ records where each
    // item starts in the text.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && seps.IsSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !seps.IsSeparator(text[i]))
            ++i;
        if (i > start) {
            tokens.items_.emplace_back(text.substr(start, i - start));
            tokens.offsets_.push_back(start);
        }
    }
}

int32_t StrTokenizer::Number(std::size_t i) const { return LeadingNumber(Item(i)); }

// Only an item equal to Y, in either case, is true.
bool StrTokenizer::Flag(std::size_t i) const { return EqualsAsciiNoCase(Item(i), "Y"); }

char StrTokenizer::Orientation(std::size_t i) const
{
    std::string_view item = Item(i);
    // An empty item gives the zero character.
    return item.empty() ? '\0' : item.front();
}

}  // namespace TsScanner
