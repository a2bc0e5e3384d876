/*
 * Prints help, version and usage-error messages and returns the exit status each calls for;
 * Standard lets a program offer each argument first and exit with the status it returns, if any.
 */
#include "platform/cli/CommandLine.h"

#include <cstdio>

namespace cli {

std::string_view PackageVersion()
{
    return TS_PACKAGE_VERSION;
}

int ProgramUsage::Help() const
{
    std::fputs(usage_.c_str(), stdout);
    return 0;
}

int ProgramUsage::Version() const
{
    // The first word names the program even when the usage is a command's.
    const std::string name = program_.substr(0, program_.find(' '));
    // The length is passed with %.*s because a string_view need not end in a null.
    std::printf("%s %.*s\n", name.c_str(), static_cast<int>(PackageVersion().size()), PackageVersion().data());
    return 0;
}

int ProgramUsage::Fail(std::string_view problem) const
{
    std::fprintf(stderr, "%s: %.*s\n%s", program_.c_str(), static_cast<int>(problem.size()), problem.data(),
                 usage_.c_str());
    return kUsageExitStatus;
}

std::optional<int> ProgramUsage::Standard(std::string_view argument) const
{
    if (argument == "--help" || argument == "-h")
        return Help();
    if (argument == "--version")
        return Version();
    return std::nullopt;
}

} // namespace cli
