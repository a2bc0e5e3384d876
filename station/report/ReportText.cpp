#include "station/report/ReportText.h"

namespace station {

std::string FormatItemAnalysis(const ItemAnalysis&) { return {}; }

}  // namespace station
