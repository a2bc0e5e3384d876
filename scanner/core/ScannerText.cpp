#include "scanner/core/ScannerText.h"

#include "scanner/core/Text.h"

#include <stdexcept>

namespace TsScanner {

std::string EncodeScannerText(const TsScannerData& grid)
{
    // Each line is coded as two halves of ColCount()/2 columns each.
    const int32_t half = grid.ColCount() / 2;
    if (half > 6)
        throw std::runtime_error(FormatText("Cannot code %d columns as scanner data", grid.ColCount()));
    std::string text;
    text.reserve(static_cast<std::size_t>(grid.LineCount() > 0 ? grid.LineCount() : 0) * 2);
    for (int32_t line = grid.LineCount(); line >= 1; --line) {
        for (int32_t offset : {0, half}) {
            // Column offset+k sets bit k-1 above 64. For example, marks in columns 1 and 3 of a
            // half give 64+1+4 = 69, which is 'E'.
            unsigned code = 64;
            for (int32_t k = 1; k <= half; ++k)
                if (grid.GetMark(line, offset + k))
                    code |= 1u << (k - 1);
            text += static_cast<char>(code);
        }
    }
    return text;
}

}  // namespace TsScanner
