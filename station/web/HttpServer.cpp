/*
 * Serves the web interface through libmicrohttpd, with one thread per connection. Each request
 * reaches Handle through Answer. The first call only attaches a Connection, the next ones gather
 * the upload, and the last builds a Request. That Request passes through Guarded (token, then
 * origin) to handler_, and the reply is queued as a buffer or a stream with fixed security
 * headers. The completion callback frees the Connection, so every request starts with an empty
 * body.
 */
#include "station/web/HttpServer.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace station::web {

namespace {

constexpr const char* kCookieName = "tsstation_token";
// Request bodies are capped at 1 MiB.
constexpr size_t kMaxBody = 1 << 20;

// The page may load its own scripts, styles and pictures and talk to its
// own server; nothing else, and no one may frame it.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// ADDR:PORT with ADDR an IPv4 address or an IPv6 address in brackets.
bool ParseListen(const std::string& text, sockaddr_storage& address, bool& v6)
{
    // The last colon splits host from port, so the colons inside an IPv6 address stay in the host:
    // "[::1]:8080" gives host "[::1]" and port 8080.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    char* end = nullptr;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
    // Rejects an empty port, characters after the digits, and values over 65535. Port 0 passes,
    // leaving the kernel to choose; the real port is read back after binding.
    if (portText.empty() || *end || port > 65535)
        return false;
    std::memset(&address, 0, sizeof address);
    // A bare IPv6 address without brackets falls through to the IPv4 parse and is rejected.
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

std::string Header(MHD_Connection* connection, const char* name)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    // A missing header reads as an empty string.
    return value ? value : "";
}

MHD_Result CollectQuery(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    (*static_cast<std::map<std::string, std::string>*>(cls))[key] = value ? value : "";
    return MHD_YES;
}

std::string CookieToken(MHD_Connection* connection)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, kCookieName);
    // A missing cookie gives an empty string, whose length never equals the token's.
    return value ? value : "";
}

Response Forbidden(const std::string& why)
{
    return MakeResponse(MHD_HTTP_FORBIDDEN, why + "\n");
}

// A stream's pieces handed to libmicrohttpd in blocks; the connection's own
// thread may block in the reader until the next piece.
struct StreamState {
    std::function<std::optional<std::string>()> next;
    std::string pending;
    size_t offset = 0;
};

ssize_t ReadStream(void* cls, uint64_t, char* buffer, size_t max)
{
    auto* state = static_cast<StreamState*>(cls);
    // Empty pieces are skipped, so only an absent piece ends the stream.
    while (state->offset >= state->pending.size()) {
        std::optional<std::string> piece = state->next();
        if (!piece)
            return MHD_CONTENT_READER_END_OF_STREAM;
        state->pending = std::move(*piece);
        state->offset = 0;
    }
    // A 10000-byte piece read with max 4096 goes out as 4096, 4096 and 1808 bytes over three
    // calls.
    const size_t n = std::min(max, state->pending.size() - state->offset);
    std::memcpy(buffer, state->pending.data() + state->offset, n);
    state->offset += n;
    return static_cast<ssize_t>(n);
}

// libmicrohttpd calls this when the response is destroyed; it releases the producer together with
// any unsent rest.
void FreeStream(void* cls) { delete static_cast<StreamState*>(cls); }

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** context)
{
    // cls is the HttpServer given to MHD_start_daemon; returning MHD_NO makes libmicrohttpd drop
    // the connection.
    return static_cast<HttpServer*>(cls)->Handle(connection, url, method, upload, uploadSize, context) ? MHD_YES : MHD_NO;
}

} // namespace

Response MakeResponse(unsigned status, std::string body, std::string contentType)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

// What a connection collects before the request is answered.
struct HttpServer::Connection {
    std::string body;
    bool tooLarge = false;
};

