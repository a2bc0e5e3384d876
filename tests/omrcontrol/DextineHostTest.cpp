// The Dextine module through tshost: registered, created through the
// registry, late bound, its events reaching a script; against the
// simulator of each family on a pseudo-terminal mapped with `tshost ports`.
#include "HostProcessFixture.h"

#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/registry/Registry.h"
#include "tests/support/ScopedEnvVar.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// SetUp registers the module with the host and stops the test if registration exits nonzero.
// `simulator_` holds the reader for the test's current step.
class DextineHostTest : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_DEXTINE_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override
    {
        // The simulator is released before the fixture's own teardown runs.
        simulator_.reset();
        HostProcessFixture::TearDown();
    }
    void StartReader(SimulatorOptions options)
    {
        // The simulator's link lives inside the test folder, and `tshost ports` maps COM3 to it,
        // echoing the mapping as "COM3 = <link>". Every script here therefore opens ComPort 3.
        // Loops that start a reader per step reset `simulator_` first.
        options.link = (dir_ / "reader").string();
        simulator_ = std::make_unique<ReaderSimulator>(options);
        ProcessResult r = Host({"ports", "COM3=" + options.link});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "COM3 = " + options.link + "\n");
    }
    std::unique_ptr<ReaderSimulator> simulator_;
};

// The script waits by polling `done`, which only the EndOfBatch handler sets. The handlers are
// bound through the "reader_" prefix given to CreateObject. Replace turns line feeds into a
// visible "\n", so each sheet stays on one output line.
constexpr const char* kBatchScript = R"(
Set reader = WScript.CreateObject("Dextine.Dextine.1", "reader_")
WScript.Echo "status", Hex(reader.GetCommStatus())
reader.ComPort = 3
reader.Open = True
WScript.Echo "open", reader.Open, reader.OMRType, "[" & reader.Input & "]"
done = False
reader.SendCommand "READ"
Do While Not done
    WScript.Sleep 10
Loop
reader.SendQSTS
reader.Open = False
WScript.Echo "closed", reader.Open
Sub reader_DataReady()
    WScript.Echo "sheet", Replace(reader.Input, vbLf, "\n")
End Sub
Sub reader_EndOfBatch()
    WScript.Echo "end"
    done = True
End Sub
Sub reader_QSTSReady()
    WScript.Echo "status reply", reader.Input
End Sub
)";

