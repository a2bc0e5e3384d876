// A small HTTP proxy on 127.0.0.1 for tests of clients that are told to use
// one. It forwards a request in absolute form ("POST http://127.0.0.1:8080/x
// HTTP/1.0") to its server with the path alone, tunnels a CONNECT, and
// records the request line of each. Only loopback servers are reached; any
// other target gets 403. Each connection is served on its own thread; the
// destructor ends every connection and joins every thread.
//
//     ForwardingProxy proxy;
//     ... client posts to peer.Url("/svc") through proxy.Url() ...
//     EXPECT_EQ(proxy.RequestLines().at(0), "POST " + peer.Url("/svc") + " HTTP/1.0");
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tstest {

class ForwardingProxy {
public:
    ForwardingProxy();
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Url() const;
    // The first line of every request received, in order.
    std::vector<std::string> RequestLines() const;

private:
    void AcceptLoop();
    void Serve(int client);

    int listener_ = -1;
    int stopEvent_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::list<std::thread> sessions_;
};

} // namespace tstest
