// The scanner data text of a grid: the reader's own coding, for tests, sample
// sheets and tools.
#pragma once

#include "scanner/core/TsScannerData.h"

#include <string>

namespace TsScanner {

// The text that LoadFromText turns back into grid's marks, with
// grid.ColCount() columns: one pair per line, line 1 last, every character
// 64 + the bits of its half. Only half-lines of up to 6 columns can be coded
// this way (a 7-column half has no code for "no mark"); wider grids throw.
std::string EncodeScannerText(const TsScannerData& grid);

}  // namespace TsScanner
