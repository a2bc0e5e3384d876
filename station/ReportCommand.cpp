// tsstation report: the item analysis of the graded sheets.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"

#include <cstdio>

using namespace station;

int RunReportCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--svg"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation report --journal JOB.db [--svg FILE]\n", stdout);
        return 0;
    }
    ReadJob(args.Required("--journal"));
    throw std::runtime_error("the item analysis is not part of this build yet");
}
