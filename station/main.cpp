// tsstation: the scan station. A batch from the reader to graded, reviewed
// and stored results, kept in a journal so that nothing is lost.
#include "station/Commands.h"
#include "station/cli/Arguments.h"
#include "station/engine/Automation.h"
#include "station/engine/Service.h"
#include "station/journal/Journal.h"

#include "platform/cli/CommandLine.h"
#include "platform/com/Activation.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: tsstation scan --journal JOB.db --com N (--form FILE [--cols N] | --fixed25)\n"
    "                      --service URL --user NAME --course ID --quiz ID [--timeout S]\n"
    "       tsstation scan --journal JOB.db --com N          continue the job\n"
    "       tsstation scan --check (--form FILE [--cols N] | --fixed25) --service URL --user NAME\n"
    "                      --course ID --quiz ID               check the form against the quiz only\n"
    "       tsstation review --journal JOB.db\n"
    "       tsstation show --journal JOB.db --sheet N\n"
    "       tsstation fix --journal JOB.db --sheet N [--student ID] [--version V] [--answer K=LETTERS]... [--discard]\n"
    "       tsstation upload --journal JOB.db\n"
    "       tsstation replay --journal JOB.db [--form FILE] [--apply]\n"
    "       tsstation export --journal JOB.db [--format csv|json]\n"
    "       tsstation report --journal JOB.db [--svg FILE]\n"
    "       tsstation serve --journal-dir DIR [--listen ADDR:PORT] [--cert FILE --key FILE]\n"
    "Each command prints what it did; see tsstation COMMAND --help and tsstation(1).\n";

const cli::ProgramUsage& Usage()
{
    // Built on first use and kept; it adds the help and version line to the shared usage text.
    static const cli::ProgramUsage usage("tsstation", std::string(kUsage) + "       tsstation --help | -h | --version\n");
    return usage;
}

struct Command {
    const char* name;
    // The handler gets the arguments shifted by one, so argv[0] is the command's name.
    int (*run)(int, char**);
};

constexpr Command kCommands[] = {
    {"scan", RunScanCommand},     {"review", RunReviewCommand}, {"show", RunShowCommand},
    {"fix", RunFixCommand},       {"upload", RunUploadCommand}, {"replay", RunReplayCommand},
    {"export", RunExportCommand}, {"report", RunReportCommand}, {"serve", RunServeCommand},
};

// A UsageError prints the usage under "tsstation NAME" with its reason. Any other exception prints
// a single "tsstation NAME: message" line and gives status 1.
int Run(const Command& command, int argc, char** argv)
{
    try {
        return command.run(argc, argv);
    } catch (const station::UsageError& e) {
        return cli::ProgramUsage(std::string("tsstation ") + command.name, Usage().Text()).Fail(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tsstation %s: %s\n", command.name, e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage().Fail("no command given");
    const char* name = argv[1];
    // A status from Standard ends the program before any command is looked up.
    if (auto status = Usage().Standard(name))
        return *status;
    if (!std::strcmp(name, "help"))
        return Usage().Help();
    // Linear search of the nine commands by exact name.
    for (const Command& command : kCommands) {
        if (std::strcmp(command.name, name) != 0)
            continue;
        // COM is started in the multithreaded model only once a command is found, and is released
        // after it returns, whatever its status.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        int status = Run(command, argc - 1, argv + 1);
        CoFreeUnusedLibraries();
        CoUninitialize();
        return status;
    }
    return Usage().Fail(std::string("unknown command '") + name + "'");
}
