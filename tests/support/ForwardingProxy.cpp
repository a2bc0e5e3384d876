#include "tests/support/ForwardingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace tstest {

namespace {

// Serve drops a request, without a reply, once more than this many bytes arrived without the blank
// line that ends the head.
constexpr std::size_t MaxHeadBytes = 1 << 16;

// A socket descriptor closed when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Waits until fd is readable; false when the proxy is stopping.
bool WaitReadable(int fd, int stopEvent)
{
    // The stop event sits at index 1 and is checked first, so a stop wins even when fd is also
    // ready.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopEvent, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // The stop event is never read, so once written it stays readable and every later wait
        // returns false at once. A hangup or error on fd counts as readable, and the recv that
        // follows then fails or returns 0.
        return n > 0 && !(fds[1].revents & POLLIN);
    }
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE. A
        // partial send leaves the rest in the view for the next pass.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send of 0 bytes is treated as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A connection to 127.0.0.1:port, or -1.
int ConnectToLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // This connect blocks; a refused port returns -1, which Serve answers with 403.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The port of "127.0.0.1:<port>" at the start of `authority`, or 0.
std::uint16_t LoopbackPort(std::string_view authority)
{
    constexpr std::string_view host = "127.0.0.1:";
    // Only the exact prefix is accepted, so "localhost:80" or "[::1]:80" gives 0 and is refused.
    if (authority.substr(0, host.size()) != host)
        return 0;
    unsigned port = 0;
    for (char c : authority.substr(host.size())) {
        if (c < '0' || c > '9' || port > 65535)
            return 0;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

// Copies bytes both ways until both sides have finished sending.
void Relay(int a, int b, int stopEvent)
{
    bool aOpen = true;
    bool bOpen = true;
    char buffer[16384];
    while (aOpen || bOpen) {
        // poll ignores a negative descriptor, so a side that has finished sending is no longer
        // watched while the other direction keeps flowing.
        pollfd fds[3] = {{aOpen ? a : -1, POLLIN, 0}, {bOpen ? b : -1, POLLIN, 0}, {stopEvent, POLLIN, 0}};
        const int n = poll(fds, 3, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // With no timeout, poll cannot return 0; a stop ends the relay at once.
        if (n <= 0 || (fds[2].revents & POLLIN))
            return;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents)
                continue;
            const int from = side == 0 ? a : b;
            const int to = side == 0 ? b : a;
            // An end of stream or error on `from`, or a failed write to `to`, half-closes `to`
            // with SHUT_WR, which passes the end on. The flag then stops reading from `from`,
            // while the other direction continues until it ends too.
            const ssize_t got = recv(from, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0 || !WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                shutdown(to, SHUT_WR);
                (side == 0 ? aOpen : bOpen) = false;
            }
        }
    }
}

} // namespace

ForwardingProxy::ForwardingProxy()
{
    // Non-blocking, and written but never read, so it works as a level that stays set.
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // sin_port stays 0 from the zero-initialisation, so the kernel picks a free port, which
    // getsockname reads back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (stopEvent_ < 0 || listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        if (listener_ >= 0)
            close(listener_);
        if (stopEvent_ >= 0)
            close(stopEvent_);
        throw std::system_error(error, std::generic_category(), "ForwardingProxy: listen");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once listener_, stopEvent_ and port_ are set, because AcceptLoop
    // uses them.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ForwardingProxy::~ForwardingProxy()
{
    const std::uint64_t one = 1;
    (void)!write(stopEvent_, &one, sizeof one);
    // The accept thread is joined first, so sessions_ no longer grows while it is walked without
    // the lock.
    acceptThread_.join();
    for (auto& session : sessions_)
        session.join();
    // The descriptors are closed only after every thread is joined, because those threads poll
    // them.
    close(listener_);
    close(stopEvent_);
}

std::string ForwardingProxy::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ForwardingProxy::RequestLines() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy under the lock, so the caller can read it while sessions keep appending.
    return requestLines_;
}

void ForwardingProxy::AcceptLoop()
{
    while (WaitReadable(listener_, stopEvent_)) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, such as a connection already gone, is skipped and the loop waits again.
        if (client < 0)
            continue;
        std::lock_guard lock(mutex_);
        // Sessions stay in the list until the destructor joins them, so one finished thread per
        // connection accumulates.
        sessions_.emplace_back([this, client] { Serve(client); });
    }
}