TEST_F(DextineHostTest, AScriptIdentifiesTheReaderAndScansABatchOfEachFamily)
{
    // The same script runs against each reader family, with 200 generated sheets each time. The
    // expected text rebuilds every sheet with GeneratedSheet at the same index.
    for (bool tessaly : {false, true}) {
        SCOPED_TRACE(tessaly ? "Tessaly" : "Pellora");
        StartReader({.tessaly = tessaly, .generated = 200});
        Write("batch.vbs", kBatchScript);
        ProcessResult r = Host({"run", (dir_ / "batch.vbs").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::ostringstream expected;
        expected << "status 8000\nopen True " << (tessaly ? 2 : 1) << " []\n";
        for (int i = 1; i <= 200; ++i) {
            std::string sheet = ReaderSimulator::GeneratedSheet(i, tessaly);
            // In the family with the `tessaly` flag, the sheet reaches the script starting with a
            // line feed, which the script prints as "\n". The expected text therefore replaces the
            // generated sheet's first character with that escape.
            if (tessaly)
                sheet.replace(0, 1, "\\n");
            expected << "sheet " << sheet << "\n";
        }
        expected << "end\nstatus reply " << (tessaly ? "0000000` ," : "0000000A ,") << "\nclosed False\n";
        EXPECT_EQ(r.out, expected.str());
        // Identified, then READ and the status request in each family's framing.
        const std::vector<std::string> received =
            tessaly ? std::vector<std::string>{"V", "6", "9", "8", "Q"}
                    : std::vector<std::string>{"V", "\x1bQREV\r", "\x1bREAD\r", "\x1bQSTS\r"};
        EXPECT_EQ(simulator_->Received(), received);
        simulator_.reset();
    }
}

TEST_F(DextineHostTest, TheScanExampleDecodesEverySheetAndReportsAScanError)
{
    // The scanner module must also be registered, because the example script decodes sheets
    // through it. The first run uses one fixed sheet and must print exactly one decoded line.
    ASSERT_EQ(Host({"regsvr", TS_SCANNER_MODULE}).status, 0);
    const std::string script = std::string(TS_SOURCE_DIR) + "/examples/scripts/scan.vbs";
    StartReader({.sheets = {"`@P@H@D@B@`@P@H@D@B@`@P@H@D@B@`@P@H@D@B@`@P@H`D@BH@@P@@AD@@@@@@@D@@@@@B@@P@HXd`C@@@@@@@@@@"}});
    ProcessResult r = Host({"run", script, "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Reader on COM3 is open (type 1)\nSheet 1: student 4711000123, quiz 042, version B, score 85, "
                     "answers ABCDEABCDEABCDEABCDEABCDE\n1 sheets scanned\n");

    simulator_.reset();
    // With an error after the first sheet, the script must exit with status 1 and report the error
    // just before "1 sheets scanned". The output is searched rather than compared whole.
    StartReader({.generated = 3, .errorAfter = 1});
    r = Host({"run", script, "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("The reader reported an error; the batch stops here\n1 sheets scanned\n"), std::string::npos)
        << r.out;
}

// The simulator tool reads a sheet file as `tshost scan` does: escapes such
// as \x00 give their byte, and a line with a bad escape is not sent at all.
TEST_F(DextineHostTest, TheSimulatorToolSendsTheSheetsOfASheetFileAsTshostScanReadsThem)
{
    ASSERT_EQ(Host({"regsvr", TS_SCANNER_MODULE}).status, 0);
    const std::string link = (dir_ / "reader").string();
    // The standalone simulator tool runs as a child process with "quit" waiting on its input. The
    // loop gives it up to 1000 × 10 ms to create its link before COM3 is mapped to it.
    tstest::ChildProcess simulator({TSREADERSIM_PATH, "--sheets", std::string(TS_SOURCE_DIR) + "/examples/forms/sheets25.txt",
                                    "--link", link},
                                   {.environment = registry_.Environment(), .input = "quit\n"});
    for (int i = 0; i < 1000 && !std::filesystem::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Host({"ports", "COM3=" + link}).status, 0);
    ProcessResult r = Host({"run", std::string(TS_SOURCE_DIR) + "/examples/scripts/scan.vbs", "3"});
    ProcessResult sim = simulator.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    // The zero byte in sheet line 30 of the sixth sheet ends its data there.
    EXPECT_NE(r.out.find("Sheet 6: student 4711000125, quiz 042, version B, score 0, answers CCCCCCCCC "),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n6 sheets scanned\n"), std::string::npos) << r.out;
    EXPECT_NE(sim.err.find("sheets25.txt line 17: Sheet line has the unknown escape \\q at column 5; not sent\n"),
              std::string::npos) << sim.err;
}

// In design mode the stored bag sets ComPort 3, yet `Open = True` leaves Open False. The reader
// must receive nothing at all.
TEST_F(DextineHostTest, DesignModeNeverOpensThePort)
{
    StartReader({});
    Write("reader.bag", "ComPort = 3\nOMRType = 1\n");
    Write("open.vbs", "reader.Open = True\nWScript.Echo reader.Open, reader.ComPort\n");
    ProcessResult r = Host({"run", "--design", "--control", "reader=Dextine.Dextine.1:" + (dir_ / "reader.bag").string(),
                            (dir_ / "open.vbs").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "False 3\n");
    EXPECT_TRUE(simulator_->Received().empty());
}

TEST_F(DextineHostTest, StoredPropertiesKeepTheirOrderAndAMissingTypeIsPellora)
{
    std::string bag = (dir_ / "reader.bag").string();
    // `properties` prints the page's entries under "General", with type 0 shown as Unknown. The
    // bag file then holds the stored set, whose order differs from the listing and must stay
    // exactly as shown.
    ProcessResult r = Host({"properties", "Dextine.Dextine.1", bag});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "General\n  BufferSize = 1536\n  ComPort = 1\n  EobChar = 33\n  EofChar = 13\n  ErrChar = 7\n"
                     "  LeadinChar = 27\n  Protocol = 9600,n,8,1\n  OMR Type = Unknown  (Unknown, Pellora, Tessaly)\n");
    std::ifstream stored(bag);
    std::stringstream text;
    text << stored.rdbuf();
    EXPECT_EQ(text.str(), "_Version = 65536\n_ExtentX = 926\n_ExtentY = 926\n_StockProps = 0\nComPort = 1\n"
                          "Protocol = \"9600,n,8,1\"\nBufferSize = 1536\nEofChar = 13\nEobChar = 33\nErrChar = 7\n"
                          "LeadinChar = 27\nOMRType = 0\n");

    // A stored set without OMRType is a Pellora reader; values the page
    // would refuse are kept as stored, and the page's checks still hold.
    Write("old.bag", "_Version = 65536\nComPort = -2\nBufferSize = 0\n");
    r = Host({"properties", "Dextine.Dextine.1", (dir_ / "old.bag").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("OMR Type = Pellora"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ComPort = -2"), std::string::npos) << r.out;
    // Setting ComPort=10 through `properties` is refused with the page's range message and exit
    // status 1, even though the bag already holds -2.
    r = Host({"properties", "Dextine.Dextine.1", (dir_ / "old.bag").string(), "ComPort=10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error 0x800A017C (tshost): ComPort: Enter an integer between 1 and 9.\n");

    // A value that is no 16-bit number is refused whole.
    Write("bad.bag", "BufferSize = 99999\n");
    r = Host({"properties", "Dextine.Dextine.1", (dir_ / "bad.bag").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("BufferSize"), std::string::npos) << r.err;
}

TEST_F(DextineHostTest, AMissingPortFailsTheOpenAndPortsSaysWhy)
{
    Write("open.vbs", "Set reader = CreateObject(\"Dextine.Dextine.1\")\nreader.ComPort = 4\nreader.Open = True\n"
                      "WScript.Echo reader.Open, Hex(reader.GetCommStatus()), Hex(reader.GetCommStatus())\n"
                      "WScript.Echo reader.SendCommand(\"READ\"), reader.SendASCII(65)\n");
    // COM4 points at a path that does not exist, and `tshost ports` calls it missing both when it
    // is mapped and when it is listed later. Opening it fails without ending the script.
    // GetCommStatus prints 8000 on the first call and 0 on the second, and both send calls return
    // False.
    ProcessResult r = Host({"ports", "COM4=" + (dir_ / "nothing").string()});
    EXPECT_EQ(r.out, "COM4 = " + (dir_ / "nothing").string() + ": missing\n");
    r = Host({"run", (dir_ / "open.vbs").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "False 8000 0\nFalse False\n");
    r = Host({"ports"});
    EXPECT_EQ(r.out, "COM4 = " + (dir_ / "nothing").string() + ": missing\n");
}

TEST_F(DextineHostTest, RegistersTheControlsIdentitiesAndRemovesThemAgain)
{
    // These keys come from the registration done in SetUp. The InprocServer32 key must carry no
    // ThreadingModel value. After `regsvr -u`, the class key and the ProgID key must both be gone.
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\{43E0BEED-0A60-4E46-BF83-C297E47C92DC}";
    EXPECT_TRUE(Registry::KeyExists(key + "\\Control"));
    EXPECT_TRUE(Registry::KeyExists(key + "\\Insertable"));
    EXPECT_EQ(Registry::GetString(key + "\\MiscStatus\\1"), "132497");
    EXPECT_EQ(Registry::GetString(key + "\\InprocServer32", "ThreadingModel"), std::nullopt);
    EXPECT_EQ(Registry::GetString("HKEY_CLASSES_ROOT\\Dextine.DextinePP.1\\CLSID"),
              "{F8F8226E-E2BC-48B6-9942-ACE24F5A4D38}");
    EXPECT_TRUE(Registry::KeyExists("HKEY_CLASSES_ROOT\\TypeLib\\{ECACF57B-1568-4342-8D7F-79F600A6C8FB}"));
    ProcessResult r = Host({"regsvr", "-u", TS_DEXTINE_MODULE});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Registry::KeyExists(key));
    EXPECT_FALSE(Registry::KeyExists("HKEY_CLASSES_ROOT\\Dextine.Dextine.1"));
}

TEST_F(DextineHostTest, UploadToATessalyReaderIsAnAutomationError)
{
    // No port is mapped or opened here. Setting OMRType 2 alone is enough for UploadFile to fail
    // the script with status 1 and this description.
    Write("up.vbs", "Set reader = CreateObject(\"Dextine.Dextine.1\")\nreader.OMRType = 2\n"
                    "reader.UploadFile \"/tmp/x.txt\"\n");
    ProcessResult r = Host({"run", (dir_ / "up.vbs").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("UploadFile is not currently supported for Tessaly OMRs"), std::string::npos) << r.err;
}

// The procedures of the scenario scripts: every event prints its name and
// Input (a notice only its name), with bytes outside printable ASCII and the
// backslash as \xHH.
constexpr const char* kScenarioProcedures = R"(
Dim seen
seen = ""
Function Show(text)
    Dim i, c, out
    out = ""
    For i = 1 To Len(text)
        c = Asc(Mid(text, i, 1))
        If c < 32 Or c > 126 Or c = 92 Then
            out = out & "\x" & Right("0" & Hex(c), 2)
        Else
            out = out & Mid(text, i, 1)
        End If
    Next
    Show = out
End Function
Sub Happened(name)
    WScript.Echo name, Show(reader.Input)
    seen = seen & name & ";"
End Sub
Sub WaitFor(name)
    Dim i
    i = 0
    Do While InStr(seen, name) = 0 And i < 1000
        WScript.Sleep 10
        i = i + 1
    Loop
    If InStr(seen, name) = 0 Then WScript.Echo "no", name
    seen = ""
End Sub
Sub reader_DataReady()
    Happened "DataReady"
End Sub
Sub reader_EndOfBatch()
    WScript.Echo "EndOfBatch"
    seen = seen & "EndOfBatch;"
End Sub
Sub reader_QSTSReady()
    Happened "QSTSReady"
End Sub
Sub reader_ScanError()
    WScript.Echo "ScanError"
    seen = seen & "ScanError;"
End Sub
Sub reader_Timeout()
    WScript.Echo "Timeout"
    seen = seen & "Timeout;"
End Sub
Sub reader_Upload(success)
    WScript.Echo "Upload", success
    seen = seen & "Upload;"
End Sub
)";

// As the scenario scripts print a text.
std::string Shown(const std::string& text)
{
    std::string out;
    // Each byte is read as unsigned char, so bytes from 128 upward compare above 126 instead of as
    // negative values. Bytes below 32, bytes above 126 and the backslash become uppercase \xHH, so
    // a CR prints as "\x0D" and a backslash as "\x5C".
    for (unsigned char c : text) {
        if (c < 32 || c > 126 || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    // The next search starts after the inserted text, so a replacement that itself contains `what`
    // is not replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// One script run against one simulated reader: what the script prints and
// what the reader receives, in order. {DIR} in the script is the test's folder.
struct Scenario {
    const char* name;
    SimulatorOptions reader;
    // Set before `Open = True`, so the port opens with this reader type.
    int omrType;             // set before the port opens
    // Script lines inserted after the type and before the open, such as a BufferSize.
    std::string before;      // more properties set before it opens
    // Script lines run while the port is open; "{DIR}" is replaced by the test folder.
    std::string body;
    std::string expected;
    // Everything the reader received, one entry per command or byte, in arrival order.
    std::vector<std::string> received;
    std::vector<std::string> logInOrder{}; // entries of the reader's log, in this order
};

TEST_F(DextineHostTest, ScriptScenariosOfCommandsRepliesUploadAndTimeout)
{
    // The generated sheet is 86 bytes. With BufferSize 40 in the last scenario it arrives as
    // records of 40, 40 and 6 bytes, and `exact` is one record of exactly 40.
    const std::string sheet = ReaderSimulator::GeneratedSheet(1, false); // 86 bytes
    const std::string exact(40, 'E');
    // The expected output assumes that each burst of noise the simulator sends arrives as a record
    // with exactly these bytes.
    const std::string junk = "\x7F\xFE\x90#junk";
    // The line without a leading escape must never reach the reader, and the CRLF-ended line goes
    // out ending in a single CR, as the received lists show. "{DIR} a.txt b.txt" names a folder
    // followed by file names, while "{DIR}/a.txt" is a single path.
    Write("a.txt", "\x1bUPL1\nnot sent\n\x1bUPL2\r\n");
    Write("b.txt", "\x1bUPL3\n");
    const Scenario scenarios[] = {
        {"Pellora framing, revision and status replies", {}, 1, "",
         "WScript.Echo reader.SendCommand(\"QREV\"), reader.SendCommand(Chr(27) & \"SRST\")\n"
         "reader.SendQSTS\n"
         "WScript.Echo reader.SendCommand(\"QSTS\"), reader.Threshold\n",
         "DataReady MODEL 5200 PR0101.002 DATE 03/02/01\nTrue True\nQSTSReady 0000000A ,\n"
         "DataReady 0000000A ,\nTrue -1\n",
         {"\x1bQREV\r", "\x1bSRST\r", "\x1bQSTS\r", "\x1bQSTS\r"}},
        // Each character of a text the table does not know goes alone, 600 ms
        // apart: the reader has answered the first before the second comes.
        {"Tessaly translation, pacing and revision reply", {.tessaly = true}, 2, "",
         "WScript.Echo reader.SendCommand(\"qrev\"), reader.SendCommand(\"FRM=IN\")\n"
         "WScript.Echo reader.SendCommand(\"AB\")\n",
         "DataReady MODEL 4410 PR0012.034 DATE 09/15/00\nTrue False\nDataReady ?A\\x0D?B\\x0D\nTrue\n",
         {"V", "A", "B"},
         {"<< A\n", ">> ?A\\r\n", "<< B\n", ">> ?B\\r\n"}},
        {"Tessaly threshold read and set", {.tessaly = true}, 2, "",
         "WScript.Echo reader.Threshold\n"
         "reader.Threshold = &H1D\n"
         "WScript.Echo reader.Threshold, \"[\" & reader.Input & \"]\"\n",
         "26\n29 []\n",
         {"T", "T", "+", "+", "+", "T"}},
        {"upload acknowledged line by line, two files", {}, 1, "",
         "reader.UploadFile \"{DIR} a.txt b.txt\"\nWaitFor \"Upload\"\n",
         "Upload 1\n",
         {"\x1bUPL1\r", "\x1bUPL2\r", "\x1bUPL3\r"}},
        {"upload refused by the reader", {.refuseUploadLine = 2}, 1, "",
         "reader.UploadFile \"{DIR} a.txt b.txt\"\nWaitFor \"Upload\"\n",
         "Upload 0\n",
         {"\x1bUPL1\r", "\x1bUPL2\r"}},
        {"upload line never answered", {.ignoreUploadLine = 1}, 1, "",
         "reader.UploadFile \"{DIR}/a.txt\"\nWaitFor \"Upload\"\n",
         "Timeout\nUpload 0\n",
         {"\x1bUPL1\r"}},
        {"time-out of a silent reader", {.silent = true}, 1, "",
         "reader.SetTimeout 1\nWaitFor \"Timeout\"\nWScript.Echo reader.SendCommand(\"SRST\")\n",
         "Timeout\nFalse\n",
         {"\x1bSRST\r"}},
        // Noise, a record cut at BufferSize, and one exactly BufferSize long
        // whose end-of-record byte must not turn the end of the batch into data.
        {"noise and records longer than BufferSize", {.sheets = {sheet, "ABC", exact}, .noiseEvery = 2}, 1,
         "reader.BufferSize = 40\n",
         "reader.SendCommand \"READ\"\nWaitFor \"EndOfBatch\"\n",
         "DataReady " + Shown(junk) + "\nDataReady " + Shown(sheet.substr(0, 40)) + "\nDataReady " +
             Shown(sheet.substr(40, 40)) + "\nDataReady " + Shown(sheet.substr(80)) + "\nDataReady ABC\nDataReady " + Shown(junk) + "\nDataReady " +
             exact + "\nEndOfBatch\n",
         {"\x1bREAD\r"}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        StartReader(scenario.reader);
        // Each scenario builds one script from these parts in order: the shared procedures,
        // creation with the "reader_" prefix, COM3, the reader type, `before`, the open, the body
        // and a final close.
        std::string script = std::string(kScenarioProcedures) +
                             "Set reader = WScript.CreateObject(\"Dextine.Dextine.1\", \"reader_\")\n"
                             "reader.ComPort = 3\nreader.OMRType = " +
                             std::to_string(scenario.omrType) + "\n" + scenario.before + "reader.Open = True\n" +
                             Replaced(scenario.body, "{DIR}", dir_.string()) + "reader.Open = False\n";
        Write("scenario.vbs", script);
        ProcessResult r = Host({"run", (dir_ / "scenario.vbs").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, scenario.expected);
        EXPECT_EQ(simulator_->Received(), scenario.received);
        const std::string log = simulator_->Log();
        // Each log entry is searched for from the position of the previous match, so the entries
        // must appear in the listed order. For example, "<< A" must come before ">> ?A\r".
        size_t at = 0;
        for (const std::string& entry : scenario.logInOrder) {
            at = log.find(entry, at);
            ASSERT_NE(at, std::string::npos) << entry << " missing in order from\n" << log;
        }
        simulator_.reset();
    }
}

// Unplugged in the middle of the third sheet: the half record raises
// nothing, the port stays open but cannot write and reports the error;
// closed and opened again once the reader is back, the next batch arrives.
TEST_F(DextineHostTest, UnpluggedMidRecordThenPluggedBackScansAgain)
{
    // The reader unplugs after two sheets of three. The script polls GetCommStatus for bit &H400
    // for up to 1000 × 10 ms. It then closes and reopens the port, up to 500 times, until Open
    // holds.
    StartReader({.generated = 3, .unplugAfter = 2});
    Write("unplug.vbs", std::string(kScenarioProcedures) + R"(
Set reader = WScript.CreateObject("Dextine.Dextine.1", "reader_")
reader.ComPort = 3
reader.OMRType = 1
reader.Open = True
reader.SendCommand "READ"
Dim status, tries
status = 0
tries = 0
Do While (status And &H400) = 0 And tries < 1000
    WScript.Sleep 10
    status = reader.GetCommStatus()
    tries = tries + 1
Loop
WScript.Sleep 300
WScript.Echo "hung up", reader.Open, reader.SendASCII(65), Hex(reader.GetCommStatus() And &H400), TypeName(status)
tries = 0
Do
    reader.Open = False
    reader.Open = True
    tries = tries + 1
    If Not reader.Open Then WScript.Sleep 20
Loop Until reader.Open Or tries > 500
WScript.Echo "open again", reader.Open
reader.SendCommand "READ"
WaitFor "EndOfBatch"
)");
    // The host runs as a child process so that the test can replug the reader while the script is
    // still running. The test waits up to 1000 × 10 ms for the simulator to report itself
    // unplugged.
    tstest::ChildProcess host({TSHOST_PATH, "run", (dir_ / "unplug.vbs").string()},
                                 {.environment = registry_.Environment(), .input = {}});
    for (int i = 0; i < 1000 && simulator_->Plugged(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    simulator_->Replug();
    ProcessResult r = host.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    // Round 0 expects the two sheets read before the unplug and then the status lines. Round 1
    // expects the full three-sheet batch and its EndOfBatch.
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= (round ? 3 : 2); ++i)
            expected += "DataReady " + Shown(ReaderSimulator::GeneratedSheet(i, false)) + "\n";
        expected += round ? "EndOfBatch\n" : "hung up True False 400 Long\nopen again True\n";
    }
    EXPECT_EQ(r.out, expected);
}

// Out-of-range values in a stored property set are kept as stored and
// bounded where they are used: no port number fails the open, a settings
// text the port cannot take fails it, a BufferSize below 1 reads one byte
// per record and an unknown reader type uses the Pellora framing.
TEST_F(DextineHostTest, AStoredSetWithOutOfRangeValuesGivesClearResults)
{
    // Each bag is loaded through `--control`, so the script uses the already-placed `reader` with
    // the stored values. In the third case, BufferSize -7 gives one-byte records, so the sheet
    // "AB" arrives as "A" and "B", and OMRType 9 still reads a batch.
    struct Case {
        std::string bag;
        std::string expected;
    } cases[] = {
        {"ComPort = 0\nOMRType = 1\n", "False 8000\n"},
        {"ComPort = 3\nOMRType = 1\nProtocol = \"9600,n,8,7\"\n", "False 8000\n"},
        {"ComPort = 3\nBufferSize = -7\nOMRType = 9\n",
         "True 0\nDataReady A\nDataReady B\nEndOfBatch\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bag);
        StartReader({.sheets = {"AB"}});
        Write("reader.bag", c.bag);
        Write("bag.vbs", std::string(kScenarioProcedures) + R"(
reader.Open = True
WScript.Echo reader.Open, Hex(reader.GetCommStatus())
If reader.Open Then
    reader.SendCommand "READ"
    WaitFor "EndOfBatch"
End If
)");
        ProcessResult r = Host({"run", "--control", "reader=Dextine.Dextine.1:" + (dir_ / "reader.bag").string(),
                                (dir_ / "bag.vbs").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        simulator_.reset();
    }
}

// The about box goes to the container's dialog service: tshost prints it.
// A control created without a container has none to show it in and returns.
TEST_F(DextineHostTest, TheAboutBoxReachesTheContainerAndNeverBlocks)
{
    Write("about.vbs", "reader.AboutBox\nSet loose = CreateObject(\"Dextine.Dextine.1\")\nloose.AboutBox\n"
                       "WScript.Echo \"done\"\n");
    // `--control` gives the first object a container, and its about text is printed once. The
    // second object, made with CreateObject, has no container; its AboutBox prints nothing and
    // returns, so "done" follows directly.
    ProcessResult r = Host({"run", "--control", "reader=Dextine.Dextine.1", (dir_ / "about.vbs").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[About Dextine]\nCorvane OMR Control\nVersion 1.0\ndone\n");
}

} // namespace
