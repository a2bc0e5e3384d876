// tshost: the automation host for people and scripts.
#include "host/Commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void PrintUsage(FILE* to)
{
    std::fputs("usage: tshost regsvr [-u] MODULE   register (or -u: unregister) an automation module\n"
               "       tshost run [--control NAME=PROGID[:BAGFILE]]... [--design] FILE|- [ARGS]\n"
               "                                   run an automation script (- reads standard input),\n"
               "                                   with controls placed as on a form\n"
               "       tshost properties PROGID BAGFILE [NAME=VALUE...]\n"
               "                                   a control's property page: show, check, store\n"
               "       tshost ports [COMn[=DEVICE]]...\n"
               "                                   the serial ports a COM number names: list, check, map\n",
               to);
#ifdef TS_HAVE_SCAN_COMMAND
    std::fputs("       tshost scan ...             see tshost scan --help\n", to);
#endif
}

} // namespace

static int Dispatch(int argc, char** argv);

int main(int argc, char** argv)
{
    try {
        return Dispatch(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tshost: %s\n", e.what());
        return 1;
    }
}

static int Dispatch(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kUsageExitStatus;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "regsvr") == 0)
        return RunRegsvrCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "run") == 0)
        return RunScriptCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "ports") == 0)
        return RunPortsCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "properties") == 0)
        return RunPropertiesCommand(argc - 1, argv + 1);
#ifdef TS_HAVE_SCAN_COMMAND
    if (std::strcmp(command, "scan") == 0)
        return RunScanCommand(argc - 1, argv + 1);
#endif
    if (std::strcmp(command, "help") == 0 || std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    std::fprintf(stderr, "tshost: unknown command '%s'\n", command);
    PrintUsage(stderr);
    return kUsageExitStatus;
}
