// A sheet's outcome in the job: its values after any correction, graded by
// the quiz's records (station/grading), and the reasons it needs review
// before it may be uploaded: not decoded, a student id unclear or not in the
// class list, a version unclear or not the quiz's, more than one mark on a
// single-answer question, and a student on more than one kept sheet.
#pragma once

#include "station/journal/Job.h"

#include <map>
#include <string>
#include <vector>

namespace station {

// The sheet's own values after any correction.
struct SheetValues {
    bool decoded = false;
    std::string decodeError;
    std::string student;
    std::string version;
    std::vector<std::string> answers; // by sheet question number
    int subjective = 0;
};

// Applies a correction over the original decode.
SheetValues Corrected(const Decode& decode, const Correction& correction);

// Grades and lists the review reasons that depend on this sheet alone
// (repeated students are a matter of the whole job: see RepeatedStudents).
Assessment Assess(const SheetValues& sheet, const JobHeader& job);

// Student id -> the sequence numbers of the kept sheets that carry it, for
// every student on more than one kept sheet.
std::map<std::string, std::vector<int64_t>> RepeatedStudents(const std::vector<SheetRow>& sheets);

// Whether the sheet may be uploaded: graded, not discarded, no reason, not repeated.
bool ReadyToUpload(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated);

// The reasons a sheet needs review, the job's repeats included (empty: none).
std::vector<std::string> ReviewReasons(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated);

} // namespace station
