#include "platform/com/Module.h"
#include "service/inet/InetEnvelope.h"
#include "service/inet/InetSendJob.h"
#include "service/inet/InetStuff.h"
#include "service/inet/InetWorkers.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/ReplyOutcomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

// This program's own module state: the transport's workers lock it as they
// lock the module they are linked into.
TS_DEFINE_MODULE_STATE()

namespace {

using namespace std::chrono_literals;
using InetStuff::InetException;
using InetStuff::PostSoapRequest;
using tstest::HttpPeer;
using tstest::PeerReply;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Generous = 10000;

// The message PostSoapRequest fails with; a test failure when it succeeds.
std::string FailureOf(const std::string& url, std::uint32_t timeoutMs = Generous,
                      const std::string& action = "urn:tessalyQuiz", const std::string& body = "<ns1:ping/>")
{
    try {
        const std::string reply = PostSoapRequest(url, action, body, timeoutMs);
        ADD_FAILURE() << "succeeded with: " << reply.substr(0, 200);
        return {};
    } catch (const InetException& error) {
        return error.message;
    }
}

std::string Envelope(const std::string& body)
{
    return std::string(InetStuff::SoapEnvelopeHead) + body + std::string(InetStuff::SoapEnvelopeTail);
}

std::size_t CountEntries(const char* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Polls until the condition holds or ten seconds have passed.
template <typename F>
bool Eventually(F condition)
{
    const auto until = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(PostSoapRequest, SendsTheSoapPostAServerExpects)
{
    HttpPeer peer;
    peer.Enqueue(PeerReply::Ok("<SOAP-ENV:Envelope><ok/></SOAP-ENV:Envelope>"));
    // Body passes unchanged: markup, entities, line breaks, 8-bit bytes.
    const std::string body = "<ns1:getQuiz xmlns:ns1=\"urn:tessalyQuiz\"><request user=\"t&amp;a\"/>\r\n"
                             "<course id=\"C\xC3\xA9\"/>\n<quiz id='7'/></ns1:getQuiz>";
    const std::string url = "http://teacher:secret@127.0.0.1:" + std::to_string(peer.Port())
        + "/svc/quiz.php?session=1#top";

    EXPECT_EQ(PostSoapRequest(url, "urn:tessalyQuiz", body, Generous), "<SOAP-ENV:Envelope><ok/></SOAP-ENV:Envelope>");

    ASSERT_EQ(peer.RequestCount(), 1u);
    const auto request = peer.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/svc/quiz.php");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_NE(request.head.find("\r\nSOAPAction: \"urn:tessalyQuiz\"\r\n"), std::string::npos) << request.head;
    EXPECT_EQ(request.Header("User-Agent"), "Tessaly");
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(137 + body.size() + 40));

    // Nothing beyond the two added lines and what HTTP/1.0 needs: no
    // Expect, Accept, credentials or cache headers.
    std::set<std::string> names;
    for (const auto& header : request.headers)
        names.insert(header.name);
    EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent", "Content-Type", "SOAPAction", "Content-Length"}));
    EXPECT_EQ(request.headers.size(), 5u);

    ASSERT_EQ(request.body.size(), 137 + body.size() + 40);
    EXPECT_EQ(request.body.substr(0, 137),
              "<?xml version='1.0' encoding='UTF-8'?>\r\n"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
              "<SOAP-ENV:Body>\r\n");
    EXPECT_EQ(request.body.substr(137, body.size()), body);
    EXPECT_EQ(request.body.substr(137 + body.size()), "</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n");
}

TEST(PostSoapRequest, QuotesTheActionAlsoWhenEmptyAndRefusesLineBreaks)
{
    HttpPeer peer;
    EXPECT_EQ(PostSoapRequest(peer.Url("/svc"), "", "", Generous), "");
    ASSERT_EQ(peer.RequestCount(), 1u);
    const auto request = peer.Requests()[0];
    EXPECT_NE(request.head.find("\r\nSOAPAction: \"\"\r\n"), std::string::npos) << request.head;
    EXPECT_EQ(request.body, Envelope(""));

    for (const char* action : {"urn:a\r\nX-Injected: 1", "urn:a\nX: 1", "urn:a\rX"})
        EXPECT_EQ(FailureOf(peer.Url("/svc"), Generous, action),
                  "The SOAP action contains a line break or a zero byte.");
    EXPECT_EQ(peer.ConnectionCount(), 1u) << "a refused action opens no connection";
}

