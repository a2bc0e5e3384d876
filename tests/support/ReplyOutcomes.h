// What becomes of one request to the quiz service, a row for each way the
// service can answer or fail to: what the transport does with it, and the
// code and text the pipeline makes of it, which the automation objects and
// tshost scripts show unchanged. The transport, the pipeline, the objects and
// the scripts each run this one table.
#pragma once

#include "tests/support/HttpPeer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tstest {

class QuizServiceDouble;

struct ReplyOutcome {
    const char* what;
    std::optional<PeerReply> reply;  // none: nothing listens at the service's address
    std::int32_t timeoutMs;          // the library's time-out for the request (-1: none)
    bool transportFails;             // the transport fails with the text; otherwise it hands the body on
    bool parseError;                 // the text only starts the message; the rest is the XML parser's
    std::int32_t code;               // ErrorCode
    std::string text;                // ErrorText; "{url}" stands for the service's address

    // Has the service answer validateUser with the row's reply; gives the
    // address to call (one where nothing listens for the row without a reply).
    std::string Arrange(QuizServiceDouble& service) const;

    std::string Text(const std::string& url) const;
    // Whether an ErrorText is the one this row expects.
    bool TextMatches(const std::string& actual, const std::string& url) const;
    // Whether the pipeline keeps a parsed reply.
    bool Parsed() const { return !transportFails && !parseError; }
};

const std::vector<ReplyOutcome>& ReplyOutcomes();

// An address where nothing listens: a loopback port that was just closed.
std::string UnreachableUrl();

} // namespace tstest
