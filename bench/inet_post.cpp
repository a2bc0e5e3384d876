// Per-call cost of PostSoapRequest (a new curl session and a worker thread per
// call) against a plain libcurl easy-handle loop doing the same POST, both
// against the same loopback server.
#include "service/inet/InetEnvelope.h"
#include "service/inet/InetStuff.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/TestCertificates.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// The inner operation element only; BM_PlainCurlPost wraps it in the SOAP envelope itself before
// sending.
const std::string Body = "<ns1:getQuiz xmlns:ns1=\"urn:tessalyQuiz\"><request user_name=\"teacher\" password=\"secret\"/>"
                         "<course id=\"MATH-7B\"/><quiz id=\"42\"/></ns1:getQuiz>";

// Builds a successful getQuizResponse of 20 question elements between the envelope head and tail,
// so each reply carries a body of a realistic size.
std::string ReplyText()
{
    std::string reply = std::string(InetStuff::SoapEnvelopeHead) + "<ns1:getQuizResponse><response error_code=\"0\">";
    for (int i = 0; i < 20; ++i)
        reply += "<question id=\"" + std::to_string(i) + "\" text=\"Question number " + std::to_string(i) + "\"/>";
    return reply + "</response></ns1:getQuizResponse>" + std::string(InetStuff::SoapEnvelopeTail);
}

// The servers start on the first call and live for the whole process: both statics are created
// then, the plain one first, whichever flag is passed. Every request to either server gets the
// same fixed reply.
tstest::HttpPeer& Peer(bool secure)
{
    static const std::string reply = ReplyText();
    auto make = [](const tstest::HttpPeer::TlsFiles& tls) {
        auto peer = std::make_unique<tstest::HttpPeer>(tls);
        peer->SetHandler([](const tstest::RecordedRequest&) { return tstest::PeerReply::Ok(reply); });
        return peer;
    };
    static const auto plain = make({});
    static const auto tls = [&] {
        const auto& certificates = tstest::TestCertificates::Get();
        // Overwrites any inherited value so that TLS connections verify against the test CA;
        // BM_PlainCurlPost reads this variable back as its CA file.
        setenv("SSL_CERT_FILE", certificates.caFile.c_str(), 1);
        return make(certificates.valid);
    }();
    return secure ? *tls : *plain;
}

// libcurl write callback that collects the body into the std::string passed as write data.
// Returning fewer bytes than size * count would make libcurl abort the transfer with a write
// error.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// The same request with nothing around it: one easy handle, one blocking perform.
std::string PlainCurlPost(const std::string& url, const std::string& request, const char* caFile)
{
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"urn:tessalyQuiz\"");
    // An empty value removes a header libcurl would otherwise add, so dropping Expect also avoids
    // waiting for a 100-continue answer.
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Expect:");
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // An empty proxy string makes libcurl ignore proxy environment variables, so the POST always
    // goes straight to the loopback server.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, which matters in a process with other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tessaly");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    if (caFile)
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    // A completed transfer whose status is not 200 is a failure too.
    if (result != CURLE_OK || status != 200)
        throw std::runtime_error(std::string("plain POST failed: ") + curl_easy_strerror(result));
    return reply;
}

void BM_PostSoapRequest(benchmark::State& state)
{
    const bool secure = state.range(0) != 0;
    // Asked for outside the timed loop, so starting a server is never measured.
    const std::string url = Peer(secure).Url("/svc/quiz.php");
    for (auto _ : state)
        benchmark::DoNotOptimize(InetStuff::PostSoapRequest(url, "urn:tessalyQuiz", Body, 30000));
}

void BM_PlainCurlPost(benchmark::State& state)
{
    const bool secure = state.range(0) != 0;
    const std::string url = Peer(secure).Url("/svc/quiz.php");
    const std::string request = InetStuff::WrapInSoapEnvelope(Body);
    // Peer has already run above, so the variable holds the test CA path by now.
    const char* caFile = std::getenv("SSL_CERT_FILE");
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainCurlPost(url, request, secure ? caFile : nullptr));
}

// The work runs on worker and server threads: wall time is what counts.
BENCHMARK(BM_PostSoapRequest)->ArgName("https")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCurlPost)->ArgName("https")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