void ForwardingProxy::Serve(int clientFd)
{
    // The client descriptor is owned from here and closed on every return.
    Socket client(clientFd);
    std::string received;
    std::size_t headEnd;
    char buffer[4096];
    // Any body bytes read past the blank line stay in `received` and are forwarded below.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > MaxHeadBytes || !WaitReadable(client.Get(), stopEvent_))
            return;
        const ssize_t n = recv(client.Get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = received.find("\r\n");
    const std::string line = received.substr(0, lineEnd);
    {
        std::lock_guard lock(mutex_);
        // The line is recorded before it is parsed, so malformed and refused requests appear in
        // RequestLines too.
        requestLines_.push_back(line);
    }

    // METHOD TARGET VERSION
    const std::size_t space1 = line.find(' ');
    // The line is split at its first and last space, so a target containing spaces stays whole; a
    // line with only one space gets 400.
    const std::size_t space2 = line.rfind(' ');
    if (space1 == std::string::npos || space1 == space2) {
        WriteAll(client.Get(), "HTTP/1.0 400 Bad Request\r\n\r\n");
        return;
    }
    const std::string method = line.substr(0, space1);
    const std::string target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = line.substr(space2 + 1);

    constexpr std::string_view scheme = "http://";
    std::string authority;
    std::string path = "/";
    if (method == "CONNECT") {
        authority = target;
    } else if (target.compare(0, scheme.size(), scheme) == 0) {
        const std::size_t slash = target.find('/', scheme.size());
        authority = target.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
        if (slash != std::string::npos)
            path = target.substr(slash);
    }
    const std::uint16_t port = LoopbackPort(authority);
    Socket server(port ? ConnectToLoopback(port) : -1);
    if (server.Get() < 0) {
        WriteAll(client.Get(), "HTTP/1.0 403 Forbidden\r\n\r\n");
        return;
    }

    if (method == "CONNECT") {
        // Bytes the client sent after the CONNECT head are passed on before relaying starts.
        if (!WriteAll(client.Get(), "HTTP/1.1 200 Connection established\r\n\r\n")
            || !WriteAll(server.Get(), std::string_view(received).substr(headEnd + 4)))
            return;
    } else {
        // The request line with the path alone; the proxy's own headers stay here.
        std::string forwarded = method + " " + path + " " + version + "\r\n";
        // Walks the header lines between the request line and the blank line. The last header's
        // CRLF ends at headEnd + 2, so the loop stops there; with no headers, at already equals
        // headEnd + 2 and the loop is skipped.
        std::size_t at = lineEnd + 2;
        while (at < headEnd + 2) {
            const std::size_t end = received.find("\r\n", at);
            const std::string header = received.substr(at, end - at);
            // Only the exact prefixes "Proxy-" and "proxy-" are dropped, such as
            // Proxy-Authorization and Proxy-Connection; every other header passes through.
            if (header.compare(0, 6, "Proxy-") != 0 && header.compare(0, 6, "proxy-") != 0)
                forwarded += header + "\r\n";
            at = end + 2;
        }
        // The blank line ends the head, followed by any body bytes already read; the rest of the
        // body flows through Relay.
        forwarded += "\r\n" + received.substr(headEnd + 4);
        if (!WriteAll(server.Get(), forwarded))
            return;
    }
    // Relay carries the rest of the exchange both ways until both sides finish or the proxy stops.
    Relay(client.Get(), server.Get(), stopEvent_);
}

} // namespace tstest
