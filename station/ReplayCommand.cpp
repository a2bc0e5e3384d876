// tsstation replay: decodes and grades every journaled record again (with
// a corrected form when given) and lists what would change; --apply stores it.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/Decoder.h"
#include "station/engine/Job.h"

#include <cstdio>

using namespace station;

namespace {

std::vector<std::string> Differences(const Decode& before, const Decode& after)
{
    std::vector<std::string> changes;
    auto show = [](const std::string& s) { return s.empty() ? std::string("blank") : "\"" + s + "\""; };
    if (before.ok != after.ok)
        changes.push_back(after.ok ? "now decoded" : "no longer decoded: " + after.error);
    if (before.student != after.student)
        changes.push_back("student " + show(before.student) + " -> " + show(after.student));
    if (before.version != after.version)
        changes.push_back("version " + show(before.version) + " -> " + show(after.version));
    size_t count = std::max(before.answers.size(), after.answers.size());
    for (size_t i = 0; i < count; ++i) {
        std::string was = i < before.answers.size() ? before.answers[i] : "";
        std::string now = i < after.answers.size() ? after.answers[i] : "";
        if (was != now)
            changes.push_back("answer " + std::to_string(i + 1) + " " + show(was) + " -> " + show(now));
    }
    if (before.subjective != after.subjective)
        changes.push_back("score " + std::to_string(before.subjective) + " -> " + std::to_string(after.subjective));
    return changes;
}

} // namespace

int RunReplayCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--form"}, {"--apply"});
    if (args.Help()) {
        std::fputs("usage: tsstation replay --journal JOB.db [--form FILE] [--apply]\n"
                   "Decodes and grades every journaled record again (with the form in FILE when given)\n"
                   "and lists what would change; --apply stores it. Corrections by hand are kept.\n",
                   stdout);
        return 0;
    }
    HeldJob held = HoldJob(args.Required("--journal"), "replay");
    Journal& journal = *held.journal;
    JobHeader header = journal.Header();
    if (std::optional<std::string> form = args.Value("--form")) {
        if (header.fixed25)
            throw std::runtime_error("the job reads the fixed 25-answer layout; it has no form definition to replace");
        header.formText = ReadTextFile(*form, "the form definition");
    }
    Decoder decoder(header);
    const bool apply = args.Flag("--apply");
    size_t changed = 0;
    std::vector<SheetRow> sheets = journal.Sheets();
    Transaction transaction(journal.Db());
    if (apply && args.Has("--form"))
        journal.StoreFormText(header.formText);
    for (SheetRow& row : sheets) {
        Decode now = decoder.Read(row.raw);
        std::vector<std::string> changes = Differences(row.decode.value_or(Decode{}), now);
        if (changes.empty())
            continue;
        ++changed;
        std::string line = "sheet " + std::to_string(row.sequence) + ":";
        for (size_t i = 0; i < changes.size(); ++i)
            line += (i ? ", " : " ") + changes[i];
        Say(line);
        for (const auto& [n, letters] : row.correction.answers)
            if (static_cast<size_t>(n) <= now.answers.size() && now.answers[static_cast<size_t>(n - 1)] != letters)
                Say("  kept correction: answer " + std::to_string(n) + " = " + letters + " (the form now reads \"" +
                    now.answers[static_cast<size_t>(n - 1)] + "\")");
        if (row.correction.student && *row.correction.student != now.student)
            Say("  kept correction: student " + *row.correction.student);
        if (row.correction.version && *row.correction.version != now.version)
            Say("  kept correction: version " + *row.correction.version);
        if (apply) {
            journal.StoreDecode(row.sequence, now);
            row.decode = now;
            journal.StoreAssessment(row.sequence, Assess(Corrected(now, row.correction), header));
        }
    }
    transaction.Commit();
    Say(std::to_string(changed) + " of " + std::to_string(sheets.size()) + " sheet(s) " +
        (apply ? "changed" : "would change") + (apply || !changed ? "" : "; --apply stores it"));
    return 0;
}
