// A libcurl client of a running `tsstation serve`: plain requests with or
// without the token cookie and an Origin, and a server-sent event stream
// read until the caller has what it waits for.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace stationtest {

struct HttpReply {
    long status = 0;
    std::string headers; // the raw header block
    std::string body;
};

struct HttpCall {
    std::string method = "GET";
    std::string url;
    std::string body;
    std::string cookie;  // "name=value", or empty
    std::string origin;  // the Origin header, or empty for none
};

HttpReply Call(const HttpCall& call);

// Reads `url`'s event stream (with the cookie) until `enough` says so with
// all the text read so far; answers that text. A stream that ends first
// answers what it had.
std::string ReadEvents(const std::string& url, const std::string& cookie,
                       const std::function<bool(const std::string&)>& enough);

} // namespace stationtest
