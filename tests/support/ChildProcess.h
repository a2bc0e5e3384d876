// Programs that tests start. The first argument names the program by its
// path; the child gets the test's environment with a few variables set on
// top, the given standard input followed by its end, and its standard output
// and standard error are captured whole. Standard error can be a
// pseudo-terminal instead of a pipe, for programs that behave differently on
// a terminal.
//
//     ProcessResult r = RunProcess({TSHOST_PATH, "run", file}, {.input = text});
//     EXPECT_EQ(r.status, 0) << r.err;
//
// Several children run at once when each is started first and collected
// afterwards with Finish().
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tstest {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + the signal that ended the child
    std::string out;
    std::string err;  // with errorOnTerminal: everything the terminal showed
};

struct ProcessOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of the test's own
    std::string input;
    bool errorOnTerminal = false;
};

class ChildProcess {
public:
    // Starts the program; throws std::runtime_error when it cannot.
    explicit ChildProcess(const std::vector<std::string>& argv, ProcessOptions options = {});
    // A child that was never collected is killed and reaped.
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;

    // Feeds the input, reads both outputs to their end and waits for the exit.
    ProcessResult Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv, ProcessOptions options = {})
{
    return ChildProcess(argv, std::move(options)).Finish();
}

} // namespace tstest
