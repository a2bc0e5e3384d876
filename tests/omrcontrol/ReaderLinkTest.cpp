// The reader link against the simulator of each family: records, notices,
// commands, replies, the threshold, faults of the line.
#include "ReaderTestSupport.h"

namespace {

class ReaderLinkTest : public ReaderFixture {};

TEST_F(ReaderLinkTest, IdentifiesEachFamilyAtOpenWithoutRaisingASheet)
{
    Start({}, kReaderUnknown);
    ASSERT_TRUE(link_->OpenPort());
    EXPECT_EQ(properties_.omrType, kReaderPellora);
    EXPECT_EQ(Received(), (std::vector<std::string>{"V", "\x1bQREV\r"}));
    EXPECT_TRUE(host_.events.empty());
    EXPECT_EQ(link_->Input(), "");
    link_->ClosePort();

    Restart();
    Start({.tessaly = true}, kReaderUnknown);
    ASSERT_TRUE(link_->OpenPort());
    EXPECT_EQ(properties_.omrType, kReaderTessaly);
    ASSERT_TRUE(WaitReceived(3));
    // Identified by "V", then prepared: "6", a pause of 600 ms, "9".
    EXPECT_EQ(Received(), (std::vector<std::string>{"V", "6", "9"}));
    EXPECT_TRUE(host_.events.empty());
}

TEST_F(ReaderLinkTest, ABatchArrivesWholeAndInOrderThenEndOfBatch)
{
    for (bool tessaly : {false, true}) {
        SCOPED_TRACE(tessaly ? "Tessaly" : "Pellora");
        Restart();
        Start({.tessaly = tessaly, .generated = 200}, tessaly ? kReaderTessaly : kReaderPellora);
        ASSERT_TRUE(link_->OpenPort());
        EXPECT_TRUE(link_->SendCommand("READ"));
        ASSERT_TRUE(PumpUntilEvent("EndOfBatch")) << host_.events.size() << " events";
        ASSERT_EQ(host_.events.size(), 201u);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(host_.events[i], (ReaderEvent{"DataReady", ReaderSimulator::GeneratedSheet(i + 1, tessaly)}));
        EXPECT_EQ(host_.events.back().name, "EndOfBatch");
        // Pellora framing; the Tessaly translation with its preparation, paced.
        if (tessaly) {
            ASSERT_TRUE(WaitReceived(2));
            EXPECT_EQ(Received(), (std::vector<std::string>{"6", "8"}));
        } else {
            EXPECT_EQ(Received(), (std::vector<std::string>{"\x1bREAD\r"}));
        }
    }
}

TEST_F(ReaderLinkTest, AnErrorNoticeRaisesScanErrorAndClearsWhatFollowed)
{
    Start({.generated = 5, .errorAfter = 2});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("READ");
    ASSERT_TRUE(PumpUntilEvent("ScanError"));
    // The sheet sent right after the notice is gone; nothing else comes.
    PumpUntil([] { return false; }, 300);
    std::vector<std::string> names;
    for (auto& e : host_.events)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"DataReady", "DataReady", "ScanError"}));
}

TEST_F(ReaderLinkTest, ARecordLongerThanBufferSizeArrivesInPartsAndTheNextStaysWhole)
{
    properties_.bufferSize = 40; // a generated sheet has 86 bytes
    Start({.generated = 2});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("READ");
    ASSERT_TRUE(PumpUntilEvent("EndOfBatch"));
    std::string first = ReaderSimulator::GeneratedSheet(1, false), second = ReaderSimulator::GeneratedSheet(2, false);
    std::vector<ReaderEvent> expected = {
        {"DataReady", first.substr(0, 40)},  {"DataReady", first.substr(40, 40)},  {"DataReady", first.substr(80)},
        {"DataReady", second.substr(0, 40)}, {"DataReady", second.substr(40, 40)}, {"DataReady", second.substr(80)},
        {"EndOfBatch", second.substr(80)}};
    EXPECT_EQ(host_.events, expected);
}

TEST_F(ReaderLinkTest, BufferSizeBelowOneActsAsOne)
{
    properties_.bufferSize = -5;
    Start({.sheets = {"AB"}});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("READ");
    ASSERT_TRUE(PumpUntilEvent("DataReady", 2));
    // (What follows the cut depends on timing: at one byte per record the
    // sheet's own end looks like an acknowledgement.)
    EXPECT_EQ(host_.events[0], (ReaderEvent{"DataReady", "A"}));
    EXPECT_EQ(host_.events[1], (ReaderEvent{"DataReady", "B"}));
}

