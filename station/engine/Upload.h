// Storing the graded sheets of a job with TsQuizResults.SaveToTsService.
// A sheet is marked confirmed only when the service said so. A service
// that cannot be reached leaves every sheet queued. A save that the
// service refuses stores nothing; the sheets are then sent one by one, so
// the refusal is marked on the sheets it concerns and the others are stored.
#pragma once

#include "station/engine/Service.h"
#include "station/journal/Journal.h"

#include <string>
#include <vector>

namespace station {

struct UploadOutcome {
    size_t confirmed = 0;
    size_t refused = 0;
    size_t queued = 0;   // left for the next upload (service unreachable)
    bool unreachable = false;
    std::vector<std::string> lines; // what was done, for the user
};

UploadOutcome UploadJob(Journal& journal, const Service& service);

// What a confirmed upload stored for a sheet, to see when it changed since.
std::string UploadDigest(const SheetRow& row);

} // namespace station
