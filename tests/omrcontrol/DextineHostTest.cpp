// The Dextine module through tshost: registered, created through the
// registry, late bound, its events reaching a script; against the
// simulator of each family on a pseudo-terminal mapped with `tshost ports`.
#include "HostProcessFixture.h"

#include "omrcontrol/simulator/ReaderSimulator.h"
#include "platform/registry/Registry.h"
#include "tests/support/ScopedEnvVar.h"

#include <memory>
#include <sstream>

namespace {

class DextineHostTest : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = Register(TS_DEXTINE_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override
    {
        simulator_.reset();
        HostProcessFixture::TearDown();
    }
    void StartReader(SimulatorOptions options)
    {
        options.link = (dir_ / "reader").string();
        simulator_ = std::make_unique<ReaderSimulator>(options);
        ProcessResult r = Host({"ports", "COM3=" + options.link});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "COM3 = " + options.link + "\n");
    }
    std::unique_ptr<ReaderSimulator> simulator_;
};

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
            if (tessaly)
                sheet.replace(0, 1, "\\n");
            expected << "sheet " << sheet << "\n";
        }
        expected << "end\nstatus reply " << (tessaly ? "0000000` ," : "0000000A ,") << "\nclosed False\n";
        EXPECT_EQ(r.out, expected.str());
        simulator_.reset();
    }
}

TEST_F(DextineHostTest, TheScanExampleDecodesEverySheetAndReportsAScanError)
{
    ASSERT_EQ(Host({"regsvr", TS_SCANNER_MODULE}).status, 0);
    const std::string script = std::string(TS_SOURCE_DIR) + "/examples/scripts/scan.vbs";
    StartReader({.sheets = {"`@P@H@D@B@`@P@H@D@B@`@P@H@D@B@`@P@H@D@B@`@P@H`D@BH@@P@@AD@@@@@@@D@@@@@B@@P@HXd`C@@@@@@@@@@"}});
    ProcessResult r = Host({"run", script, "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Reader on COM3 is open (type 1)\nSheet 1: student 4711000123, quiz 042, version B, score 85, "
                     "answers ABCDEABCDEABCDEABCDEABCDE\n1 sheets scanned\n");

    simulator_.reset();
    StartReader({.generated = 3, .errorAfter = 1});
    r = Host({"run", script, "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("The reader reported an error; the batch stops here\n1 sheets scanned\n"), std::string::npos)
        << r.out;
}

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
    Write("up.vbs", "Set reader = CreateObject(\"Dextine.Dextine.1\")\nreader.OMRType = 2\n"
                    "reader.UploadFile \"/tmp/x.txt\"\n");
    ProcessResult r = Host({"run", (dir_ / "up.vbs").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("UploadFile is not currently supported for Tessaly OMRs"), std::string::npos) << r.err;
}

} // namespace
