// A job and its sheets as the web page reads them (JSON).
#pragma once

#include "station/journal/Journal.h"

#include <map>
#include <string>
#include <vector>

namespace station::web {

// One sheet: sequence, student and name from the class list, version, score,
// why it needs review, upload state.
std::string SheetJson(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated,
                      const JobHeader& header);

// The job's header in brief, its counts and every sheet after `afterSequence`.
std::string JobJson(const std::string& name, const Journal& journal, int64_t afterSequence = 0);

} // namespace station::web