TEST(PostSoapRequest, FailsForEveryStatusButOk)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");
    struct Case {
        PeerReply reply;
        std::string message;
    };
    PeerReply moved = PeerReply::Status(301);
    moved.headers.push_back({"Location", peer.Url("/elsewhere")});
    Case cases[] = {
        {PeerReply::Status(404, "<html>not here</html>"), "Error object not found accessing " + url},
        {PeerReply::Status(201, "<ok/>"), "Error object created, reason = new URI accessing " + url},
        {PeerReply::Status(204), "Error no info to return accessing " + url},
        {PeerReply::Status(500, "<SOAP-ENV:Fault/>"), "Error internal server error accessing " + url},
        {moved, "Error object permanently moved accessing " + url},
        {PeerReply::Status(416), "Error unknown status 416 accessing " + url},
        {PeerReply::Status(299), "Error unknown status 299 accessing " + url},
    };
    for (auto& c : cases) {
        peer.Enqueue(c.reply);
        EXPECT_EQ(FailureOf(url), c.message);
    }
    EXPECT_EQ(peer.RequestCount(), std::size(cases)) << "redirects are not followed";
}

TEST(PostSoapRequest, FailsWithTheFaultStringOfAnOkReply)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");
    struct Case {
        std::string reply;
        std::string message;
    };
    const Case cases[] = {
        {"<SOAP-ENV:Envelope><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
         "<faultstring>Invalid user name or password</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>",
         "Invalid user name or password"},
        {"<soap-env:fault><faultstring xml:lang='en'>lower case</faultstring></soap-env:fault>", "lower case"},
        {"<SOAP-ENV:Fault><faultcode>x</faultcode></SOAP-ENV:Fault>", ""},
        {"<SOAP-ENV:Fault><faultstring/></SOAP-ENV:Fault>", ""},
    };
    for (const auto& c : cases) {
        peer.Enqueue(PeerReply::Ok(c.reply));
        EXPECT_EQ(FailureOf(url), c.message);
    }

    peer.Enqueue(PeerReply::Ok(""));
    EXPECT_EQ(PostSoapRequest(url, "urn:tessalyQuiz", "<x/>", Generous), "");
    PeerReply unsized = PeerReply::Ok("<reply>without length</reply>");
    unsized.contentLength = false;
    peer.Enqueue(unsized);
    EXPECT_EQ(PostSoapRequest(url, "urn:tessalyQuiz", "<x/>", Generous), "<reply>without length</reply>");
}

TEST(PostSoapRequest, ReadsLongRepliesWholeButAZeroByteEndsItsChunk)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");

    std::string large;
    for (std::size_t i = 0; large.size() < (1 << 20); ++i)
        large += "<answer n=\"" + std::to_string(i) + "\">" + std::string(i % 97, 'a' + i % 26) + "</answer>\n";
    peer.Enqueue(PeerReply::Ok(large));
    EXPECT_EQ(PostSoapRequest(url, "urn:a", "<x/>", Generous), large);

    // Chunks are bytes [0,255), [255,510), ...: a zero byte drops the rest of
    // its own chunk only.
    const std::string withZeros = std::string(10, 'a') + '\0' + std::string(244, 'b')  // chunk 1
        + std::string(254, 'c') + '\0'                                                    // chunk 2, zero last
        + '\0' + std::string(254, 'd')                                                     // chunk 3, zero first
        + "tail";
    peer.Enqueue(PeerReply::Ok(withZeros));
    EXPECT_EQ(PostSoapRequest(url, "urn:a", "<x/>", Generous), std::string(10, 'a') + std::string(254, 'c') + "tail");
}

