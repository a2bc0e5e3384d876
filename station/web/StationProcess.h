// The web interface does a job's work by running this same program's
// commands (scan, fix, upload, show, export, report) as children, so that
// the browser and the command line share one engine, one lock and one set
// of checks. A password goes to a child on its standard input only.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace station::web {

struct CommandResult {
    int status = -1;
    std::string out, err;
};

// Runs `tsstation ARGS...` to its end with `input` on its standard input.
CommandResult RunStationCommand(const std::vector<std::string>& args, const std::string& input = "");

// A `tsstation scan` running in the background; its output is kept.
class BatchProcess {
public:
    BatchProcess(const std::vector<std::string>& args, const std::string& input);
    ~BatchProcess(); // stops the batch (as an interrupt does) and waits for it
    BatchProcess(const BatchProcess&) = delete;
    BatchProcess& operator=(const BatchProcess&) = delete;

    // Asks the scan to stop; the sheets scanned so far are kept.
    void Stop();
    bool Running() const;
    // The exit status once ended (-1 before).
    int Status() const;
    std::string Output() const;
    // Waits until the output changes from `seen` characters or the batch ends.
    void AwaitChange(size_t seen) const;

private:
    void Follow(int outFd);

    pid_t pid_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string output_;
    bool running_ = true;
    int status_ = -1;
    std::thread follower_;
};

} // namespace station::web
