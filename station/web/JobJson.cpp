/*
 * Builds the JSON text the web page reads for a job and its sheets by joining strings, with
 * JsonString escaping every text value. JobJson reads the journal's header and sheets once and
 * computes RepeatedStudents over all sheets. It counts the sheets by state and calls SheetJson for
 * each sheet past afterSequence. SheetJson receives that same repeated map, so each row's review
 * reasons agree with the job's review count.
 */
#include "station/web/JobJson.h"

#include "station/engine/SheetAssessment.h"
#include "station/web/Json.h"

#include <algorithm>

namespace station::web {

namespace {

// Looks the id up in the header's class list. An empty id, or one not on the list, gives an empty
// name; otherwise the name is "first last".
std::string StudentName(const std::string& id, const JobHeader& header)
{
    auto it = std::find_if(header.classList.begin(), header.classList.end(), [&](const Student& s) { return s.id == id; });
    return it == header.classList.end() || id.empty() ? "" : it->firstName + " " + it->lastName;
}

// Writes a JSON array of escaped strings: {"a","b"} gives ["a","b"], and an empty vector gives [].
std::string StringArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + JsonString(items[i]);
    return out + "]";
}

} // namespace

std::string SheetJson(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated,
                      const JobHeader& header)
{
    std::string out = "{\"sequence\":" + std::to_string(row.sequence);
    // An ungraded sheet gets an empty student and version, and no total, possible or percentage
    // members at all.
    const bool graded = row.assessment.has_value();
    std::string student = graded ? row.assessment->student : "";
    out += ",\"student\":" + JsonString(student) + ",\"name\":" + JsonString(StudentName(student, header));
    out += ",\"version\":" + JsonString(graded ? row.assessment->version : "");
    out += ",\"graded\":" + std::string(graded ? "true" : "false");
    out += ",\"discarded\":" + std::string(row.correction.discarded ? "true" : "false");
    if (graded) {
        out += ",\"total\":" + std::to_string(row.assessment->total) +
               ",\"possible\":" + std::to_string(header.quiz.PossiblePoints()) +
               ",\"percentage\":" + std::to_string(row.assessment->percentage);
    }
    // A discarded sheet always shows an empty reasons array, so it never reads as needing review.
    out += ",\"reasons\":" + StringArray(row.correction.discarded ? std::vector<std::string>{} : ReviewReasons(row, repeated));
    out += ",\"upload\":" + JsonString(UploadStateName(row.upload)) + ",\"uploadNote\":" + JsonString(row.uploadNote);
    return out + "}";
}

std::string JobJson(const std::string& name, const Journal& journal, int64_t afterSequence)
{
    const JobHeader& header = journal.Header();
    const std::vector<SheetRow> sheets = journal.Sheets();
    const auto repeated = RepeatedStudents(sheets);
    size_t graded = 0, review = 0, uploaded = 0;
    std::string rows;
    for (const SheetRow& row : sheets) {
        // Each sheet lands in at most one of discarded, review or graded, checked in that order.
        // Uploaded is counted apart, so a discarded sheet that was uploaded still counts there.
        const bool needsReview = !row.correction.discarded && !ReviewReasons(row, repeated).empty();
        if (row.correction.discarded) {
        } else if (needsReview) {
            ++review;
        } else if (row.assessment) {
            ++graded;
        }
        if (row.upload == UploadState::Confirmed)
            ++uploaded;
        // Every sheet is counted, but only those after afterSequence become rows. INT64_MAX
        // therefore gives the counts with an empty sheets array.
        if (row.sequence > afterSequence)
            rows += (rows.empty() ? "" : ",") + SheetJson(row, repeated, header);
    }
    std::string out = "{\"name\":" + JsonString(name) + ",\"course\":" + JsonString(header.courseId) +
                      ",\"quiz\":" + JsonString(header.quizId) + ",\"title\":" + JsonString(header.quiz.title) +
                      ",\"user\":" + JsonString(header.userName) + ",\"service\":" + JsonString(header.serviceUrl) +
                      ",\"form\":" + JsonString(header.fixed25 ? "fixed 25-answer layout" : "form definition");
    out += ",\"counts\":{\"scanned\":" + std::to_string(sheets.size()) + ",\"graded\":" + std::to_string(graded) +
           ",\"review\":" + std::to_string(review) + ",\"uploaded\":" + std::to_string(uploaded) + "}";
    return out + ",\"sheets\":[" + rows + "]}";
}

} // namespace station::web
