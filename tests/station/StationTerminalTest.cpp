// On a terminal, tsstation asks for the password and does not echo it.
#include "StationFixture.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace stationtest {
namespace {

// Runs the program with a pseudo-terminal as its standard input, output and
// error; types `typed` once `prompt` shows; answers everything the terminal showed.
std::string OnTerminal(const std::vector<std::string>& argv, const std::string& prompt, const std::string& typed, int& status)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    const std::string slavePath = ::ptsname(master);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int slave = ::open(slavePath.c_str(), O_RDWR);
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    std::string shown;
    bool typedIt = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break; // the child closed the terminal
            shown.append(buffer, static_cast<size_t>(n));
        }
        if (!typedIt && shown.find(prompt) != std::string::npos) {
            // The station turns echo off before it prompts.
            if (::write(master, typed.data(), typed.size()) < 0)
                break;
            typedIt = true;
        }
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(master);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return shown;
}

class StationTerminalTest : public StationFixture {};

TEST_F(StationTerminalTest, ThePasswordIsAskedForWithoutEcho)
{
    StartReader({});
    const std::string job = Journal();
    ASSERT_EQ(Station(NewScan(job)).status, 0);
    int status = -1;
    std::string shown = OnTerminal({TSSTATION_PATH, "upload", "--journal", job}, "Password for teacher: ",
                                   std::string(kPassword) + "\r", status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("Password for teacher: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("nothing to upload"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kPassword), std::string::npos) << shown;
}

} // namespace
} // namespace stationtest
