// tsstation upload: stores every graded sheet the service has not confirmed.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/Upload.h"

#include <cstdio>

using namespace station;

// Needs --journal; everything else throws UsageError. The exit status is 1 when the service was
// unreachable or refused any sheet, and 0 otherwise.
int RunUploadCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation upload --journal JOB.db\n"
                   "Saves every graded sheet that the service has not confirmed (one SaveToTsService);\n"
                   "the password is read from standard input when it is not a terminal, otherwise asked for.\n",
                   stdout);
        return 0;
    }
    // The job's lock is held until held goes out of scope when the function returns, so no other
    // command can change the journal during the upload.
    HeldJob held = HoldJob(args.Required("--journal"), "upload");
    const JobHeader& header = held.journal->Header();
    Service service(header.serviceUrl, header.userName, ReadPassword("Password for " + header.userName + ": "));
    // Called before UploadJob, so whatever it checks is done before any sheet is sent.
    service.Validate();
    UploadOutcome outcome = UploadJob(*held.journal, service);
    for (const std::string& line : outcome.lines)
        Say(line);
    Say(std::to_string(outcome.confirmed) + " stored, " + std::to_string(outcome.refused) + " refused, " +
        std::to_string(outcome.queued) + " queued");
    // Unreachable is tested before refused, so when both are true the message asks for another run
    // rather than a review.
    if (outcome.unreachable) {
        std::fputs("tsstation upload: the service could not be reached; run upload again later\n", stderr);
        return 1;
    }
    if (outcome.refused) {
        std::fputs("tsstation upload: the service refused some sheets; see tsstation review\n", stderr);
        return 1;
    }
    return 0;
}
