/*
 * Runs a program with posix_spawn, wiring its standard input and output to close-on-exec pipes and
 * its standard error to a pipe or to a pseudo-terminal. The constructor spawns the child and keeps
 * the parent's ends in State. Finish polls those ends, writing the input without blocking while it
 * drains both outputs until both close, then reaps the child. After Finish the pid is -1, so a
 * second call returns the default result. If the child was never collected, State's destructor
 * kills and reaps it.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tstest {

namespace {

void CloseFd(int& fd)
{
    // The descriptor is reset to -1, so closing twice is harmless.
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// One end each of a pipe; both ends close on exec, the child's end is
// duplicated onto its standard stream by the spawn.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fd[2];
        // O_CLOEXEC keeps the parent's ends out of the child; the spawn's dup2 gives the child its
        // standard streams without that flag.
        if (pipe2(fd, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        read = fd[0];
        write = fd[1];
    }
    ~Pipe()
    {
        CloseFd(read);
        CloseFd(write);
    }
};

// The test's environment with `overrides` set on top, as "NAME=value" texts.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> entries;
    // An entry is dropped when it starts with "NAME=" for some override; for example, {"HOME",
    // "/x"} removes "HOME=..." and appends "HOME=/x" at the end.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : overrides)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Throws with the call's name when an error number is not zero.
void Check(int error, const char* what)
{
    if (error != 0)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

} // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    int in = -1;   // our end of the child's standard input
    int out = -1;  // our ends of its standard output and standard error
    int err = -1;
    std::string input;

    // Our ends are closed first, then the child is killed and waited for, with the wait retried on
    // EINTR.
    ~State()
    {
        CloseFd(in);
        CloseFd(out);
        CloseFd(err);
        if (pid > 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ProcessOptions options)
    : state_(std::make_unique<State>())
{
    if (argv.empty())
        throw std::invalid_argument("no program to start");
    // A child that ends before reading all its input must not end the test.
    signal(SIGPIPE, SIG_IGN);

    Pipe in, out, err;
    std::string terminal;
    int master = -1;
    // The child opens the terminal by path with O_NOCTTY, so it does not become the child's
    // controlling terminal.
    if (options.errorOnTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            CloseFd(master);
            throw std::runtime_error("no pseudo-terminal");
        }
        terminal = ptsname(master);
    }

    posix_spawn_file_actions_t actions;
    Check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    if (options.errorOnTerminal)
        posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, err.write, 2);

    // The arguments are copied because Pointers needs mutable character data.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = ChildEnvironment(options.environment);
    std::vector<char*> argp = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    // posix_spawn does not search PATH, so argv[0] must be a path.
    const int spawned = posix_spawn(&state_->pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Setting pid to -1 keeps State's destructor from killing anything; Check then throws, and the
    // Pipe destructors close every end.
    if (spawned != 0) {
        state_->pid = -1;
        CloseFd(master);
        Check(spawned, ("cannot start " + argv[0]).c_str());
    }

    // The swaps move our ends into State and leave -1 behind, so the Pipe destructors close only
    // the child's ends; otherwise the outputs would never reach their end.
    std::swap(state_->in, in.write);
    std::swap(state_->out, out.read);
    if (options.errorOnTerminal)
        state_->err = master;
    else
        std::swap(state_->err, err.read);
    state_->input = std::move(options.input);
    // With no input, stdin closes at once so the child sees its end. Otherwise stdin is made
    // non-blocking, so a full pipe cannot stall Finish while the outputs also fill.
    if (state_->input.empty())
        CloseFd(state_->in);
    else
        fcntl(state_->in, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ProcessResult ChildProcess::Finish()
{
    ProcessResult result;
    // A moved-from or already finished process returns status -1 and empty output.
    if (!state_ || state_->pid <= 0)
        return result;
    State& s = *state_;
    std::size_t written = 0;
    while (s.out >= 0 || s.err >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : {s.out, s.err})
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        if (s.in >= 0)
            fds[count++] = pollfd{s.in, POLLOUT, 0};
        // With no timeout, poll waits until some end is ready.
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == s.in) {
                // Writing resumes where the last write stopped; for example, after 4096 of 10000
                // bytes, the next write starts at byte 4096.
                const ssize_t n = write(s.in, s.input.data() + written, s.input.size() - written);
                if (n > 0)
                    written += static_cast<std::size_t>(n);
                // EAGAIN keeps stdin open for another try; finishing the input or any other error
                // closes it, which gives the child its end of input.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == s.input.size())
                    CloseFd(s.in);
                continue;
            }
            const bool isOut = fds[i].fd == s.out;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (isOut ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                CloseFd(isOut ? s.out : s.err);  // a terminal ends with EIO once the child's side is closed
        }
    }
    // Covers outputs that closed before all the input was written.
    CloseFd(s.in);
    int status = 0;
    while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    s.pid = -1;
    // For example, a child ended by SIGKILL (signal 9) gets status 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace tstest
