/*
 * Decodes every journaled record again and compares the fresh decode with the stored one, field by
 * field, reporting each changed sheet as one line through say. Differences builds the list of
 * changes. It treats a record never decoded as a default-constructed Decode, and it compares an
 * answer that only one list has against blank. When apply is set, the new form text, decode and
 * assessment are written, with hand corrections laid over the new decode before grading. Every
 * write happens inside one transaction committed at the end.
 */
#include "station/engine/Replay.h"

#include "station/engine/SheetAssessment.h"

#include <algorithm>

namespace station {

namespace {

// An empty value prints as the word blank, otherwise the value in quotes, so a change from "B" to
// nothing reads as "B" -> blank.
std::string Shown(const std::string& s) { return s.empty() ? std::string("blank") : "\"" + s + "\""; }

std::vector<std::string> Differences(const Decode& before, const Decode& after)
{
    std::vector<std::string> changes;
    if (before.ok != after.ok)
        changes.push_back(after.ok ? "now decoded" : "no longer decoded: " + after.error);
    if (before.student != after.student)
        changes.push_back("student " + Shown(before.student) + " -> " + Shown(after.student));
    if (before.version != after.version)
        changes.push_back("version " + Shown(before.version) + " -> " + Shown(after.version));
    static const std::string kBlank;
    // Walks the longer of the two answer lists and compares a position that only one side has
    // against an empty string: with 3 answers before and 5 after, answers 4 and 5 are reported
    // when they are non-empty.
    const size_t count = std::max(before.answers.size(), after.answers.size());
    for (size_t i = 0; i < count; ++i) {
        const std::string& was = i < before.answers.size() ? before.answers[i] : kBlank;
        const std::string& now = i < after.answers.size() ? after.answers[i] : kBlank;
        if (was != now)
            changes.push_back("answer " + std::to_string(i + 1) + " " + Shown(was) + " -> " + Shown(now));
    }
    if (before.subjective != after.subjective)
        changes.push_back("score " + std::to_string(before.subjective) + " -> " + std::to_string(after.subjective));
    return changes;
}

} // namespace

ReplayCount Replay(Journal& journal, const JobHeader& header, Decoder& decoder, bool apply,
                   const std::function<void(const std::string&)>& say)
{
    static const Decode kNotDecoded;
    ReplayCount count;
    std::vector<SheetRow> sheets = journal.Records();
    count.sheets = sheets.size();
    Transaction transaction(journal.Db());
    if (apply && header.formText != journal.Header().formText)
        journal.StoreFormText(header.formText);
    for (SheetRow& row : sheets) {
        Decode now = decoder.Read(row.raw);
        // A record with no stored decode is compared against a default-constructed Decode.
        std::vector<std::string> changes = Differences(row.decode ? *row.decode : kNotDecoded, now);
        // Unchanged sheets are neither reported nor rewritten, even when apply is set.
        if (changes.empty())
            continue;
        ++count.changed;
        std::string line = "sheet " + std::to_string(row.sequence) + ":";
        for (size_t i = 0; i < changes.size(); ++i)
            line += (i ? ", " : " ") + changes[i];
        say(line);
        // Only corrections whose answer number falls within the new decode's answer list are
        // compared; one that still disagrees is told, since it will override the new reading.
        for (const auto& [n, letters] : row.correction.answers)
            if (static_cast<size_t>(n) <= now.answers.size() && now.answers[static_cast<size_t>(n - 1)] != letters)
                say("  kept correction: answer " + std::to_string(n) + " = " + letters + " (the form now reads \"" +
                    now.answers[static_cast<size_t>(n - 1)] + "\")");
        if (row.correction.student && *row.correction.student != now.student)
            say("  kept correction: student " + *row.correction.student);
        if (row.correction.version && *row.correction.version != now.version)
            say("  kept correction: version " + *row.correction.version);
        if (apply) {
            journal.StoreDecode(row.sequence, now);
            // Grading runs on the corrected values, so a hand correction still wins over the new
            // decode in the stored assessment.
            journal.StoreAssessment(row.sequence, Assess(Corrected(now, row.correction), header));
        }
    }
    // Commit comes only after every sheet is handled, so all stores of this replay land in one
    // transaction.
    transaction.Commit();
    return count;
}

} // namespace station
