// Grading a sheet by the quiz's own records, and the reasons a sheet needs
// review before it may be uploaded.
//
// The sheet's version maps its question n to a master question. A choice
// question (multiple choice, true/false) is right when the marked letters
// equal the key (AND), or, for an OR question, when at least one key letter
// and nothing outside the key is marked; a wrong, non-blank answer scores
// -|penalty|. Score mode 2 gives the points whatever is marked; score mode
// 3 gives zero and lists the question for the teacher. Questions that marks
// cannot answer (fill-in, short answer, essay) score zero and are listed
// too. A subjective score read by the form is added to the total.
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

// The letters A-Z of a mark text, sorted and once each ("CA?" -> "AC").
std::string MarkedLetters(const std::string& answer);

} // namespace station
