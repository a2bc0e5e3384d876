// The subcommands of tshost. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit status.
#pragma once

#include "platform/cli/CommandLine.h"

// tshost regsvr [-u] [-s] MODULE
int RunRegsvrCommand(int argc, char** argv);
// tshost run FILE|- [ARGUMENTS...]
int RunScriptCommand(int argc, char** argv);
// tshost properties PROGID BAGFILE [NAME=VALUE...]
int RunPropertiesCommand(int argc, char** argv);
// tshost ports [COMn[=DEVICE]]...
int RunPortsCommand(int argc, char** argv);
// tshost scan ... (built only when host/ScanCommand.cpp is present)
int RunScanCommand(int argc, char** argv);

// The usage of one subcommand ("tshost regsvr: ..." in its messages); the
// texts are kept in one table with the whole program's usage.
const cli::ProgramUsage& CommandUsage(const char* command);

// Exit status for a command line that could not be understood.
constexpr int kUsageExitStatus = cli::kUsageExitStatus;
