/*
 * Sends a job's ready sheets to the service and records each outcome in the journal. UploadJob
 * picks the sheets that pass ReadyToUpload, skipping refused ones and those already stored with
 * the same digest. It first tries them all in one SaveResults call. If the service refuses that
 * batch, it retries sheet by sheet, so refusals land only on the sheets that get them.
 * UploadDigest fingerprints what was stored, so a later change makes a sheet due again.
 */
#include "station/engine/Upload.h"

#include "station/engine/SheetAssessment.h"

#include <map>

namespace station {

namespace {

// Transport failures, replies that are no reply, and the like: the service
// was not reached or did not answer as a service. Anything else is its refusal.
bool Unreachable(int32_t code) { return code == -1 || code == -3 || code == -4; }

ResultToSave ToSave(const SheetRow& row, const JobHeader& header)
{
    const Assessment& a = *row.assessment;
    ResultToSave r;
    r.studentId = a.student;
    r.version = a.version;
    // Walks the quiz questions by position, stopping at the shorter of the quiz and the points
    // list; a question with no marked answer sends points but no answer entry.
    for (size_t i = 0; i < header.quiz.questions.size() && i < a.points.size(); ++i) {
        int master = header.quiz.questions[i].master;
        const std::string& answer = i < a.masterAnswers.size() ? a.masterAnswers[i] : std::string();
        if (!answer.empty())
            r.answers.emplace_back(master, answer);
        r.points.emplace_back(master, a.points[i]);
    }
    r.correct = a.correct;
    r.total = a.total;
    r.percentage = a.percentage;
    return r;
}

} // namespace

std::string UploadDigest(const SheetRow& row)
{
    if (!row.assessment)
        return {};
    const Assessment& a = *row.assessment;
    // Student, version, total and every master answer are joined, e.g. "42|B|17|A,,C," for answers
    // A, none and C. Points and percentage are not part of it, so only a change to these fields
    // makes a confirmed sheet due again.
    std::string digest = a.student + "|" + a.version + "|" + std::to_string(a.total) + "|";
    for (const std::string& answer : a.masterAnswers)
        digest += answer + ",";
    return digest;
}

UploadOutcome UploadJob(Journal& journal, const Service& service)
{
    UploadOutcome outcome;
    const JobHeader& header = journal.Header();
    std::vector<SheetRow> sheets = journal.Sheets();
    const auto repeated = RepeatedStudents(sheets);

    // Which sheet the service last stored for each student, to say when a later one replaces it.
    std::map<std::string, int64_t> storedFor;
    // A later confirmed row for the same student overwrites an earlier one in this map.
    for (const SheetRow& row : sheets)
        if (row.upload == UploadState::Confirmed && row.assessment)
            storedFor[row.assessment->student] = row.sequence;

    std::vector<const SheetRow*> due;
    for (const SheetRow& row : sheets) {
        if (!ReadyToUpload(row, repeated))
            continue;
        // A confirmed sheet is sent again only when its digest has changed since the upload.
        if (row.upload == UploadState::Confirmed && row.uploadedDigest == UploadDigest(row))
            continue;
        // A refusal stands until a correction changes the sheet (fix sets it pending).
        if (row.upload == UploadState::Refused)
            continue;
        due.push_back(&row);
    }
    if (due.empty()) {
        outcome.lines.push_back("nothing to upload");
        return outcome;
    }

    // Confirmation stores the current digest. The note checks storedFor, which holds what was
    // confirmed before this run, so it names the sheet whose result this one replaces.
    auto confirm = [&](const SheetRow& row) {
        journal.StoreUpload(row.sequence, UploadState::Confirmed, "", UploadDigest(row));
        ++outcome.confirmed;
        std::string line = "sheet " + std::to_string(row.sequence) + ": stored for student " + row.assessment->student;
        auto earlier = storedFor.find(row.assessment->student);
        if (earlier != storedFor.end() && earlier->second != row.sequence)
            line += ", replacing the result stored from sheet " + std::to_string(earlier->second);
        else if (row.upload == UploadState::Confirmed)
            line += ", replacing what it stored before";
        outcome.lines.push_back(line);
    };

    std::vector<ResultToSave> all;
    for (const SheetRow* row : due)
        all.push_back(ToSave(*row, header));
    // The batch comes first; success confirms every due sheet.
    try {
        service.SaveResults(header.courseId, header.quizId, all);
        for (const SheetRow* row : due)
            confirm(*row);
        return outcome;
    } catch (const ServiceError& e) {
        // An unreachable service on the batch ends the upload with every due sheet left untouched
        // and counted as queued.
        if (Unreachable(e.Code())) {
            outcome.unreachable = true;
            outcome.queued = due.size();
            outcome.lines.push_back(std::string(e.what()) + "; " + std::to_string(due.size()) +
                                    " sheet(s) stay queued for the next upload");
            return outcome;
        }
        outcome.lines.push_back(std::string(e.what()) + "; sending the sheets one by one");
    }
    // After a batch refusal each sheet goes alone. An unreachable error only counts that sheet as
    // queued and moves on to the next. A refusal is stored on the sheet with the service's text
    // and an empty digest.
    for (const SheetRow* row : due) {
        try {
            service.SaveResults(header.courseId, header.quizId, {ToSave(*row, header)});
            confirm(*row);
        } catch (const ServiceError& e) {
            if (Unreachable(e.Code())) {
                outcome.unreachable = true;
                ++outcome.queued;
                continue;
            }
            journal.StoreUpload(row->sequence, UploadState::Refused, e.what(), "");
            ++outcome.refused;
            outcome.lines.push_back("sheet " + std::to_string(row->sequence) + ": refused: " + e.what());
        }
    }
    if (outcome.queued)
        outcome.lines.push_back(std::to_string(outcome.queued) + " sheet(s) stay queued: the service could not be reached");
    return outcome;
}

} // namespace station