TEST_F(ReaderLinkTest, RecordsStartingWithAZeroByteOrAfterNoiseAreKept)
{
    std::string zero("\0ZERO", 5);
    Start({.sheets = {zero, "PLAIN"}, .noiseEvery = 1});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("READ");
    ASSERT_TRUE(PumpUntilEvent("EndOfBatch"));
    const std::string junk = "\x7F\xFE\x90#junk";
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", junk},
                                                      {"DataReady", zero},
                                                      {"DataReady", junk},
                                                      {"DataReady", "PLAIN"},
                                                      {"EndOfBatch", "PLAIN"}}));
}

TEST_F(ReaderLinkTest, PelloraFramingStatusAndRevision)
{
    Start({});
    ASSERT_TRUE(link_->OpenPort());
    EXPECT_TRUE(link_->SendCommand("\x1bSRST"));
    EXPECT_TRUE(link_->SendCommand("QREV"));
    link_->SendQSTS();
    EXPECT_EQ(Received(), (std::vector<std::string>{"\x1bSRST\r", "\x1bQREV\r", "\x1bQSTS\r"}));
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", "MODEL 5200 PR0101.002 DATE 03/02/01"},
                                                      {"QSTSReady", "0000000A ,"}}));
    // The threshold belongs to the other family.
    EXPECT_EQ(link_->GetThreshold(), -1);
}

TEST_F(ReaderLinkTest, TessalyTranslationStatusRevisionAndUnknownText)
{
    Start({.tessaly = true}, kReaderTessaly);
    ASSERT_TRUE(link_->OpenPort());
    EXPECT_TRUE(link_->SendCommand("qrev"));
    link_->SendQSTS();
    EXPECT_FALSE(link_->SendCommand("FRM=IN"));
    EXPECT_TRUE(link_->SendCommand("Z"));
    EXPECT_EQ(Received(), (std::vector<std::string>{"V", "Q", "Z"}));
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", "MODEL 4410 PR0012.034 DATE 09/15/00"},
                                                      {"QSTSReady", "0000000` ,"},
                                                      {"DataReady", "?Z\r"}}));
}

TEST_F(ReaderLinkTest, TessalyThresholdReadAndSetEndsAgainstAnyReader)
{
    Start({.tessaly = true}, kReaderTessaly);
    ASSERT_TRUE(link_->OpenPort());
    EXPECT_EQ(link_->GetThreshold(), 0x1A);
    link_->SetThreshold(0x1D);
    EXPECT_EQ(simulator_->Threshold(), 0x1D);
    EXPECT_EQ(link_->GetThreshold(), 0x1D);
    // A reader that steps by two passes 0x20; one that stops at 0x21 never gets to 0x30.
    simulator_->SetThresholdLimits(0, 0x21, 2);
    link_->SetThreshold(0x20);
    EXPECT_EQ(simulator_->Threshold(), 0x21);
    link_->SetThreshold(0x30);
    EXPECT_EQ(simulator_->Threshold(), 0x21);
}

TEST_F(ReaderLinkTest, ReadWithSecondsLeavesTheWatchdogRunningUntilTimeout)
{
    Start({.tessaly = true, .silent = true}, kReaderTessaly);
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("read 1");
    ASSERT_TRUE(PumpUntilEvent("Timeout", 1, 5000));
    // A negative time-out is none: no watchdog.
    link_->SetTimeout(-3);
    EXPECT_EQ(link_->TimeoutSeconds(), 0);
    link_->SetTimeout(100);
    EXPECT_EQ(link_->TimeoutSeconds(), 60);
}

