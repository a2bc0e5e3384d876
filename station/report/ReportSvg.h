// The item analysis as one self-contained SVG picture: the histogram of the
// totals and, per question, its difficulty and discrimination as bars.
#pragma once

#include "station/report/ItemAnalysis.h"

#include <string>

namespace station {

// `possiblePoints` sets the histogram's range (0 to it; the highest total
// when it is 0 or lower). `title` is written as the picture's heading.
std::string RenderItemAnalysisSvg(const ItemAnalysis& analysis, double possiblePoints, const std::string& title);

}  // namespace station
