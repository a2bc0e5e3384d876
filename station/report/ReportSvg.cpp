#include "station/report/ReportSvg.h"

namespace station {

std::string RenderItemAnalysisSvg(const ItemAnalysis&, double, const std::string&) { return {}; }

}  // namespace station
