// The item analysis as a plain text table.
#pragma once

#include "station/report/ItemAnalysis.h"

#include <string>

namespace station {

std::string FormatItemAnalysis(const ItemAnalysis& analysis);

}  // namespace station
