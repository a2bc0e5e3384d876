// The command-line conventions every program of the package follows:
//   --help, -h    the usage on standard output, exit status 0
//   --version     "PROGRAM VERSION" on standard output, exit status 0
//   a command line that cannot be understood: one line saying what was
//   wrong, then the usage, on standard error, exit status 2
// A static library of its own (tscli) below the programs, so that a program
// that links no platform library (tsquizd) follows them too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

inline constexpr int kUsageExitStatus = 2;

// The version of the package the programs belong to.
std::string_view PackageVersion();

class ProgramUsage {
public:
    // `program` names the program (or program and command: "tshost scan")
    // in messages; `usage` is the whole usage text, ending with a newline.
    ProgramUsage(std::string program, std::string usage) : program_(std::move(program)), usage_(std::move(usage)) {}

    const std::string& Program() const { return program_; }
    const std::string& Text() const { return usage_; }

    // Each prints and returns the exit status the convention gives.
    int Help() const;
    int Version() const;
    int Fail(std::string_view problem) const;

    // --help, -h and --version: printed here, and their exit status
    // returned; nothing for any other argument.
    std::optional<int> Standard(std::string_view argument) const;

private:
    std::string program_;
    std::string usage_;
};

} // namespace cli