TEST_F(ReaderLinkTest, UnpluggedMidRecordThenPluggedBackResumes)
{
    Start({.generated = 4, .unplugAfter = 2});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendCommand("READ");
    ASSERT_TRUE(PumpUntilEvent("DataReady", 2));
    ASSERT_TRUE(Eventually([&] { return link_->Port()->HungUp(); }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(host_.events.size(), 2u); // the half record raised nothing
    EXPECT_TRUE(link_->IsOpen());
    EXPECT_FALSE(link_->SendASCII('x'));
    EXPECT_NE(link_->GetCommStatus() & CE_IOE, 0u);

    simulator_->Replug();
    link_->ClosePort();
    ASSERT_TRUE(link_->OpenPort());
    host_.events.clear();
    EXPECT_TRUE(link_->SendCommand("QREV"));
    EXPECT_EQ(host_.events.size(), 1u);
}

TEST_F(ReaderLinkTest, OpeningFailsForAMissingPortBadSettingsOrNoPortNumber)
{
    Start({});
    struct Case {
        int16_t port;
        std::string protocol;
    } cases[] = {{kPort, "9601,n,8,1"}, {kPort, "9600,x,8,1"}, {kPort, "9600,n,9,1"}, {kPort, "9600,n,8,3"},
                 {kPort, "9600,n,8,1,0"}, {0, "9600,n,8,1"}, {-4, "9600,n,8,1"}, {42, "9600,n,8,1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + c.protocol);
        properties_.comPort = c.port;
        properties_.protocol = c.protocol;
        EXPECT_FALSE(link_->OpenPort());
        EXPECT_FALSE(link_->IsOpen());
        EXPECT_EQ(link_->GetCommStatus(), CE_MODE);
    }
    properties_.comPort = kPort;
    properties_.protocol = "19200,E,7,2";
    EXPECT_TRUE(link_->OpenPort());
    EXPECT_EQ(link_->GetCommStatus(), 0u);
}

TEST_F(ReaderLinkTest, ASecondOpenerIsRefused)
{
    Start({});
    ASSERT_TRUE(link_->OpenPort());
    CCommPort other({}, [] {});
    EXPECT_FALSE(other.OpenDevice(simulator_->DevicePath(), "9600", 100));
    EXPECT_EQ(other.TakeStatus(), CE_MODE);
}

// A handler that closes the port inside a wait ends the wait: with the reply
// that the handler's record was (the command succeeds), or without one.
TEST_F(ReaderLinkTest, ClosingThePortFromAnEventInsideAWaitEndsTheWaitSafely)
{
    Start({});
    ASSERT_TRUE(link_->OpenPort());
    host_.onEvent = [&](const std::string&) { link_->ClosePort(); };
    // The revision reply is one record with no acknowledgement before it:
    // it is the reply, and its DataReady closes the port.
    EXPECT_TRUE(link_->SendCommand("QREV"));
    EXPECT_FALSE(link_->IsOpen());
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", "MODEL 5200 PR0101.002 DATE 03/02/01"}}));

    // An end-of-batch notice is no reply; closing the port is all that can
    // end this wait, which has no time-out of its own.
    Restart();
    Start({.silent = true});
    ASSERT_TRUE(link_->OpenPort());
    host_.onEvent = [&](const std::string&) { link_->ClosePort(); };
    simulator_->Inject("!\r");
    EXPECT_EQ(link_->WaitForReply(INFINITE), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(link_->IsOpen());
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"EndOfBatch", ""}}));
}

// A sheet ends the outer wait; its handler sends a command that gets no
// answer. The inner wait times out without taking the outer one's reply.
TEST_F(ReaderLinkTest, ANestedWaitDoesNotResetTheOuterOne)
{
    Start({.silent = true});
    ASSERT_TRUE(link_->OpenPort());
    link_->SetTimeout(60);
    bool inner = true;
    host_.onEvent = [&](const std::string& name) {
        if (name == "DataReady") {
            link_->SetTimeout(1);
            inner = link_->SendCommand("SRST");
        }
    };
    // The sheet's notification waits in the queue until the outer wait handles it.
    simulator_->Inject("SHEET\r");
    EXPECT_TRUE(link_->SendCommand("EJCT"));
    EXPECT_FALSE(inner);
    EXPECT_EQ(Received(), (std::vector<std::string>{"\x1b" "EJCT\r", "\x1b" "SRST\r"}));
}

TEST_F(ReaderLinkTest, AStatusRequestWithoutReplyDoesNotSwallowTheNextSheet)
{
    Start({.silent = true});
    ASSERT_TRUE(link_->OpenPort());
    link_->SendQSTS();
    simulator_->Inject("SHEET\r");
    ASSERT_TRUE(PumpUntilEvent("DataReady"));
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"DataReady", "SHEET"}}));
}

TEST_F(ReaderLinkTest, ALeftOverNotificationDoesNotStopARunningWatchdog)
{
    Start({.tessaly = true}, kReaderTessaly);
    ASSERT_TRUE(link_->OpenPort());
    // The threshold reply is collected directly; its notification comes later.
    EXPECT_EQ(link_->GetThreshold(), 0x1A);
    link_->SetTimeout(1);
    ASSERT_TRUE(PumpUntilEvent("Timeout", 1, 5000));
}

} // namespace
