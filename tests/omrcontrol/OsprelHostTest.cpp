// The Osprel module (the older CComm control) through tshost: its identity
// and registration beside Dextine, its reduced member set and stored
// properties, its SendCommand and SendQSTS, and both controls scanning in
// one script, each on its own simulated reader.
#include "HostProcessFixture.h"

#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kProgId = "CORVANE.CCommCtrl.1";

class OsprelHostTest : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_OSPREL_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override
    {
        readers_.clear();
        HostProcessFixture::TearDown();
    }
    // A simulated reader mapped as COM`port`.
    ReaderSimulator& StartReader(int port, SimulatorOptions options)
    {
        options.link = (dir_ / ("reader" + std::to_string(port))).string();
        auto& reader = readers_[port];
        reader.reset();
        reader = std::make_unique<ReaderSimulator>(options);
        ProcessResult r = Host({"ports", "COM" + std::to_string(port) + "=" + options.link});
        EXPECT_EQ(r.status, 0) << r.err;
        return *reader;
    }
    // Runs the script with the event handlers and waits of kEventSubs.
    ProcessResult RunScript(const std::string& text, std::vector<std::string> arguments = {});
    // Waits (for a script running meanwhile) until the reader got `entry` `count` times.
    static bool AwaitReceived(const ReaderSimulator& reader, const std::string& entry, long count = 1)
    {
        for (int i = 0; i < 2000; ++i) {
            auto received = reader.Received();
            if (std::count(received.begin(), received.end(), entry) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::map<int, std::unique_ptr<ReaderSimulator>> readers_;
};

// Prints each event with what Input then holds (line feeds as \n).
constexpr const char* kEventSubs = R"(
Sub reader_DataReady()
    WScript.Echo "DataReady", Replace(reader.Input, vbLf, "\n")
    sheets = sheets + 1
End Sub
Sub reader_EndOfBatch()
    WScript.Echo "EndOfBatch"
    done = True
End Sub
Sub reader_QSTSReady()
    WScript.Echo "QSTSReady", reader.Input
    done = True
End Sub
Sub reader_ScanError()
    WScript.Echo "ScanError"
End Sub
Sub reader_Upload(success)
    WScript.Echo "Upload", success
    done = True
End Sub
Sub WaitDone()
    Do While Not done
        Pump
    Loop
    done = False
End Sub
' Gives up after ten seconds: a lost event fails the script, never hangs it.
Sub Pump()
    WScript.Sleep 5
    pumped = pumped + 1
    If pumped > 2000 Then
        WScript.Echo "gave up waiting"
        WScript.Quit 1
    End If
End Sub
)";

ProcessResult OsprelHostTest::RunScript(const std::string& text, std::vector<std::string> arguments)
{
    // Script-level variables, so that the handlers update these and not locals of their own.
    const std::string globals = "sheets = 0\ndone = False\npumped = 0\n";
    arguments.insert(arguments.begin(), {"run", Write("script.vbs", globals + text + kEventSubs)});
    return Host(arguments);
}

TEST_F(OsprelHostTest, ABatchArrivesAsDataReadyAndTheStatusFollowsARequestThatReturnsAtOnce)
{
    ReaderSimulator& reader = StartReader(3, {.sheets = {"\nPID 4410 12.34", "SHEET 2", "SHEET 3"}});
    ProcessResult r = RunScript(R"(
Set reader = WScript.CreateObject("CORVANE.CCommCtrl.1", "reader_")
reader.ComPort = 3
reader.Open = True
WScript.Echo "open", reader.Open, "[" & reader.Input & "]"
result = reader.SendCommand("READ")
WaitDone
WScript.Echo "read", result
reader.SendQSTS
WScript.Echo "asked"
WaitDone
reader.Open = False
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The sheet that looks like a Tessaly revision reply stays as it came;
    // the status reply is not converted.
    EXPECT_EQ(r.out, "open True []\nDataReady \\nPID 4410 12.34\nDataReady SHEET 2\nDataReady SHEET 3\nEndOfBatch\n"
                     "read True\nasked\nQSTSReady 0000000A ,\n");
    // No identification at open.
    ASSERT_TRUE(AwaitReceived(reader, "\x1bQSTS\r"));
    EXPECT_EQ(reader.Received(), (std::vector<std::string>{"\x1bREAD\r", "\x1bQSTS\r"}));
}

TEST_F(OsprelHostTest, SendCommandWaitsItsWholeWindowAndAnyNotificationMakesItTrue)
{
    struct Case {
        const char* name;
        SimulatorOptions options;
        const char* command;
        const char* output;
    };
    const Case cases[] = {
        {"silence", {.silent = true}, "SRST", "result False\n"},
        {"a lone acknowledgement", {}, "SRST", "result True\n"},
        {"only an end-of-batch notice", {.generated = 0}, "READ", "EndOfBatch\nresult True\n"},
        {"only an error notice", {.refuseUploadLine = 1}, "XYZ", "ScanError\nresult True\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderSimulator& reader = StartReader(3, c.options);
        ProcessResult r = RunScript(R"(
Set reader = WScript.CreateObject("CORVANE.CCommCtrl.1", "reader_")
reader.ComPort = 3
reader.Open = True
result = reader.SendCommand(WScript.Arguments(0))
reader.SendASCII 65
WScript.Echo "result", result
)", {c.command});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
        // The marker byte went out only after the 600 ms window, long after
        // any reply (the simulator notes each byte when it reads it, so its
        // gap can be somewhat short of the window).
        ASSERT_TRUE(AwaitReceived(reader, "A"));
        std::vector<std::string> received = reader.Received();
        ASSERT_EQ(received, (std::vector<std::string>{"\x1b" + std::string(c.command) + "\r", "A"}));
        std::vector<long> times = reader.ReceiveTimes();
        EXPECT_GE(times[1] - times[0], 400);
    }

    // Without an open port there is nothing to send.
    ProcessResult r = RunScript("Set reader = CreateObject(\"CORVANE.CCommCtrl.1\")\n"
                                "WScript.Echo reader.SendCommand(\"READ\")\n");
    EXPECT_EQ(r.out, "False\n");
}

// A status request that gets no reply in its window is over: a later
// record is a sheet. So is one after a purge or a reopen; a reply in time
// is the status.
TEST_F(OsprelHostTest, AnUnansweredStatusRequestLapsesAndNeverTakesALaterSheet)
{
    // Only the second request is answered, by the reader's own thread.
    ReaderSimulator& reader = StartReader(3, {.silent = true, .answeredStatusRequests = {2}});
    std::thread line([&] {
        if (!AwaitReceived(reader, "\x1bQSTS\r"))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        reader.Inject("LATE\r");
        if (!AwaitReceived(reader, "B"))
            return;
        reader.Inject("AFTER FLUSH\r");
        if (!AwaitReceived(reader, "C"))
            return;
        reader.Inject("AFTER REOPEN\r");
    });
    ProcessResult r = RunScript(R"(
Set reader = WScript.CreateObject("CORVANE.CCommCtrl.1", "reader_")
reader.ComPort = 3
reader.Open = True
reader.SendQSTS
Do While sheets < 1
    Pump
Loop
reader.SendQSTS
WaitDone
reader.SendQSTS
reader.Flush
' A purge also drops output the reader has not read yet, which can leave
' the request cut short on the line: a carriage return ends it there.
reader.SendASCII 13
reader.SendASCII 66
Do While sheets < 2
    Pump
Loop
reader.SendQSTS
reader.Open = False
reader.Open = True
reader.SendASCII 13
reader.SendASCII 67
Do While sheets < 3
    Pump
Loop
)");
    line.join();
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "DataReady LATE\nQSTSReady 0000000A ,\nDataReady AFTER FLUSH\nDataReady AFTER REOPEN\n");
}

TEST_F(OsprelHostTest, HasNoReaderTypeOrThresholdAndUploadsWithoutAskingForOne)
{
    StartReader(3, {});
    std::string commands = Write("commands.txt", "\x1b" "FRM=1\n\x1b" "END=13\n");
    ProcessResult r = RunScript(R"(
Set reader = WScript.CreateObject("CORVANE.CCommCtrl.1", "reader_")
On Error Resume Next
x = reader.OMRType
WScript.Echo "OMRType", Hex(Err.Number)
Err.Clear
reader.Threshold = 5
WScript.Echo "Threshold", Hex(Err.Number)
Err.Clear
On Error GoTo 0
reader.ComPort = 3
reader.Open = True
reader.UploadFile WScript.Arguments(0)
WaitDone
)", {commands});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "OMRType 80020006\nThreshold 80020006\nUpload 1\n");
    EXPECT_EQ(readers_[3]->Received(), (std::vector<std::string>{"\x1b" "FRM=1\r", "\x1b" "END=13\r"}));
}

TEST_F(OsprelHostTest, StoresSevenPropertiesWithTwoStopBitsByDefault)
{
    std::string bag = (dir_ / "reader.bag").string();
    ProcessResult r = Host({"properties", kProgId, bag});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "General\n  BufferSize = 1536\n  ComPort = 1\n  EobChar = 33\n  EofChar = 13\n  ErrChar = 7\n"
                     "  LeadinChar = 27\n  Protocol = 9600,n,8,2\n");
    std::ifstream stored(bag);
    std::stringstream text;
    text << stored.rdbuf();
    EXPECT_EQ(text.str(), "_Version = 65536\n_ExtentX = 926\n_ExtentY = 926\n_StockProps = 0\nComPort = 1\n"
                          "Protocol = \"9600,n,8,2\"\nBufferSize = 1536\nEofChar = 13\nEobChar = 33\nErrChar = 7\n"
                          "LeadinChar = 27\n");

    // A set stored by Dextine loads: its reader type is not ours and is
    // dropped; what the set lacks takes the defaults.
    Write("dextine.bag", "_Version = 65536\nComPort = 4\nOMRType = 2\n");
    r = Host({"properties", kProgId, (dir_ / "dextine.bag").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ComPort = 4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Protocol = 9600,n,8,2\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OMR"), std::string::npos) << r.out;
}

TEST_F(OsprelHostTest, RegistersBesideDextineAndEachUnregistersOnlyItself)
{
    ASSERT_EQ(Register(TS_DEXTINE_MODULE).status, 0);
    const std::string osprel = "HKEY_CLASSES_ROOT\\CLSID\\{CDAA1F43-3BA7-11D0-A5DB-0080488865E3}";
    const std::string dextine = "HKEY_CLASSES_ROOT\\CLSID\\{43E0BEED-0A60-4E46-BF83-C297E47C92DC}";
    EXPECT_EQ(Registry::GetString(osprel), "CComm Control");
    EXPECT_TRUE(Registry::KeyExists(osprel + "\\Control"));
    EXPECT_TRUE(Registry::KeyExists(osprel + "\\Insertable"));
    EXPECT_EQ(Registry::GetString(osprel + "\\MiscStatus\\1"), "132497");
    EXPECT_EQ(Registry::GetString(osprel + "\\InprocServer32", "ThreadingModel"), std::nullopt);
    EXPECT_EQ(Registry::GetString(osprel + "\\TypeLib"), "{CDAA1F40-3BA7-11D0-A5DB-0080488865E3}");
    EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\CORVANE.CCommCtrl.1\\CLSID"),
              "{CDAA1F43-3BA7-11D0-A5DB-0080488865E3}");
    EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\CORVANE.CCommPP.1\\CLSID"),
              "{CDAA1F44-3BA7-11D0-A5DB-0080488865E3}");
    EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\CLSID\\{CDAA1F44-3BA7-11D0-A5DB-0080488865E3}"),
              "CComm Property Page");
    EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\TypeLib\\{CDAA1F40-3BA7-11D0-A5DB-0080488865E3}\\1.0"),
              "osprel OLE Control module");
    EXPECT_TRUE(Registry::KeyExists(dextine));

    ASSERT_EQ(Host({"regsvr", "-u", TS_OSPREL_MODULE}).status, 0);
    EXPECT_FALSE(Registry::KeyExists(osprel));
    EXPECT_FALSE(Registry::KeyExists("HKEY_CLASSES_ROOT\\CORVANE.CCommCtrl.1"));
    EXPECT_FALSE(Registry::KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\{CDAA1F40-3BA7-11D0-A5DB-0080488865E3}"));
    EXPECT_TRUE(Registry::KeyExists(dextine + "\\InprocServer32"));
    EXPECT_TRUE(Registry::KeyExists("HKEY_CLASSES_ROOT\\Dextine.DextinePP.1"));
    EXPECT_TRUE(Registry::KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\{ECACF57B-1568-4342-8D7F-79F600A6C8FB}"));
}

// Dextine on COM3 and Osprel on COM4 in one script and one thread, their
// readers sending at the same time (paced, so that the batches overlap):
// each sheet reaches its own control, in order. Then each control waits on
// a silent reader while the other's reader sends, and the other's records
// end neither wait.
TEST_F(OsprelHostTest, DextineAndOsprelScanSideBySideWithoutCrossingOver)
{
    ASSERT_EQ(Register(TS_DEXTINE_MODULE).status, 0);
    const std::string pad(20, 'x');
    SimulatorOptions dextineBatch{.baud = 9600}, osprelBatch{.baud = 9600};
    for (int i = 1; i <= 40; ++i) {
        dextineBatch.sheets.push_back("D" + std::to_string(i) + pad);
        osprelBatch.sheets.push_back("O" + std::to_string(i) + pad);
    }
    StartReader(3, dextineBatch);
    StartReader(4, osprelBatch);
    const std::string open = R"(
Set dex = WScript.CreateObject("Dextine.Dextine.1", "dex_")
Set osp = WScript.CreateObject("CORVANE.CCommCtrl.1", "osp_")
dex.OMRType = 1
dex.ComPort = 3
osp.ComPort = 4
dex.Open = True
osp.Open = True
)";
    ProcessResult r = RunScript(open + R"(
pad = ")" + pad + R"("
dexSheets = 0
ospSheets = 0
ended = 0
wrong = ""
ospRead = osp.SendCommand("READ")
dexRead = dex.SendCommand("READ")
Do While ended < 2
    Pump
Loop
WScript.Echo "read", dexRead, ospRead, "sheets", dexSheets, ospSheets, "[" & wrong & "]"
Sub dex_DataReady()
    dexSheets = dexSheets + 1
    If dex.Input <> "D" & dexSheets & pad Then wrong = wrong & " dex:" & dex.Input
End Sub
Sub osp_DataReady()
    ospSheets = ospSheets + 1
    If osp.Input <> "O" & ospSheets & pad Then wrong = wrong & " osp:" & osp.Input
End Sub
Sub dex_EndOfBatch()
    ended = ended + 1
End Sub
Sub osp_EndOfBatch()
    ended = ended + 1
End Sub
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "read True True sheets 40 40 []\n");
    // Each module ran its own build of the shared code: Osprel never
    // identifies its reader, though its reader type is unknown.
    EXPECT_EQ(readers_[4]->Received(), std::vector<std::string>{"\x1bREAD\r"});

    for (bool osprelWaits : {true, false}) {
        SCOPED_TRACE(osprelWaits ? "Osprel waits" : "Dextine waits");
        readers_.clear();
        StartReader(osprelWaits ? 4 : 3, {.silent = true});
        StartReader(osprelWaits ? 3 : 4, osprelWaits ? dextineBatch : osprelBatch);
        const std::string waiter = osprelWaits ? "osp" : "dex";
        const std::string other = osprelWaits ? "dex" : "osp";
        r = RunScript(open + "Set waiter = " + waiter + "\nSet other = " + other + R"(
WScript.Echo "other", other.SendCommand("READ")
WScript.Echo "waiter", waiter.SendCommand("SRST")
)");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "other True\nwaiter False\n");
    }
}

} // namespace
