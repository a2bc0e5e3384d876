/*
 * Runs HTTP requests against a running server through libcurl easy handles held in unique_ptrs, so
 * cleanup runs on every exit path, throws included. Open makes a handle for the URL that bypasses
 * any proxy and sends the cookie when one is given. Call adds the Origin and JSON headers and
 * gathers the body and raw headers through the shared Append callback. It throws only when the
 * transfer itself fails. ReadEvents appends each chunk of a stream to an EventSink and asks its
 * predicate after every chunk, cutting the transfer once it answers true.
 */
#include "ServeClient.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace stationtest {

namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// libcurl treats a return smaller than size * count as an error and aborts, so all bytes are
// taken.
size_t Append(char* data, size_t size, size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

Easy Open(const std::string& url, const std::string& cookie)
{
    Easy easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy)
        throw std::runtime_error("curl_easy_init");
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    // "*" keeps loopback requests away from any proxy named in the environment.
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    if (!cookie.empty())
        curl_easy_setopt(easy.get(), CURLOPT_COOKIE, cookie.c_str());
    return easy;
}

struct EventSink {
    std::string text;
    // Points at ReadEvents' argument, which lives for the whole transfer.
    const std::function<bool(const std::string&)>* enough;
};

size_t AppendEvents(char* data, size_t size, size_t count, void* cls)
{
    auto* sink = static_cast<EventSink*>(cls);
    sink->text.append(data, size * count);
    return (*sink->enough)(sink->text) ? 0 : size * count; // 0 ends the transfer
}

} // namespace

HttpReply Call(const HttpCall& call)
{
    Easy easy = Open(call.url, call.cookie);
    HttpReply reply;
    Headers headers(nullptr, curl_slist_free_all);
    if (!call.origin.empty())
        headers.reset(curl_slist_append(headers.release(), ("Origin: " + call.origin).c_str()));
    if (call.method == "POST") {
        headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
        // libcurl does not copy POSTFIELDS; call.body stays alive until perform returns.
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, call.body.c_str());
    }
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &reply.headers);
    // An HTTP error status still completes with CURLE_OK and is only reported in status.
    if (CURLcode code = curl_easy_perform(easy.get()); code != CURLE_OK)
        throw std::runtime_error(std::string("request to ") + call.url + " failed: " + curl_easy_strerror(code));
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

std::string ReadEvents(const std::string& url, const std::string& cookie,
                       const std::function<bool(const std::string&)>& enough)
{
    Easy easy = Open(url, cookie);
    EventSink sink{{}, &enough};
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &AppendEvents);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
    // A stop through `enough` ends as a write error, so the result code is ignored.
    curl_easy_perform(easy.get()); // ends when `enough` stops it, or the stream ends
    return sink.text;
}

} // namespace stationtest
