/*
 * Carries each sheet through journal, decode and grade. Take appends the raw record. Finish
 * decodes the record only when no decode is stored, always regrades, and stores both results in
 * one transaction. Recover runs Finish for sheets that lack a decode or an assessment, and Regrade
 * runs it for a single sheet. The free Regrade grades without a form, and SheetLine formats the
 * line for one sheet.
 */
#include "station/engine/Job.h"

#include <cstdio>

namespace station {

namespace {

std::string Name(const std::string& id, const JobHeader& header)
{
    // The first class-list entry with a matching id is used. When none matches the result is "",
    // and the line then shows no name.
    for (const Student& s : header.classList)
        if (s.id == id)
            return s.firstName + " " + s.lastName;
    return {};
}

std::string Percent(double value)
{
    char text[32];
    // For example, 87.5 becomes "87.50%".
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

} // namespace

Assessment Regrade(const SheetRow& row, const JobHeader& header)
{
    // A sheet with no decode is graded from an empty Decode that carries "not decoded yet", with
    // its corrections still applied.
    Decode none;
    none.error = "not decoded yet";
    return Assess(Corrected(row.decode ? *row.decode : none, row.correction), header);
}

SheetRow Job::Finish(SheetRow row)
{
    // The raw record is already committed and synced. Decode and grade commit
    // together without a sync of their own: they are derived from the record,
    // the next record's sync carries them, and a crash before that only
    // leaves them for Recover to redo.
    struct DerivedCommit {
        Database& db;
        int64_t before;
        explicit DerivedCommit(Database& d) : db(d), before(Current(d))
        {
            // SQLite's synchronous levels are 0 OFF, 1 NORMAL, 2 FULL and 3 EXTRA. The level is
            // lowered only when it is above NORMAL.
            if (before > 1)
                db.Exec("PRAGMA synchronous=NORMAL");
        }
        ~DerivedCommit()
        {
            // The restore uses plain sqlite3_exec, whose result is ignored, so nothing throws from
            // the destructor. derived is built before the transaction and destroyed after it, so
            // the restore follows the commit or rollback.
            if (before > 1)
                sqlite3_exec(db.Handle(), ("PRAGMA synchronous=" + std::to_string(before)).c_str(), nullptr, nullptr,
                             nullptr);
        }
        static int64_t Current(Database& d)
        {
            Statement s = d.Prepare("PRAGMA synchronous");
            return s.Step() ? s.Int(0) : 2;
        }
    } derived(journal_.Db());
    Transaction transaction(journal_.Db());
    // A stored decode is reused, so a regrade keeps the original decode.
    if (!row.decode) {
        row.decode = decoder_.Read(row.raw);
        journal_.StoreDecode(row.sequence, *row.decode);
    }
    // The assessment is recomputed every time and replaces the stored one.
    row.assessment = station::Regrade(row, journal_.Header());
    journal_.StoreAssessment(row.sequence, *row.assessment);
    transaction.Commit();
    return row;
}

SheetRow Job::Take(std::string_view record)
{
    SheetRow row;
    row.sequence = journal_.AppendRaw(record);
    row.raw = std::string(record);
    return Finish(std::move(row));
}

size_t Job::Recover()
{
    size_t done = 0;
    for (SheetRow& row : journal_.Sheets()) {
        // Only sheets that are missing a decode or an assessment are counted.
        if (row.decode && row.assessment)
            continue;
        Finish(std::move(row));
        ++done;
    }
    return done;
}

SheetRow Job::Regrade(int64_t sequence)
{
    std::optional<SheetRow> row = journal_.Sheet(sequence);
    if (!row)
        throw std::runtime_error("the job has no sheet " + std::to_string(sequence));
    return Finish(std::move(*row));
}

std::string SheetLine(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated,
                      const JobHeader& header)
{
    std::string line = "sheet " + std::to_string(row.sequence) + ": ";
    // The discarded check comes first, so a discarded sheet shows no grade even if it has one.
    if (row.correction.discarded)
        return line + "discarded";
    if (!row.assessment)
        return line + "not graded yet";
    const Assessment& a = *row.assessment;
    std::string name = Name(a.student, header);
    line += "student " + (a.student.empty() ? std::string("-") : a.student);
    if (!name.empty())
        line += " (" + name + ")";
    line += ", version " + (a.version.empty() ? std::string("-") : a.version);
    std::vector<std::string> reasons = ReviewReasons(row, repeated);
    // Review reasons take the place of the score, so a sheet that needs review shows no score.
    if (!reasons.empty()) {
        line += ", needs review: ";
        for (size_t i = 0; i < reasons.size(); ++i)
            line += (i ? "; " : "") + reasons[i];
        return line;
    }
    // For example: "score 18 of 20 (90.00%)".
    line += ", score " + std::to_string(a.total) + " of " + std::to_string(header.quiz.PossiblePoints()) + " (" +
            Percent(a.percentage) + ")";
    return line;
}

} // namespace station
