// tsquizd's HTTP side: the quiz service's requests over HTTP or HTTPS with
// libmicrohttpd, event-driven on a few threads that move bytes, with the
// requests themselves served in arrival order by RequestWorkers.
//
// Every request ends in an answer or a dropped connection, never in an
// exception through the library. Bodies are limited in size (a declared
// length over the limit is refused before the body is read; a body without
// one is refused and the connection dropped once it passes the limit), and
// all bodies being received together share a memory budget. A connection
// must deliver its headers within the request timeout and its body at a
// minimum rate after that (the library's own idle time-out restarts with
// every byte, so a watcher of ours closes those that trickle), so slow
// clients cannot keep the others from being served.
#pragma once

#include "quizservice/QuizService.h"

#include <cstddef>
#include <memory>
#include <string>

namespace tsquiz {

struct HttpServerOptions {
    std::string listen = "127.0.0.1:8080";  // ADDR:PORT, ADDR an IPv4 address or [IPv6]
    std::string certificatePem;             // with keyPem: HTTPS, TLS 1.2 or newer
    std::string keyPem;
    std::size_t bodyLimit = 64u << 20;  // enough for 5,000 students' results of 100 answers
    unsigned requestTimeoutSeconds = 30;
    unsigned workers = 0;  // threads serving requests; 0: RequestWorkers::DefaultCount()
};

// The body rate a client must keep once its headers are in, after the
// request timeout's grace: an honest client on any network is far faster.
constexpr std::size_t kMinimumBodyBytesPerSecond = 16u << 10;

class SoapHttpServer {
public:
    // Listens and serves until destroyed; throws std::runtime_error when it
    // cannot listen or the options are wrong.
    SoapHttpServer(QuizService& service, const HttpServerOptions& options);
    ~SoapHttpServer();
    SoapHttpServer(const SoapHttpServer&) = delete;
    SoapHttpServer& operator=(const SoapHttpServer&) = delete;

    // http://ADDR:PORT/ or https://..., with the port actually bound.
    std::string Url() const;
    // Whether it listens on a loopback address only.
    bool Loopback() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The GnuTLS priorities of the HTTPS server: TLS 1.2 and 1.3 only.
extern const char* const kTlsPriorities;

} // namespace tsquiz
