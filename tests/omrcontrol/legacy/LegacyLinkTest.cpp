// The reader link as the legacy control builds it. Its status request
// returns at once: the reply is taken by when it arrived on the line, not
// by when the host gets round to it, and a record that was already waiting
// is no reply. Acknowledgements have no waiter and leave no trace.
#include "ReaderTestSupport.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class LegacyLinkTest : public ReaderFixture {};

// The reply is handled only after the request's reply window has closed;
// what counts is that it arrived on the line within the window. On a
// machine so busy that the reply was not even buffered by the end of the
// window the premise does not hold, and the case runs again.
TEST_F(LegacyLinkTest, AReplyInTimeIsTheStatusHoweverLateItIsHandled)
{
    constexpr auto kReplyWindow = std::chrono::milliseconds(1000); // the legacy status request's
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Restart();
        Start({});
        ASSERT_TRUE(link_->OpenPort());
        auto requested = Clock::now();
        link_->SendQSTS();
        auto returned = Clock::now();
        // The window runs from within SendQSTS: it opened after `requested`
        // and closes by `returned` + the window.
        while (!link_->Port()->HasRecord() && Clock::now() < requested + kReplyWindow)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bool inTime = link_->Port()->HasRecord() && Clock::now() < requested + kReplyWindow;
        if (!inTime && attempt < 5)
            continue;
        ASSERT_TRUE(inTime) << "the reply never arrived within its window";
        std::this_thread::sleep_until(returned + kReplyWindow + std::chrono::milliseconds(1));
        ASSERT_TRUE(PumpUntil([&] { return !host_.events.empty(); }));
        EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"QSTSReady", "0000000A ,"}}));
        return;
    }
}

TEST_F(LegacyLinkTest, ASheetWaitingBeforeTheRequestStaysASheet)
{
    Start({.silent = true});
    ASSERT_TRUE(link_->OpenPort());
    simulator_->Inject("SHEET\r");
    // The sheet is in the port's buffer, not yet handled, before the request goes out.
    for (int i = 0; i < 2000 && !link_->Port()->HasRecord(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(link_->Port()->HasRecord());
    link_->SendQSTS();
    ASSERT_TRUE(PumpUntilEvent("DataReady"));
    simulator_->Inject("0000000A ,\r");
    ASSERT_TRUE(PumpUntilEvent("QSTSReady"));
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", "SHEET"}, {"QSTSReady", "0000000A ,"}}));
}

// However the bytes come in (one read or several), an acknowledgement is
// dropped and what follows it is classified on its own.
TEST_F(LegacyLinkTest, AnAcknowledgementIsDroppedAndANoticeAfterItStaysANotice)
{
    struct Case {
        const char* bytes;
        std::vector<ReaderEvent> events;
    };
    const Case cases[] = {
        {"\r", {}},
        {"\r!\r", {{"EndOfBatch", ""}}},
        {"\r\a\r", {{"ScanError", ""}}},
        {"\r\nPID 4410\r", {{"DataReady", "\nPID 4410"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        Restart();
        Start({.silent = true});
        ASSERT_TRUE(link_->OpenPort());
        simulator_->Inject(c.bytes);
        // A notice purges what follows it: the next record comes after it.
        ASSERT_TRUE(PumpUntil([&] { return host_.events.size() >= c.events.size(); }));
        simulator_->Inject("END\r");
        ASSERT_TRUE(PumpUntil([&] { return !host_.events.empty() && host_.events.back().input == "END"; }));
        std::vector<ReaderEvent> expected = c.events;
        expected.push_back({"DataReady", "END"});
        EXPECT_EQ(host_.events, expected);
    }
}

} // namespace
