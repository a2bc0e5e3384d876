#include "tests/support/HttpPeer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tstest {

namespace {

// A head with no blank line after more than 1 MiB makes Serve drop the connection without a reply.
constexpr std::size_t MaxHeadBytes = 1 << 20;

// Folds ASCII letters only, so header names compare the same in any locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Used when reply.reason is empty, so status 404 gives "HTTP/1.1 404 Not Found"; any unlisted
// status gets "Status".
const char* StandardReason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Reads errno when it throws, so it must follow the failing call directly.
[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void IgnoreBrokenPipes()
{
    // Writes to a client that went away must fail, not kill the test.
    static std::once_flag once;
    // SIG_IGN applies to the whole process and is set once however many peers are made; a write to
    // a closed socket then fails with EPIPE.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Waits until fd is ready for events; false when the peer is stopping or the
// time ran out (timeoutMs < 0: no limit).
bool WaitReady(int fd, short events, int stopEvent, int timeoutMs = -1)
{
    pollfd fds[2] = {{fd, events, 0}, {stopEvent, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // Returns false on a timeout, a poll error or a stop, and a stop wins over readiness.
        if (n <= 0 || (fds[1].revents & POLLIN))
            return false;
        return true;
    }
}

// Sleeps unless the peer stops first; false when it stopped.
bool Pause(std::chrono::milliseconds time, int stopEvent)
{
    // Without a delay there is no poll, so the stop event is not checked here.
    if (time.count() <= 0)
        return true;
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        // The time left is recomputed each pass, so a poll cut short by a signal resumes with less
        // time. Truncation can end the pause up to a millisecond early.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd fd{stopEvent, POLLIN, 0};
        const int n = poll(&fd, 1, static_cast<int>(left.count()));
        // Only the stop event is polled, so a positive result means a stop.
        if (n > 0)
            return false;
    }
}

} // namespace

// --- requests and replies ---------------------------------------------------

std::optional<std::string> RecordedRequest::Header(std::string_view name) const
{
    // Linear scan; the first match wins, compared without regard to case.
    for (const auto& header : headers)
        if (SameNoCase(header.name, name))
            return header.value;
    return std::nullopt;
}

std::size_t RecordedRequest::HeaderCount(std::string_view name) const
{
    std::size_t count = 0;
    for (const auto& header : headers)
        count += SameNoCase(header.name, name) ? 1 : 0;
    return count;
}

PeerReply PeerReply::Ok(std::string body) { return Status(200, std::move(body)); }

PeerReply PeerReply::Status(int status, std::string body)
{
    PeerReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Only the body is sent, so status, reason and headers are not used.
PeerReply PeerReply::RawBytes(std::string bytes)
{
    PeerReply reply;
    reply.kind = Kind::Raw;
    reply.body = std::move(bytes);
    return reply;
}

PeerReply PeerReply::Of(Kind kind)
{
    PeerReply reply;
    reply.kind = kind;
    return reply;
}

// Rvalue-qualified so it chains on a temporary, as in Enqueue(PeerReply::Ok("x").After(50ms)); the
// returned reference is into that temporary, which Enqueue moves into its parameter.
PeerReply&& PeerReply::After(std::chrono::milliseconds wait) &&
{
    delay = wait;
    return std::move(*this);
}

// --- TLS and connections ----------------------------------------------------

struct HttpPeer::TlsContext {
    SSL_CTX* context = nullptr;
    ~TlsContext() { SSL_CTX_free(context); }
};

// One per accepted socket, owned by connections_ through a unique_ptr, so its address stays fixed
// while its thread uses it.
struct HttpPeer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    int stopEvent = -1;
    std::thread thread;
    // Set by the thread as its last step; ReapFinished joins only connections with it set.
    std::atomic<bool> finished{false};

    ~Connection() { Release(); }

    // Frees the TLS state and closes the socket, so the client sees the end
    // at once rather than when the thread is reaped.
    void Release()
    {
        if (ssl)
            SSL_free(ssl);
        // Resetting both members makes a second Release, from the destructor, do nothing.
        ssl = nullptr;
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    // Waits for the socket after a TLS call asked to; false when it failed
    // for good or the peer stops.
    bool RetryTls(int result)
    {
        // The socket is non-blocking, so TLS calls report WANT_READ or WANT_WRITE instead of
        // blocking. The caller retries after the wait, and any other error, including a closed
        // connection, ends the call.
        switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ: return WaitReady(fd, POLLIN, stopEvent);
        case SSL_ERROR_WANT_WRITE: return WaitReady(fd, POLLOUT, stopEvent);
        default: return false;
        }
    }

    bool Handshake()
    {
        // A plain connection has no handshake.
        if (!ssl)
            return true;
        for (;;) {
            const int result = SSL_accept(ssl);
            if (result == 1)
                return true;
            if (!RetryTls(result))
                return false;
        }
    }

    // Bytes read (> 0), or 0 when the client closed, failed or the peer stops.
    std::size_t Read(char* buffer, std::size_t size)
    {
        for (;;) {
            if (ssl) {
                const int result = SSL_read(ssl, buffer, static_cast<int>(size));
                if (result > 0)
                    return static_cast<std::size_t>(result);
                if (!RetryTls(result))
                    return 0;
            } else {
                // recv returns 0 at the client's end of stream, which passes straight through as
                // "closed".
                const ssize_t result = recv(fd, buffer, size, 0);
                if (result >= 0)
                    return static_cast<std::size_t>(result);
                if (errno == EINTR)
                    continue;
                // EAGAIN on the non-blocking socket waits for data; any other error, or a stop,
                // returns 0.
                if (errno != EAGAIN || !WaitReady(fd, POLLIN, stopEvent))
                    return 0;
            }
        }
    }

    bool WriteAll(std::string_view data)
    {
        while (!data.empty()) {
            if (ssl) {
                const int result = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
                if (result > 0)
                    data.remove_prefix(static_cast<std::size_t>(result));
                else if (!RetryTls(result))
                    return false;
            } else {
                const ssize_t result = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (result >= 0)
                    data.remove_prefix(static_cast<std::size_t>(result));
                else if (errno != EINTR && (errno != EAGAIN || !WaitReady(fd, POLLOUT, stopEvent)))
                    return false;
            }
        }
        return true;
    }

    // Reads and drops whatever comes until the client closes or the peer stops.
    void DrainUntilClosed()
    {
        char buffer[4096];
        // Holds the connection open for NeverAnswer and StallMidBody; it returns when the client
        // closes or the peer stops.
        while (Read(buffer, sizeof buffer) > 0) {
        }
    }

    void Close()
    {
        // With TLS, close_notify is sent first; the write side is then half-closed. The socket
        // itself is closed by Release after Serve returns.
        if (ssl)
            SSL_shutdown(ssl);
        shutdown(fd, SHUT_WR);
    }
};

// --- the server -------------------------------------------------------------

HttpPeer::HttpPeer() : HttpPeer(TlsFiles{}) {}

HttpPeer::HttpPeer(const TlsFiles& tls)
{
    IgnoreBrokenPipes();
    // An empty certificate path means plain HTTP and leaves tls_ null.
    if (!tls.certificateFile.empty()) {
        tls_ = std::make_unique<TlsContext>();
        tls_->context = SSL_CTX_new(TLS_server_method());
        if (!tls_->context
            || SSL_CTX_use_certificate_chain_file(tls_->context, tls.certificateFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(tls_->context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(tls_->context) != 1)
            throw std::runtime_error("HttpPeer: cannot load the TLS certificate " + tls.certificateFile);
        // Partial writes let SSL_write report how much it sent, which WriteAll removes from its
        // view before the next call.
        SSL_CTX_set_mode(tls_->context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }

    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent_ < 0)
        ThrowErrno("eventfd");
    // Non-blocking, so accept4 returns at once if a connection vanished between the poll and the
    // accept.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        close(stopEvent_);
        ThrowErrno("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname reads the chosen port back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener_, 128) != 0
        || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        close(listener_);
        close(stopEvent_);
        throw std::system_error(error, std::generic_category(), "HttpPeer: listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once every member AcceptLoop reads is set.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpPeer::~HttpPeer() { Stop(); }

void HttpPeer::Stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        // The flag, taken under the lock, makes the destructor's call after an explicit Stop
        // return at once.
        stopped_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(stopEvent_, &one, sizeof one);
    // The accept thread is joined first, so no Connection is added after the list is swapped out.
    acceptThread_.join();

    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        // Joined outside the lock because each connection thread takes mutex_ to lower open_;
        // joining under the lock would wait forever.
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection->thread.join();
    connections.clear();
    // Closed only after every thread is joined, since those threads poll both descriptors.
    close(listener_);
    close(stopEvent_);
}

std::string HttpPeer::Url(std::string_view path) const
{
    // The path is appended as given, so it should start with "/".
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void HttpPeer::Enqueue(PeerReply reply)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void HttpPeer::SetHandler(Handler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> HttpPeer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpPeer::RequestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool HttpPeer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; Serve notifies after each recorded request.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t HttpPeer::ConnectionCount() const
{
    std::lock_guard lock(mutex_);
    // Counted once a Connection is queued, before the handshake; a socket whose SSL_new failed is
    // not counted.
    return accepted_;
}

std::size_t HttpPeer::OpenConnectionCount() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool HttpPeer::WaitForIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // open_ falls only after a connection's socket is released, so a true result means every
    // served socket is already closed.
    return changed_.wait_for(lock, timeout, [&] { return open_ == 0; });
}

void HttpPeer::ReapFinished()
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // next is taken before the splice, because afterwards it would point into `finished`.
            auto next = std::next(it);
            if ((*it)->finished.load())
                finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    // Joined outside the lock, since the thread may still be about to set `finished` after its
    // last lock.
    for (auto& connection : finished)
        connection->thread.join();
}

void HttpPeer::AcceptLoop()
{
    while (WaitReady(listener_, POLLIN, stopEvent_)) {
        // Finished threads are reaped before each accept, so they do not pile up during a long
        // test.
        ReapFinished();
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->stopEvent = stopEvent_;
        if (tls_) {
            connection->ssl = SSL_new(tls_->context);
            // On this skip the unique_ptr's destructor closes the socket; the connection is not
            // counted.
            if (!connection->ssl)
                continue;
            SSL_set_fd(connection->ssl, fd);
        }
        // The reference is taken before the unique_ptr moves into the list; the object itself
        // stays at the same heap address.
        Connection& served = *connection;
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
            ++open_;
            connections_.push_back(std::move(connection));
        }
        // The thread is assigned outside the lock. Only this thread reaps, and Stop joins it
        // before walking connections_, so nothing joins the Connection before its thread is set.
        served.thread = std::thread([this, &served] {
            Serve(served);
            // The socket is released before open_ falls, so WaitForIdle sees the client's end
            // already closed.
            served.Release();
            {
                std::lock_guard lock(mutex_);
                --open_;
            }
            changed_.notify_all();
            // Set last, so the reaper only joins a thread that has nothing left but to return.
            served.finished = true;
        });
    }
}

PeerReply HttpPeer::NextReply(const RecordedRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Queued replies go out first, in order, to whichever connection asks next.
        if (!queue_.empty()) {
            PeerReply reply = std::move(queue_.front());
            queue_.pop_front();
            return reply;
        }
        // The handler is copied and called outside the lock, so a slow handler does not block
        // other connections and it may call members such as Requests() without deadlock.
        handler = handler_;
    }
    if (!handler)
        return PeerReply::Ok({});
    try {
        // Only exceptions derived from std::exception become a 500.
        return handler(request);
    } catch (const std::exception& error) {
        // A failing handler must not take the test process down with it.
        return PeerReply::Status(500, std::string("HttpPeer handler failed: ") + error.what());
    }
}

namespace {

// Splits the head into request line and headers; false when it is malformed.
bool ParseHead(const std::string& head, RecordedRequest& request)
{
    std::size_t lineStart = 0;
    bool first = true;
    for (;;) {
        const auto lineEnd = head.find("\r\n", lineStart);
        // An empty line is the blank line that ends the head; Serve always passes a head that ends
        // with one.
        if (lineEnd == std::string::npos || lineEnd == lineStart)
            break;
        const std::string_view line(head.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const auto space1 = line.find(' ');
            // Split at the first and last space, so a line with one space is malformed.
            const auto space2 = line.rfind(' ');
            if (space1 == std::string_view::npos || space1 == space2)
                return false;
            request.method = std::string(line.substr(0, space1));
            request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
            request.version = std::string(line.substr(space2 + 1));
            continue;
        }
        // A header line without a colon is malformed, and Serve drops the connection without a
        // reply.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        // The name is kept as sent; only the value is trimmed.
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1)))});
    }
    // False when there was no request line at all.
    return !first;
}

