// tsquizd running as a child process on a database file, listening on a
// free loopback port, and a plain HTTP/1.0 POST to reach it.
//
//     TsquizdProcess service(dbPath);
//     tsquiz::SqliteStore(dbPath) ... set-up through the shared store ...
//     const HttpAnswer answer = PostSoap(service.Url(), "\"urn:tessalyUser\"", body);
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tstest {

class TsquizdProcess {
public:
    // Starts `tsquizd serve --db dbPath --listen 127.0.0.1:0` with the
    // further arguments (`--cert FILE --key FILE`) and waits for its first
    // line; fails the test (and Url() is empty) when it does not start.
    // With `errorLog`, its standard error goes to that file.
    explicit TsquizdProcess(std::string dbPath, std::vector<std::string> arguments = {}, std::string errorLog = {});
    ~TsquizdProcess();  // Stop(), when still running
    TsquizdProcess(const TsquizdProcess&) = delete;
    TsquizdProcess& operator=(const TsquizdProcess&) = delete;

    const std::string& Url() const { return url_; }
    // Ends the process at once (SIGKILL) and reaps it.
    void Kill();
    // Asks the process to stop (SIGTERM) and returns its wait status.
    int Stop();
    // Whether the process is still running.
    bool Running();

private:
    pid_t pid_ = -1;
    std::string url_;
};

// The tsquizd program of this build.
std::string TsquizdPath();

struct HttpAnswer {
    int status = 0;  // 0 when the connection failed
    std::string body;
};

// Posts `body` to the http:// URL with that SOAPAction (none when empty);
// `declaredLength` replaces Content-Length when not negative; the
// connection comes from `localAddress` when given.
HttpAnswer PostSoap(const std::string& url, const std::string& soapAction, const std::string& body,
                    long long declaredLength = -1, const std::string& localAddress = {});

// One plain TCP connection to the http:// URL's host and port, from a
// chosen local address (any when empty), for requests written by hand.
class RawHttpConnection {
public:
    explicit RawHttpConnection(const std::string& url, const std::string& localAddress = {});
    ~RawHttpConnection();
    RawHttpConnection(const RawHttpConnection&) = delete;
    RawHttpConnection& operator=(const RawHttpConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // Whether all of `bytes` went out (false once the peer has closed).
    bool Send(const std::string& bytes);
    // Everything until the peer closes the connection.
    std::string ReceiveAll();
    // One HTTP/1.1 response: status line, headers and a Content-Length body;
    // empty when the connection ended first.
    std::string ReceiveResponse();
    // Whether the peer has closed the connection (does not wait).
    bool ClosedByPeer();

private:
    int fd_ = -1;
    std::string pending_;
};

} // namespace tstest
