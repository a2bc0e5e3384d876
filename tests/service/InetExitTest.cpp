// A call given up in the middle of a name lookup that never ends must not
// hold up the end of the program. The program is a child of the test (a
// death-test child that exits) with network and mount namespaces of its own:
// only a loopback device, and a resolver configuration that names a server
// on it which takes the query and never answers. Nothing leaves the child's
// loopback.
#include "service/inet/InetStuff.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int NamespaceFlags()
{
    // Root needs no user namespace; anyone else gets the rights to mount and
    // to listen on port 53 inside one.
    return CLONE_NEWNS | CLONE_NEWNET | (geteuid() == 0 ? 0 : CLONE_NEWUSER);
}

bool NamespacesAvailable()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(unshare(NamespaceFlags()) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each step of the child's set-up fails with an exit status of its own.
[[noreturn]] void Fail(int step) { std::_Exit(10 + step); }

bool BringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        close(fd);
    return up;
}

// Replaces a system file inside the child's mount namespace.
bool Overlay(const std::string& systemFile, const std::string& text)
{
    char folder[] = "/tmp/tessaly-inet-exit-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string replacement = std::string(folder) + "/file";
    std::ofstream(replacement) << text;
    const bool mounted = mount(replacement.c_str(), systemFile.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // The mount keeps the file; the folder need not stay.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return mounted;
}

// A name server on 127.0.0.1:53 that accepts connections and never answers.
int SilentNameServer()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
        return -1;
    return fd;
}

[[noreturn]] void GiveUpALookupThatNeverEndsThenExit()
{
    if (unshare(NamespaceFlags()) != 0)
        Fail(0);
    // Mounts made here must not reach the test's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Fail(1);
    if (!BringLoopbackUp())
        Fail(2);
    const int nameServer = SilentNameServer();
    if (nameServer < 0)
        Fail(3);
    // Over TCP (use-vc) the resolver waits for the answer without a limit
    // of its own: a lookup that truly never ends. Host names come from DNS
    // alone, so nothing else answers first.
    if (!Overlay("/etc/resolv.conf", "nameserver 127.0.0.1\noptions use-vc timeout:30 attempts:5\n")
        || (std::filesystem::exists("/etc/nsswitch.conf") && !Overlay("/etc/nsswitch.conf", "hosts: dns\n")))
        Fail(4);

    const std::string url = "http://quiz.tessaly.test:8080/svc";
    try {
        InetStuff::PostSoapRequest(url, "urn:tessalyUser", "<x/>", 100);
        Fail(5);
    } catch (const InetStuff::InetException& error) {
        if (error.message != "Connection timeout accessing " + url)
            Fail(6);
    }
    // The resolver has asked, or asks now; it never gets an answer.
    const int asked = accept(nameServer, nullptr, nullptr);
    if (asked < 0)
        Fail(7);
    // A broken exit waits for the lookup for ever; the alarm turns that
    // into a failure the test can report.
    alarm(120);
    std::exit(0);
}

TEST(InetExit, AGivenUpNameLookupThatNeverEndsDoesNotHoldUpExit)
{
    if (!NamespacesAvailable())
        FAIL() << "this system allows no network and mount namespaces";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GiveUpALookupThatNeverEndsThenExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