// The transport's part of the shared table: it fails with the row's text or
// hands the body on unchanged. A time-out lets the whole limit pass first.
TEST(PostSoapRequest, FollowsTheReplyOutcomeTable)
{
    HttpPeer peer;
    for (const tstest::ReplyOutcome& row : tstest::ReplyOutcomes()) {
        SCOPED_TRACE(row.what);
        std::string url = peer.Url("/svc");
        if (row.reply)
            peer.SetHandler([reply = *row.reply](const tstest::RecordedRequest&) { return reply; });
        else
            url = tstest::UnreachableUrl();
        const auto timeoutMs = static_cast<std::uint32_t>(row.timeoutMs);  // -1 is NoTimeLimit
        const auto start = Clock::now();
        if (row.transportFails)
            EXPECT_EQ(FailureOf(url, timeoutMs), row.Text(url));
        else
            EXPECT_EQ(PostSoapRequest(url, "urn:tessalyUser", "<x/>", timeoutMs), row.reply->body);
        if (row.transportFails && row.reply && row.reply->delay > 0ms) {
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(row.timeoutMs) - 10ms);
        }
    }
}

TEST(PostSoapRequest, GivesAClearMessageForBrokenReplies)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");
    const std::string terminated = "The connection with the server has been terminated.";
    const std::string unparsable = "The server response could not be parsed.";
    PeerReply cut = PeerReply::Ok(std::string(5000, 'x'));
    cut.kind = PeerReply::Kind::CloseMidBody;
    cut.cutAfter = 1000;
    struct Case {
        const char* what;
        PeerReply reply;
        std::string message;
    };
    const Case cases[] = {
        {"closed without a byte", PeerReply::Of(PeerReply::Kind::CloseAtOnce), terminated},
        {"closed mid-body", cut, terminated},
        {"closed mid-header", PeerReply::RawBytes("HTTP/1.1 200 OK\r\nContent-Le"), terminated},
        {"not HTTP", PeerReply::RawBytes("hello, this is not HTTP\r\n\r\n"), unparsable},
        {"bad status line", PeerReply::RawBytes("HTTP/1.1 2x0 OK\r\n\r\n<x/>"), unparsable},
        {"oversized header", PeerReply::RawBytes("HTTP/1.1 200 OK\r\nX-Big: " + std::string(300000, 'a') + "\r\n\r\n"),
         unparsable},
        // Interim replies are skipped; the final one never comes.
        {"only an interim reply", PeerReply::RawBytes("HTTP/1.1 100 Continue\r\n\r\n"), terminated},
        {"unasked protocol switch", PeerReply::RawBytes("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n"),
         terminated},
        {"redirect", PeerReply::RawBytes("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"),
         "Error object temporarily moved accessing " + url},
    };
    for (const auto& c : cases) {
        peer.Enqueue(c.reply);
        EXPECT_EQ(FailureOf(url), c.message) << c.what;
    }

    // An interim reply followed by the real one is fine.
    peer.Enqueue(PeerReply::RawBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n<ok/>"));
    EXPECT_EQ(PostSoapRequest(url, "urn:a", "<x/>", Generous), "<ok/>");
}

TEST(PostSoapRequest, BoundsRepliesThatNeverEnd)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");

    // A server that never answers: the time-out, and the worker lets go of
    // the connection.
    peer.Enqueue(PeerReply::Of(PeerReply::Kind::NeverAnswer));
    EXPECT_EQ(FailureOf(url, 300), "Connection timeout accessing " + url);
    EXPECT_TRUE(peer.WaitForIdle(5s));

    // A body that stops coming half-way: given up on once nothing has come
    // for the time-out.
    PeerReply stalled = PeerReply::Of(PeerReply::Kind::StallMidBody);
    stalled.body = std::string(5000, 'x');
    stalled.cutAfter = 1000;
    peer.Enqueue(stalled);
    EXPECT_EQ(FailureOf(url, 300), "The request has timed out.");
    EXPECT_TRUE(peer.WaitForIdle(5s));
}

TEST(PostSoapRequest, ReadsASlowBodyToItsEndWhileItKeepsComing)
{
    HttpPeer peer;
    constexpr std::uint32_t timeoutMs = 1000;
    // Twenty-five pieces, each after a tenth of the time-out: the body takes
    // at least two and a half times the time-out, and no pause comes near it.
    PeerReply slow = PeerReply::Of(PeerReply::Kind::PacedBody);
    for (int i = 0; i < 25; ++i)
        slow.body += "<piece n=\"" + std::to_string(i) + "\">" + std::string(80, 'a' + i) + "</piece>\n";
    slow.pieceBytes = slow.body.size() / 25 + 1;
    slow.pace = 100ms;
    peer.Enqueue(slow);
    EXPECT_EQ(PostSoapRequest(peer.Url("/svc"), "urn:a", "<x/>", timeoutMs), slow.body);
}

