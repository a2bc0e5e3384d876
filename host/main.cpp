// tshost: the automation host for people and scripts.
#include "host/Commands.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// `run` receives the arguments shifted by one, so its argv[0] is the command name.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* synopsis; // after "tshost NAME "
    const char* summary;
};

// Table order sets the order of the usage text and the indices CommandUsage relies on. "scan" is
// present only when TS_HAVE_SCAN_COMMAND is defined.
const Command kCommands[] = {
    {"regsvr", RunRegsvrCommand, "[-u] [-s] MODULE", "register (or -u: unregister) an automation module"},
    {"run", RunScriptCommand, "[--control NAME=PROGID[:BAGFILE]]... [--design] FILE|- [ARGUMENTS...]",
     "run an automation script (- reads standard input), with controls placed as on a form"},
    {"properties", RunPropertiesCommand, "PROGID BAGFILE [NAME=VALUE...]",
     "a control's property page: show, check, store"},
    {"ports", RunPortsCommand, "[COMn[=DEVICE]]...", "the serial ports a COM number names: list, check, map"},
#ifdef TS_HAVE_SCAN_COMMAND
    {"scan", RunScanCommand, "(--form FILE | --fixed25) [--cols N] [--format table|csv|json] SHEETS...",
     "decode answer sheets (tshost scan --help tells more)"},
#endif
};

std::string Synopsis(const Command& command)
{
    return std::string("tshost ") + command.name + " " + command.synopsis + "\n";
}

const cli::ProgramUsage& HostUsage()
{
    // The text is built once: the first synopsis starts with "usage: ", later ones are indented to
    // line up, and each summary follows on its own deeper-indented line.
    static const cli::ProgramUsage usage("tshost", [] {
        std::string text;
        for (const Command& command : kCommands)
            text += (text.empty() ? "usage: " : "       ") + Synopsis(command) + "           " + command.summary +
                    "\n";
        return text + "       tshost --help | -h | --version\n";
    }());
    return usage;
}

// Dispatch checks in order: a missing command fails, "help" prints help, Standard may claim the
// name and return a status, then the name is matched exactly and case-sensitively against the
// table.
int Dispatch(int argc, char** argv)
{
    if (argc < 2)
        return HostUsage().Fail("no command given");
    const char* name = argv[1];
    if (std::strcmp(name, "help") == 0)
        return HostUsage().Help();
    if (auto status = HostUsage().Standard(name))
        return *status;
    for (const Command& command : kCommands)
        if (std::strcmp(name, command.name) == 0)
            return command.run(argc - 1, argv + 1);
    return HostUsage().Fail(std::string("unknown command '") + name + "'");
}

} // namespace

const cli::ProgramUsage& CommandUsage(const char* name)
{
    // One usage object per command, made on first use from the table above.
    static const auto usages = [] {
        std::vector<cli::ProgramUsage> made;
        for (const Command& command : kCommands)
            made.emplace_back(std::string("tshost ") + command.name, "usage: " + Synopsis(command));
        return made;
    }();
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (std::strcmp(kCommands[i].name, name) == 0)
            return usages[i];
    return HostUsage();
}

int main(int argc, char** argv)
{
    // An std::exception escaping a command becomes one line on standard error and exit status 1.
    try {
        return Dispatch(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tshost: %s\n", e.what());
        return 1;
    }
}
