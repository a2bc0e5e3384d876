#include "station/report/ItemAnalysis.h"

namespace station {

ItemAnalysis AnalyseItems(const std::vector<AnalysisQuestion>&, const std::vector<AnalysisSheet>&) { return {}; }

}  // namespace station