TEST(PostSoapRequest, KeepsItsModuleLoadedWhileAWorkerRuns)
{
    // Workers of calls in earlier tests end on their own.
    ASSERT_TRUE(Eventually([] { return ThisModule().CanUnload(); }));
    HttpPeer peer;
    peer.Enqueue(PeerReply::Of(PeerReply::Kind::NeverAnswer));
    std::string message;
    std::thread caller([&] { message = FailureOf(peer.Url("/svc"), InetStuff::NoTimeLimit); });
    ASSERT_TRUE(peer.WaitForRequests(1, 10s));
    EXPECT_FALSE(ThisModule().CanUnload());
    peer.Stop();
    caller.join();
    EXPECT_EQ(message, "The connection with the server has been terminated.");
    // The call joined its worker: the lock went with it.
    EXPECT_TRUE(ThisModule().CanUnload());
}

TEST(PostSoapRequest, StopsAnEndlessReplyByItsSizeWithoutATimeLimit)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");
    peer.Enqueue(PeerReply::Of(PeerReply::Kind::EndlessBody));
    EXPECT_EQ(FailureOf(url, InetStuff::NoTimeLimit), "Reply too long accessing " + url);
    EXPECT_TRUE(peer.WaitForIdle(5s));
}

TEST(PostSoapRequest, ServesConcurrentCallsIndependently)
{
    HttpPeer peer;
    peer.SetHandler([](const tstest::RecordedRequest& request) {
        return PeerReply::Ok("<echo>" + request.body + "</echo>").After(50ms);
    });
    constexpr int Calls = 8;
    std::vector<std::string> replies(Calls);
    std::vector<std::thread> threads;
    for (int i = 0; i < Calls; ++i)
        threads.emplace_back([&, i] {
            replies[i] = PostSoapRequest(peer.Url("/svc"), "urn:a", "<call n=\"" + std::to_string(i) + "\"/>", Generous);
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < Calls; ++i)
        EXPECT_EQ(replies[i], "<echo>" + Envelope("<call n=\"" + std::to_string(i) + "\"/>") + "</echo>");
}

TEST(PostSoapRequest, LeavesNoThreadOrHandleBehindAfterManyTimeouts)
{
    HttpPeer peer;
    const std::string url = peer.Url("/svc");
    PostSoapRequest(url, "urn:a", "<warm-up/>", Generous);
    ASSERT_TRUE(peer.WaitForIdle(5s));
    const std::size_t threads = CountEntries("/proc/self/task");
    const std::size_t handles = CountEntries("/proc/self/fd");

    peer.SetHandler([](const tstest::RecordedRequest&) { return PeerReply::Of(PeerReply::Kind::NeverAnswer); });
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(FailureOf(url, 20), "Connection timeout accessing " + url);
        });
    for (auto& caller : callers)
        caller.join();

    // Every abandoned worker ends, closes its connection and is joined.
    EXPECT_TRUE(peer.WaitForIdle(10s));
    peer.SetHandler({});
    PostSoapRequest(url, "urn:a", "<reaps/>", Generous);
    EXPECT_TRUE(Eventually([] {
        auto& workers = InetStuff::AbandonedWorkers::Instance();
        workers.ReapEnded();
        return workers.Count() == 0;
    }));
    EXPECT_TRUE(peer.WaitForIdle(5s));
    // At most: a peer thread still on its way out may be in the baseline.
    EXPECT_TRUE(Eventually([&] { return CountEntries("/proc/self/task") <= threads; }))
        << CountEntries("/proc/self/task") << " threads, " << threads << " before";
    EXPECT_TRUE(Eventually([&] { return CountEntries("/proc/self/fd") <= handles; }))
        << CountEntries("/proc/self/fd") << " handles, " << handles << " before";
}

} // namespace
