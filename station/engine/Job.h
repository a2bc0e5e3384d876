// A job at work: its journal, its form and its quiz key. Each record is
// journaled first, then decoded and graded, each step committed, so a job
// killed at any moment resumes from what the journal holds (Recover).
#pragma once

#include "station/engine/Decoder.h"
#include "station/engine/SheetAssessment.h"
#include "station/journal/Journal.h"

#include <memory>
#include <string>

namespace station {

class Job {
public:
    Job(Journal& journal, Decoder& decoder) : journal_(journal), decoder_(decoder) {}

    // Journals a record (committed before this returns), then decodes and grades it.
    SheetRow Take(std::string_view record);
    // Decodes and grades every journaled record that is not yet; answers how many.
    size_t Recover();
    // Grades a sheet again from its decode and corrections.
    SheetRow Regrade(int64_t sequence);

    Journal& GetJournal() { return journal_; }

private:
    SheetRow Finish(SheetRow row);

    Journal& journal_;
    Decoder& decoder_;
};

// Grading alone, for commands that have no form (fix, upload): regrades from
// the stored decode and corrections.
Assessment Regrade(const SheetRow& row, const JobHeader& header);

// One line for a sheet: sequence, student, version, score or why it needs review.
std::string SheetLine(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated,
                      const JobHeader& header);

} // namespace station