HttpServer::HttpServer(const ListenOptions& options, const AccessToken& token, Handler handler)
    : token_(token), handler_(std::move(handler)), daemon_(nullptr, MHD_stop_daemon)
{
    sockaddr_storage address{};
    bool v6 = false;
    if (!ParseListen(options.address, address, v6))
        throw std::invalid_argument("--listen takes ADDR:PORT (an IPv4 address or [IPv6]), not " + options.address);
    // A certificate without a key, or a key without a certificate, is refused before anything is
    // bound.
    if (options.certPem.empty() != options.keyPem.empty())
        throw std::invalid_argument("--cert and --key go together");
    tls_ = !options.certPem.empty();

    // Each connection gets its own thread, so handler_ and stream producers may run on several
    // threads at once and may block without stalling other connections.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
    if (v6)
        flags |= MHD_USE_IPv6;
    // Allows at most 64 connections. The completion callback deletes the per-request Connection
    // that Handle created, however the request ended.
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_CONNECTION_LIMIT, 64, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED,
         reinterpret_cast<intptr_t>(+[](void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
             delete static_cast<Connection*>(*context);
             *context = nullptr;
         }),
         nullptr},
    };
    if (tls_) {
        flags |= MHD_USE_TLS;
        // The certificate and key are passed as in-memory PEM; const_cast only matches the
        // option's pointer type.
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(options.certPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options.keyPem.c_str())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_.reset(MHD_start_daemon(flags, 0, nullptr, nullptr,
                                   &Answer, this,
                                   MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END));
    if (!daemon_)
        throw std::runtime_error("cannot listen on " + options.address + (tls_ ? " with TLS" : ""));

    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_.get(), MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(info->listen_fd, reinterpret_cast<sockaddr*>(&bound), &length);
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (v6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(bound);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        loopback_ = IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
    } else {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(bound);
        inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
        port = ntohs(in4.sin_port);
        // Any 127.x.x.x address counts as IPv4 loopback.
        loopback_ = (ntohl(in4.sin_addr.s_addr) >> 24) == 127;
    }
    baseUrl_ = std::string(tls_ ? "https" : "http") + "://" + (v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" +
               std::to_string(port);
}

HttpServer::~HttpServer() = default;

Response HttpServer::Guarded(MHD_Connection* connection, Request& request, bool& setCookie) const
{
    auto queryToken = request.query.find("token");
    const bool byQuery = queryToken != request.query.end() && token_.Matches(queryToken->second);
    // The token is checked before the method, so a request without a matching query token or
    // cookie gets this message whatever its method.
    if (!byQuery && !token_.Matches(CookieToken(connection)))
        return Forbidden("forbidden: this page needs the address with its token that tsstation serve printed");
    if (request.method != "GET" && request.method != "HEAD") {
        // A state change only from the page itself: its Origin is this server as the browser reached it.
        const std::string origin = Header(connection, MHD_HTTP_HEADER_ORIGIN);
        const std::string host = Header(connection, MHD_HTTP_HEADER_HOST);
        if (request.method != "POST" || origin.empty() || origin != (tls_ ? "https://" : "http://") + host)
            return Forbidden("forbidden: a change must come from the station's own page");
    }
    // The cookie is set only when the token arrived in the query, so later requests can rely on
    // the cookie alone.
    setCookie = byQuery;
    return handler_(request);
}

bool HttpServer::Handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                        size_t* uploadSize, void** context)
{
    HttpServer* self = this;
    // libmicrohttpd first calls with no context once the headers are in. Answering then would skip
    // the body, so this call only attaches the Connection.
    if (!*context) {
        *context = new Connection;
        return true;
    }
    auto* state = static_cast<Connection*>(*context);
    // Each upload chunk is marked consumed by zeroing *uploadSize. Past 1 MiB the chunks are still
    // consumed but dropped, and the flag turns the final call into a 413.
    if (*uploadSize) {
        if (state->body.size() + *uploadSize > kMaxBody)
            state->tooLarge = true;
        else
            state->body.append(upload, *uploadSize);
        *uploadSize = 0;
        return true;
    }

    // The final call carries no upload; the collected body moves into the request.
    Request request{.method = method, .path = url, .query = {}, .body = std::move(state->body)};
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectQuery, &request.query);
    bool setCookie = false;
    Response reply;
    if (state->tooLarge) {
        reply = MakeResponse(MHD_HTTP_CONTENT_TOO_LARGE, "too large\n");
    } else {
        try {
            reply = self->Guarded(connection, request, setCookie);
        } catch (const std::exception& e) {
            // A handler exception becomes a 500 with its message instead of unwinding into
            // libmicrohttpd's thread.
            reply = MakeResponse(MHD_HTTP_INTERNAL_SERVER_ERROR, std::string(e.what()) + "\n");
        }
    }

    MHD_Response* response = nullptr;
    if (reply.stream) {
        // With an unknown size, the body is produced piece by piece from reply.stream in blocks of
        // up to 4096 bytes. StreamState owns the producer until FreeStream runs.
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &ReadStream,
                                                     new StreamState{std::move(reply.stream), {}, 0}, &FreeStream);
    } else {
        // The body is moved to the heap so it lives as long as the response, whose free callback
        // deletes it.
        auto* body = new std::string(std::move(reply.body));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    }
    if (!response)
        return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, "Content-Security-Policy", kContentSecurityPolicy);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    // The first address carries the token: never pass it on.
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    // Handler headers are added after the fixed ones.
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    if (setCookie) {
        std::string cookie = std::string(kCookieName) + "=" + self->token_.Text() +
                             "; Path=/; HttpOnly; SameSite=Strict" + (self->tls_ ? "; Secure" : "");
        MHD_add_response_header(response, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    // The connection keeps its own reference to the queued response, so this one can be released
    // right away.
    MHD_destroy_response(response);
    // false makes libmicrohttpd close the connection.
    return queued == MHD_YES;
}

} // namespace station::web
