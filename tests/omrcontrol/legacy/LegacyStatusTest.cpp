// The legacy link's status request, which returns at once: the reply is
// taken by when it arrived on the line, not by when the host gets round to
// it, and a record that was already waiting is no reply.
#include "ReaderTestSupport.h"

#include <thread>

namespace {

class LegacyStatusTest : public ReaderFixture {};

TEST_F(LegacyStatusTest, AReplyInTimeIsTheStatusHoweverLateItIsHandled)
{
    Start({});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendQSTS();
    WaitReceived(1);
    // Nothing is handled for longer than the reply window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(PumpUntilEvent("QSTSReady"));
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"QSTSReady", "0000000A ,"}}));
}

TEST_F(LegacyStatusTest, ASheetWaitingBeforeTheRequestStaysASheet)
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

} // namespace
