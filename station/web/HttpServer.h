// The web interface's HTTP server (libmicrohttpd, a thread per connection)
// and the checks every request passes before any handler sees it: the
// access token (in the query on the first visit, then a cookie), the Origin
// of every POST, and headers that allow the page no outside source.
#pragma once

#include "station/web/AccessToken.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace station::web {

struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
};

struct Response {
    unsigned status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::map<std::string, std::string> headers;
    // A stream (server-sent events): called again and again; answers the
    // next piece (may block until there is one), or nothing to end.
    std::function<std::optional<std::string>()> stream;
};

// A whole reply of `status` with `body` of `contentType`.
Response MakeResponse(unsigned status, std::string body, std::string contentType = "text/plain; charset=utf-8");

using Handler = std::function<Response(const Request&)>;

struct ListenOptions {
    std::string address = "127.0.0.1:8090"; // ADDR:PORT, IPv4 or [IPv6]
    std::string certPem, keyPem;             // both or neither: TLS
};

class HttpServer {
public:
    HttpServer(const ListenOptions& options, const AccessToken& token, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:8090" as bound (the port the kernel chose for port 0).
    const std::string& BaseUrl() const { return baseUrl_; }
    // Whether the bound address is a loopback one.
    bool Loopback() const { return loopback_; }

    struct Connection;
    // libmicrohttpd's call for a request; answers whether the connection goes on.
    bool Handle(struct MHD_Connection* connection, const char* url, const char* method, const char* upload,
                size_t* uploadSize, void** context);

private:
    Response Guarded(struct MHD_Connection* connection, Request& request, bool& setCookie) const;

    const AccessToken& token_;
    Handler handler_;
    bool tls_ = false;
    bool loopback_ = false;
    std::string baseUrl_;
    std::unique_ptr<MHD_Daemon, void (*)(MHD_Daemon*)> daemon_;
};

} // namespace station::web
