// tsstation review: the sheets that need review, and why.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/SheetAssessment.h"
#include "station/engine/Job.h"

#include <cstdio>

using namespace station;

int RunReviewCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation review --journal JOB.db\n"
                   "Lists the sheets that need review and why, and the sheets the service refused.\n",
                   stdout);
        return 0;
    }
    std::unique_ptr<Journal> journal = ReadJob(args.Required("--journal"));
    std::vector<SheetRow> sheets = journal->Sheets();
    // Repeated students are found over all sheets, discarded ones included.
    auto repeated = RepeatedStudents(sheets);
    size_t review = 0, refused = 0;
    for (const SheetRow& row : sheets) {
        // Discarded sheets are neither listed nor counted as review or refused, yet they still
        // count in the sheets.size() total of the summary.
        if (row.correction.discarded)
            continue;
        // A sheet with review reasons is listed as needing review even when the service also
        // refused it; the refused branch only covers sheets with no reasons.
        if (!ReviewReasons(row, repeated).empty()) {
            ++review;
            Say(SheetLine(row, repeated, journal->Header()));
        } else if (row.upload == UploadState::Refused) {
            ++refused;
            Say("sheet " + std::to_string(row.sequence) + ": refused by the service: " + row.uploadNote);
        }
    }
    // For example, 12 sheets with 2 to review and 1 refused gives "2 of 12 sheet(s) need review, 1
    // refused by the service"; with none refused the clause is left out.
    Say(std::to_string(review) + " of " + std::to_string(sheets.size()) + " sheet(s) need review" +
        (refused ? ", " + std::to_string(refused) + " refused by the service" : std::string()));
    return 0;
}
