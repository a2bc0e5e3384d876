/*
 * Lists reply scenarios for validateUser together with the result each should produce. The rows
 * are built once into a function-static vector. Arrange scripts the double with a row's reply, or
 * gives a dead URL when the row has none. Text puts the URL into the expected message, and
 * TextMatches compares it in full, or as a prefix for parse errors.
 */
#include "tests/support/ReplyOutcomes.h"

#include "tests/support/QuizServiceDouble.h"

#include <chrono>
#include <climits>

namespace tstest {

namespace {

using std::chrono::milliseconds;
using Q = QuizServiceDouble;

// A time-out far above every delay in the table (2000 ms at most), so only the rows that set their
// own time-out can expire.
constexpr std::int32_t kGenerous = 10000;

std::vector<ReplyOutcome> MakeRows()
{
    // `ok` scripts a status-200 reply with the given body; `late` scripts a successful reply sent
    // after `delay`, for the time-out rows.
    const auto ok = [](std::string body) { return std::optional<PeerReply>(PeerReply::Ok(std::move(body))); };
    const auto late = [](milliseconds delay) {
        return std::optional<PeerReply>(PeerReply::Ok(Q::Response(0)).After(delay));
    };
    // Read from the table: a missing response element expects -3, a response without error_code
    // -4, and faults and transport failures -1.
    return {
        {"success without text", ok(Q::Response(0)), kGenerous, false, false, 0, "No error text specified"},
        {"success with text", ok(Q::Response(0, "Welcome back")), kGenerous, false, false, 0, "Welcome back"},
        {"application error", ok(Q::Response(17, "Unknown user")), kGenerous, false, false, 17, "Unknown user"},
        {"lowest code", ok(Q::Response(INT32_MIN, "low")), kGenerous, false, false, INT32_MIN, "low"},
        {"no error_code", ok(Q::Response(std::nullopt, "half an answer")), kGenerous, false, false, -4,
         "half an answer"},
        {"neither attribute", ok(Q::Response(std::nullopt)), kGenerous, false, false, -4, "No error text specified"},
        {"no response element", ok(Q::Envelope("<ns1:x xmlns:ns1=\"urn:a\"/>")), kGenerous, false, false, -3,
         "No response found"},
        {"prefixed response", ok(Q::Envelope("<t:response xmlns:t=\"urn:t\" error_code=\"0\"/>")), kGenerous, false,
         false, -3, "No response found"},
        {"response in a default namespace",
         ok(Q::Envelope("<reply xmlns=\"urn:t\"><response error_code=\"0\"/></reply>")), kGenerous, false, false, -3,
         "No response found"},
        {"two responses: the first counts",
         ok(Q::Envelope("<r><response error_code=\"3\" error_text=\"first\"/><response error_code=\"0\"/></r>")),
         kGenerous, false, false, 3, "first"},
        {"nested responses: the outer counts",
         ok(Q::Envelope("<response error_text=\"outer\"><response error_code=\"0\"/></response>")), kGenerous, false,
         false, -4, "outer"},
        {"fault under another prefix",
         ok(Q::FaultUnderOtherPrefix("<faultcode>soap:Server</faultcode>"
                                     "<faultstring>Database &amp; index <i>down</i></faultstring>")),
         kGenerous, false, false, -1, "Fault (soap:Server) Database & index down"},
        {"fault found by the transport",
         ok(Q::Envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                        "<faultstring>Bad request</faultstring></SOAP-ENV:Fault>")),
         kGenerous, true, false, -1, "Bad request"},
        {"unparsable", ok("<response error_code=\"0\""), kGenerous, false, true, -1, "ErrorCode: "},
        {"HTTP error status", PeerReply::Status(500, "oops"), kGenerous, true, false, -1,
         "Error internal server error accessing {url}"},
        {"nothing listens", std::nullopt, kGenerous, true, false, -1, "The attempt to connect to the server failed."},
        {"slower than the time-out", late(milliseconds(2000)), 200, true, false, -1,
         "Connection timeout accessing {url}"},
        {"a time-out of zero", late(milliseconds(500)), 0, true, false, -1, "Connection timeout accessing {url}"},
        {"no time-out (-1) waits", late(milliseconds(300)), -1, false, false, 0, "No error text specified"},
    };
}

} // namespace

std::string ReplyOutcome::Arrange(QuizServiceDouble& service) const
{
    // The "nothing listens" row has no reply, so it gets an address with no peer and nothing is
    // scripted.
    if (!reply)
        return UnreachableUrl();
    service.Respond("validateUser", *reply);
    return service.Url();
}

std::string ReplyOutcome::Text(const std::string& url) const
{
    std::string result = text;
    // Only the first "{url}" is replaced, 5 being its length; "Connection timeout accessing {url}"
    // becomes that text with the URL in place of the marker.
    if (const std::size_t at = result.find("{url}"); at != std::string::npos)
        result.replace(at, 5, url);
    return result;
}

bool ReplyOutcome::TextMatches(const std::string& actual, const std::string& url) const
{
    const std::string expected = Text(url);
    // For parse errors only the start of the message is fixed, so "ErrorCode: " must be a prefix
    // of the actual text; compare is non-zero when actual is shorter.
    return parseError ? actual.compare(0, expected.size(), expected) == 0 : actual == expected;
}

const std::vector<ReplyOutcome>& ReplyOutcomes()
{
    // Built on first use; initialising a function-local static is thread-safe in C++11.
    static const std::vector<ReplyOutcome> rows = MakeRows();
    return rows;
}

std::string UnreachableUrl()
{
    // The URL outlives the peer it came from: `gone` is destroyed when this function returns.
    HttpPeer gone;
    return gone.Url("/service");
}

} // namespace tstest
