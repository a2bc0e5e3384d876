/*
 * Runs this same executable as a child process, with pipes on its standard streams.
 * RunStationCommand feeds the input, collects output and error to the end, and answers the exit
 * status. BatchProcess does the same for a long-running child: a follower thread appends its
 * output under a mutex and signals the condition variable that AwaitChange waits on. Spawn closes
 * the parent's copies of the child's pipe ends, and WriteAll closes standard input after writing.
 * The child therefore sees the end of its input, and the parent sees the end of output when the
 * child exits.
 */
#include "station/web/StationProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace station::web {

namespace {

// Owns one file descriptor and closes it on destruction. A moved-from Fd holds -1, so each
// descriptor is closed once.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    ~Fd() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct Pipe {
    Fd read, write;
    Pipe()
    {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of any child. The duplicates made onto the child's
        // standard streams do not carry the flag.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe for a station command");
        read.fd = fds[0];
        write.fd = fds[1];
    }
};

std::string SelfPath()
{
    std::array<char, 4096> path{};
    // readlink adds no terminator, so the string is built from the length it answers.
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find the tsstation program");
    return std::string(path.data(), static_cast<size_t>(n));
}

// Starts the child with its standard input, output and error on the pipes' far ends.
pid_t Spawn(const std::vector<std::string>& args, Pipe& in, Pipe& out, Pipe* err)
{
    const std::string program = SelfPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.fd, 1);
    // With no error pipe, standard error goes to the output pipe, so a batch's messages arrive in
    // one stream.
    posix_spawn_file_actions_adddup2(&actions, err ? err->write.fd : out.write.fd, 2);
    // The server blocks its stop signals in every thread; a child starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // SIGPIPE goes back to its default action in the child.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed)
        throw std::runtime_error("cannot start tsstation " + (args.empty() ? "" : args[0]));
    // The parent closes its copies of the child's ends. Otherwise the output pipe would never
    // reach end of file while the parent still held a write end.
    in.read.Close();
    out.write.Close();
    if (err)
        err->write.Close();
    return pid;
}

void WriteAll(Fd& fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child did not read it all; its status says why
        done += static_cast<size_t>(n);
    }
    fd.Close();
}

int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal answers 128 plus the signal's number; SIGTERM (15), for example,
    // gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

CommandResult RunStationCommand(const std::vector<std::string>& args, const std::string& input)
{
    Pipe in, out, err;
    pid_t pid = Spawn(args, in, out, &err);
    WriteAll(in.write, input);
    CommandResult result;
    // Both pipes are polled together, so a child filling one pipe while the parent reads the other
    // cannot stall. A pipe leaves the poll, by setting its fd to -1, at end of file or on a read
    // error other than EINTR.
    std::array<pollfd, 2> fds{{{out.read.fd, POLLIN, 0}, {err.read.fd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    result.status = WaitFor(pid);
    return result;
}

BatchProcess::BatchProcess(const std::vector<std::string>& args, const std::string& input)
{
    Pipe in, out;
    pid_ = Spawn(args, in, out, nullptr);
    WriteAll(in.write, input);
    // The descriptor is captured by value before out.read.fd is set to -1. Pipe's destructor
    // therefore leaves it open for the follower, which closes it through its own Fd.
    follower_ = std::thread([this, fd = out.read.fd] { Follow(fd); });
    out.read.fd = -1; // the follower owns it now
}

BatchProcess::~BatchProcess()
{
    Stop();
    if (follower_.joinable())
        follower_.join();
}

void BatchProcess::Follow(int outFd)
{
    Fd fd(outFd);
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<size_t>(n));
        changed_.notify_all();
    }
    // The child is reaped only after its output has ended. running_ turns false together with the
    // status under the lock, so a reader never sees the batch ended with a status of -1.
    int status = WaitFor(pid_);
    std::lock_guard lock(mutex_);
    status_ = status;
    running_ = false;
    changed_.notify_all();
}

void BatchProcess::Stop()
{
    std::lock_guard lock(mutex_);
    // Only a running child is signalled. After Follow has reaped it, the pid is not used again.
    if (running_)
        ::kill(pid_, SIGTERM);
}

bool BatchProcess::Running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

int BatchProcess::Status() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::string BatchProcess::Output() const
{
    std::lock_guard lock(mutex_);
    return output_;
}

void BatchProcess::AwaitChange(size_t seen) const
{
    std::unique_lock lock(mutex_);
    // Wakes when the output length differs from seen or the batch has ended. A caller passes the
    // length of the output it last read.
    changed_.wait(lock, [&] { return output_.size() != seen || !running_; });
}

} // namespace station::web
