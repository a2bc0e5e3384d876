#include "quizservice/SoapHttpServer.h"

#include "quizservice/RequestWorkers.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

namespace tsquiz {

const char* const kTlsPriorities = "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:%SERVER_PRECEDENCE";

namespace {

const unsigned kMaxConnections = 10000;
const unsigned kMaxConnectionsPerAddress = 64;
// Bodies being received at once share this many body limits of memory.
const std::size_t kBodyBudgetInLimits = 4;

using Clock = std::chrono::steady_clock;

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// ADDR:PORT with ADDR an IPv4 address or an IPv6 address in brackets.
bool ParseListen(const std::string& text, sockaddr_storage& address, bool& v6)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    char* end = nullptr;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
    if (portText.empty() || *end || port > 65535)
        return false;
    std::memset(&address, 0, sizeof address);
    v6 = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<uint16_t>(port));
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &in6.sin6_addr) == 1;
    }
    auto& in4 = reinterpret_cast<sockaddr_in&>(address);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1;
}

std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!address)
        return {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// What the watcher knows of one connection; written by the connection's
// thread, read by the watcher.
struct TrackedConnection {
    enum Phase : int { kHeaders, kBody, kServing, kClosing };
    MHD_socket fd;
    std::atomic<int> phase{kHeaders};
    std::atomic<std::int64_t> since{Now()};  // when the phase began, in milliseconds
    std::atomic<std::uint64_t> bodyBytes{0};

    void Enter(Phase next)
    {
        since = Now();
        bodyBytes = 0;
        phase = next;
    }
};

// One request's body as it arrives, counted against the shared budget.
struct Upload {
    explicit Upload(std::atomic<std::size_t>& buffered) : buffered(buffered) {}
    ~Upload() { buffered -= reserved; }
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    std::atomic<std::size_t>& buffered;
    std::size_t reserved = 0;
    std::string body;
    // Set by the worker that served the request, before it resumes the connection.
    std::optional<QuizService::Reply> reply;
};

MHD_Result Send(MHD_Connection* connection, unsigned status, std::string body)
{
    // The response keeps the text until it is sent: a reply can be tens of megabytes.
    auto kept = std::make_unique<std::string>(std::move(body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        kept->size(), kept->data(), [](void* text) { delete static_cast<std::string*>(text); }, kept.get());
    if (!response)
        return MHD_NO;
    kept.release();
    MHD_add_response_header(response, "Content-Type", "text/xml; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result SendFault(MHD_Connection* connection, unsigned status, const char* text)
{
    return Send(connection, status, QuizService::Fault("SOAP-ENV:Client", text));
}

} // namespace

struct SoapHttpServer::Impl {
    Impl(QuizService& service, const HttpServerOptions& options)
        : service(service), options(options),
          workers(options.workers ? options.workers : RequestWorkers::DefaultCount())
    {
    }

    QuizService& service;
    HttpServerOptions options;
    RequestWorkers workers;
    sockaddr_storage address{};
    bool v6 = false;
    std::atomic<std::size_t> buffered{0};
    std::unique_ptr<MHD_Daemon, void (*)(MHD_Daemon*)> daemon{nullptr, MHD_stop_daemon};

    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool stopping = false;
    std::unordered_set<TrackedConnection*> connections;
    std::thread watcher;

    static TrackedConnection* Tracked(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<TrackedConnection*>(info->socket_context) : nullptr;
    }

    static void Notify(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
    {
        Impl& impl = *static_cast<Impl*>(cls);
        std::lock_guard<std::mutex> lock(impl.watchMutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            try {
                auto tracked = std::make_unique<TrackedConnection>();
                tracked->fd = info ? info->connect_fd : MHD_INVALID_SOCKET;
                impl.connections.insert(tracked.get());
                *socketContext = tracked.release();
            } catch (...) {
                *socketContext = nullptr;  // not watched: only the library's idle time-out applies
            }
        } else if (auto* tracked = static_cast<TrackedConnection*>(*socketContext)) {
            // Called before the library closes the socket: the watcher never
            // shuts down a descriptor that another connection reuses.
            impl.connections.erase(tracked);
            delete tracked;
            *socketContext = nullptr;
        }
    }

    // Closes the connections that are too slow; wakes once a second.
    void Watch()
    {
        const std::int64_t grace = static_cast<std::int64_t>(options.requestTimeoutSeconds) * 1000;
        std::unique_lock<std::mutex> lock(watchMutex);
        while (!watchWake.wait_for(lock, std::chrono::seconds(1), [this] { return stopping; })) {
            const std::int64_t now = Now();
            for (TrackedConnection* tracked : connections) {
                const int phase = tracked->phase;
                const std::int64_t elapsed = now - tracked->since;
                bool late = false;
                if (phase == TrackedConnection::kHeaders)
                    late = elapsed > grace;
                else if (phase == TrackedConnection::kBody)
                    late = elapsed > grace + static_cast<std::int64_t>(tracked->bodyBytes * 1000 /
                                                                        kMinimumBodyBytesPerSecond);
                if (late) {
                    tracked->phase = TrackedConnection::kClosing;
                    // The library sees the end of the stream and closes the connection itself.
                    shutdown(tracked->fd, SHUT_RDWR);
                }
            }
        }
    }

    static void Completed(void*, MHD_Connection* connection, void** context, MHD_RequestTerminationCode)
    {
        delete static_cast<Upload*>(*context);
        *context = nullptr;
        // A kept-alive connection waits for its next request's headers.
        if (TrackedConnection* tracked = Tracked(connection))
            if (tracked->phase != TrackedConnection::kClosing)
                tracked->Enter(TrackedConnection::kHeaders);
    }

    static MHD_Result Answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                             const char* data, size_t* size, void** context)
    {
        try {
            return static_cast<Impl*>(cls)->Serve(connection, method, data, size, context);
        } catch (...) {
            return MHD_NO;  // the connection is dropped; nothing unwinds through the library
        }
    }

    MHD_Result Serve(MHD_Connection* connection, const char* method, const char* data, size_t* size, void** context)
    {
        TrackedConnection* tracked = Tracked(connection);
        if (!*context) {
            if (std::strcmp(method, "POST") != 0)
                return SendFault(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "The service takes POST requests only");
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
            if (length && std::strtoull(length, nullptr, 10) > options.bodyLimit)
                return SendFault(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The request is too large");
            *context = new Upload(buffered);  // freed by Completed
            if (tracked)
                tracked->Enter(TrackedConnection::kBody);
            return MHD_YES;
        }
        Upload& upload = *static_cast<Upload*>(*context);
        if (*size) {
            if (upload.body.size() + *size > options.bodyLimit) {
                // No declared length, or a false one: refused without reading the rest.
                if (SendFault(connection, MHD_HTTP_CONTENT_TOO_LARGE, "The request is too large") == MHD_NO)
                    return MHD_NO;
                *size = 0;
                return MHD_YES;
            }
            if (upload.body.size() + *size > upload.reserved) {
                // Reserved in steps, so that the budget is not touched for every packet.
                const std::size_t step = std::min(options.bodyLimit - upload.reserved, std::max(*size, std::size_t{1} << 20));
                if (buffered.fetch_add(step) + step > options.bodyLimit * kBodyBudgetInLimits) {
                    buffered -= step;
                    if (SendFault(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "The service is busy; try again") == MHD_NO)
                        return MHD_NO;
                    *size = 0;
                    return MHD_YES;
                }
                upload.reserved += step;
            }
            upload.body.append(data, *size);
            if (tracked)
                tracked->bodyBytes += *size;
            *size = 0;
            return MHD_YES;
        }
        if (upload.reply)  // called again once the worker has resumed the connection
            return Send(connection, static_cast<unsigned>(upload.reply->status), std::move(upload.reply->body));
        if (tracked)
            tracked->Enter(TrackedConnection::kServing);
        const char* action = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "SOAPAction");
        const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        // The connection sleeps until its reply is made; the library keeps it,
        // and the upload with it, until it is resumed.
        auto serve = [this, connection, &upload, action = std::string(action ? action : ""),
                      address = AddressText(client ? client->client_addr : nullptr)] {
            try {
                upload.reply = service.HandleBody(action, upload.body, address);
            } catch (...) {
                // The service answers every failure of its own; what escapes it
                // is a lack of memory, too little even for a fault's text.
                upload.reply = QuizService::Reply{500, {}};
            }
            upload.body = std::string();
            MHD_resume_connection(connection);
        };
        MHD_suspend_connection(connection);
        if (!workers.Post(serve))
            serve();  // stopping: served on this thread
        return MHD_YES;
    }
};

SoapHttpServer::SoapHttpServer(QuizService& service, const HttpServerOptions& options)
    : impl_(std::make_unique<Impl>(service, options))
{
    Impl& impl = *impl_;
    if (!ParseListen(options.listen, impl.address, impl.v6))
        throw std::invalid_argument("--listen takes ADDR:PORT (an IPv4 address or [IPv6]), not " + options.listen);
    if (options.certificatePem.empty() != options.keyPem.empty())
        throw std::invalid_argument("--cert and --key go together");
    if (options.bodyLimit == 0 || options.requestTimeoutSeconds == 0)
        throw std::invalid_argument("the body limit and the request timeout must be positive");

    // As many connections as descriptors allow, less some for the database and the rest.
    rlimit files{};
    unsigned connectionLimit = kMaxConnections;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        connectionLimit = static_cast<unsigned>(
            std::clamp<rlim_t>(files.rlim_cur > 128 ? files.rlim_cur - 128 : 16, 16, kMaxConnections));
    // The library's threads only move bytes: one per core is plenty.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME;
    if (impl.v6)
        flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_SOCK_ADDR, 0, &impl.address},
        {MHD_OPTION_THREAD_POOL_SIZE, threads, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, options.requestTimeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, connectionLimit, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress, nullptr},
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::Completed), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::Notify), &impl},
    };
    if (!options.certificatePem.empty()) {
        flags |= MHD_USE_TLS;
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(impl.options.certificatePem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(impl.options.keyPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    impl.watcher = std::thread([&impl] { impl.Watch(); });
    impl.daemon.reset(MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::Answer, &impl, MHD_OPTION_ARRAY,
                                       items.data(), MHD_OPTION_END));
    if (!impl.daemon) {
        {
            std::lock_guard<std::mutex> lock(impl.watchMutex);
            impl.stopping = true;
        }
        impl.watchWake.notify_all();
        impl.watcher.join();
        throw std::runtime_error("cannot listen on " + options.listen +
                                 (options.certificatePem.empty() ? "" : " with TLS"));
    }
}

SoapHttpServer::~SoapHttpServer()
{
    // Every request already handed to a worker is answered and its connection
    // resumed (the library refuses to stop with a connection asleep); later
    // ones are served on the library's threads.
    impl_->workers.Stop();
    impl_->daemon.reset();  // closes every connection first
    {
        std::lock_guard<std::mutex> lock(impl_->watchMutex);
        impl_->stopping = true;
    }
    impl_->watchWake.notify_all();
    impl_->watcher.join();
}

std::string SoapHttpServer::Url() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon.get(), MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(info->listen_fd, reinterpret_cast<sockaddr*>(&bound), &length);
    const unsigned port = impl_->v6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                                    : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    const std::string host = AddressText(reinterpret_cast<const sockaddr*>(&bound));
    return std::string(impl_->options.certificatePem.empty() ? "http" : "https") + "://" + (impl_->v6 ? "[" : "") +
           host + (impl_->v6 ? "]" : "") + ":" + std::to_string(port) + "/";
}

bool SoapHttpServer::Loopback() const
{
    if (impl_->v6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(impl_->address);
        return IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(impl_->address);
    return (ntohl(in4.sin_addr.s_addr) >> 24) == 127;
}

} // namespace tsquiz