std::string StatusAndHeaders(const PeerReply& reply, std::optional<std::size_t> contentLength)
{
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " "
        + (reply.reason.empty() ? StandardReason(reply.status) : reply.reason) + "\r\n";
    for (const auto& header : reply.headers)
        head += header.name + ": " + header.value + "\r\n";
    // A nullopt omits Content-Length, so the client reads the body until the close.
    if (contentLength)
        head += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace

void HttpPeer::Serve(Connection& connection)
{
    // After a failed handshake the thread still releases the socket and counts the connection
    // closed.
    if (!connection.Handshake())
        return;

    // Read the head, then exactly Content-Length body bytes.
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[16384];
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so the head may pass the cap by up to one buffer.
        if (received.size() > MaxHeadBytes)
            return;
        const std::size_t n = connection.Read(buffer, sizeof buffer);
        if (n == 0)
            return;
        received.append(buffer, n);
    }
    RecordedRequest request;
    request.head = received.substr(0, headEnd + 4);
    if (!ParseHead(request.head, request))
        return;
    std::size_t bodyLength = 0;
    if (auto length = request.Header("Content-Length")) {
        // At most 9 digits, so the value is below one billion and stoul cannot throw. Signs,
        // blanks or an empty value drop the connection.
        if (length->empty() || length->size() > 9 || length->find_first_not_of("0123456789") != std::string::npos)
            return;
        bodyLength = std::stoul(*length);
    }
    // Bytes already read past the head may run past the body; resize keeps exactly bodyLength. For
    // example, with Content-Length 5 and "helloEXTRA" read, the body is "hello".
    request.body = received.substr(headEnd + 4);
    while (request.body.size() < bodyLength) {
        const std::size_t n = connection.Read(buffer, sizeof buffer);
        if (n == 0)
            return;
        request.body.append(buffer, n);
    }
    request.body.resize(bodyLength);

    {
        std::lock_guard lock(mutex_);
        // Recorded before the reply is chosen, so WaitForRequests returns even while a delayed
        // reply waits.
        requests_.push_back(request);
    }
    changed_.notify_all();

    const PeerReply reply = NextReply(request);
    // The delay comes before any kind of reply; a stop during it ends the connection without one.
    if (!Pause(reply.delay, stopEvent_))
        return;

    using Kind = PeerReply::Kind;
    switch (reply.kind) {
    case Kind::Normal:
        if (!connection.WriteAll(StatusAndHeaders(reply, reply.contentLength ? std::optional(reply.body.size()) : std::nullopt)
                                 + reply.body))
            return;
        break;
    case Kind::CloseMidBody:
        // The header announces the whole body but only cutAfter bytes follow, and a cutAfter past
        // the end is clamped. For example, a 100-byte body with cutAfter 40 sends "Content-Length:
        // 100" and 40 bytes, then Close.
        if (!connection.WriteAll(StatusAndHeaders(reply, reply.body.size())
                                 + reply.body.substr(0, std::min(reply.cutAfter, reply.body.size()))))
            return;
        break;
    case Kind::StallMidBody:
        if (!connection.WriteAll(StatusAndHeaders(reply, reply.body.size())
                                 + reply.body.substr(0, std::min(reply.cutAfter, reply.body.size()))))
            return;
        // Stays open without sending more until the client gives up or the peer stops.
        connection.DrainUntilClosed();
        return;
    case Kind::PacedBody: {
        if (!connection.WriteAll(StatusAndHeaders(reply, reply.body.size())))
            return;
        // pieceBytes 0 is treated as 1 so the loop always advances. For example, a 10-byte body
        // with pieceBytes 4 goes out as 4, 4 and 2 bytes, each after a pace.
        const std::size_t piece = std::max<std::size_t>(reply.pieceBytes, 1);
        for (std::size_t at = 0; at < reply.body.size(); at += piece)
            if (!Pause(reply.pace, stopEvent_) || !connection.WriteAll(reply.body.substr(at, piece)))
                return;
        break;
    }
    case Kind::EndlessBody: {
        if (!connection.WriteAll(StatusAndHeaders(reply, std::nullopt)))
            return;
        // There is no Content-Length, and 64 KiB pieces of 'x' follow until a write fails or a
        // pause sees the stop.
        const std::string piece(65536, 'x');
        while (connection.WriteAll(piece) && Pause(reply.pace, stopEvent_)) {
        }
        return;
    }
    case Kind::NeverAnswer:
        connection.DrainUntilClosed();
        return;
    case Kind::Raw:
        if (!connection.WriteAll(reply.body))
            return;
        break;
    case Kind::CloseAtOnce:
        // Returns without Close; Release then closes the socket without a TLS close_notify or
        // half-close.
        return;
    }
    // Reached after Normal, CloseMidBody, PacedBody and Raw replies; each early return above skips
    // it.
    connection.Close();
}

} // namespace tstest
