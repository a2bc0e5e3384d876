// tshost with controls: the property page in a terminal (`tshost
// properties`) and controls placed for a script (`tshost run --control`),
// driving the test control registered in a registry of each test's own.
#include "HostProcessFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// ProgID of the test control that SetUp registers; both `properties` and `run --control` name it.
constexpr const char* kProgId = "TsTestControl.TestControl";

class HostControlTest : public HostProcessFixture {
protected:
    void SetUp() override
    {
        // Registration goes into the test's own registry; on failure tshost's error text explains
        // why.
        ProcessResult r = Register(TS_TEST_CONTROL_MODULE);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Path of the bag that `properties` reads and writes and that `run --control` loads the
    // control from.
    std::string BagPath() { return (dir_ / "reader.bag").string(); }
};

// Output of `properties` for a fresh control: each page field with its value, and for Mode the
// chosen name followed by all the choices.
constexpr const char* kDefaultPage = "General\n"
                                     "  Count = 1\n"
                                     "  Label = Reader\n"
                                     "  Mode = Slow  (Slow, Normal, Fast)\n";

TEST_F(HostControlTest, PropertiesShowsThePageAndStoresANewBag)
{
    ProcessResult r = Host({"properties", kProgId, BagPath()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDefaultPage);
    // A new bag holds the stock entries first, then every property, including Enabled and Ratio,
    // which the page does not show. Label is quoted and Mode is stored as its index, 0 for Slow.
    EXPECT_EQ(Read(BagPath()), "_Version = 65536\n_ExtentX = 926\n_ExtentY = 926\n_StockProps = 0\nCount = 1\n"
                               "Label = \"Reader\"\nMode = 0\nEnabled = True\nRatio = 0.5\n");
}

TEST_F(HostControlTest, PropertiesAppliesChangedFieldsAndKeepsNamesItDoesNotKnow)
{
    Write("reader.bag", "_Version = 65536\nCount = 2\nPortSpeed = 19200\nRatio = 0.75\n");
    // Field names and choice names match regardless of case ("count", "MODE=fast"), and a value
    // may contain spaces.
    ProcessResult r = Host({"properties", kProgId, BagPath(), "count=9", "MODE=fast", "Label=Front desk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "General\n  Count = 9\n  Label = Front desk\n  Mode = Fast  (Slow, Normal, Fast)\n");
    // Entries already in the bag keep their order and their values, unknown ones such as PortSpeed
    // too. Entries the bag lacked are appended after them. Fast is saved as 2, so choices count
    // from 0.
    EXPECT_EQ(Read(BagPath()), "_Version = 65536\nCount = 9\nPortSpeed = 19200\nRatio = 0.75\n_ExtentX = 926\n"
                               "_ExtentY = 926\n_StockProps = 0\nLabel = \"Front desk\"\nMode = 2\nEnabled = True\n");
}

TEST_F(HostControlTest, PropertiesRefusesWithThePagesMessageAndWritesNothing)
{
    // The same bag serves every case; each refused run must leave it byte for byte as written
    // here.
    const std::string bag = "Count = 2\n";
    Write("reader.bag", bag);
    struct Case {
        std::vector<std::string> values;
        std::string error;
        int status;
    } cases[] = {
        {{"Label=ok", "Count=10"}, "error 0x800A017C (tshost): Count: Enter an integer between 1 and 9.\n", 1},
        {{"Label=123456789012345678901"}, "error 0x800A017C (tshost): Label: Enter no more than 20 characters.\n", 1},
        {{"Mode=Turbo"}, "error 0x800A017C (tshost): Mode: Enter an integer between 0 and 2.\n", 1},
        {{"Speed=3"}, "tshost: the property page has no field \"Speed\"\n", 2},
    };
    // In the first case a valid Label comes before the bad Count, so one bad field refuses the
    // whole run and even Label is not saved. Page checks fail with status 1 and the page's own
    // message. An unknown field name is a usage error with status 2. A choice name that does not
    // exist is reported as the numeric range 0 to 2.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"properties", kProgId, BagPath()};
        args.insert(args.end(), c.values.begin(), c.values.end());
        ProcessResult r = Host(args);
        EXPECT_EQ(r.status, c.status) << c.error;
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Read(BagPath()), bag);
    }
}

TEST_F(HostControlTest, PropertiesRefusesABadBag)
{
    struct Case {
        std::string bag;
        std::string error;
    } cases[] = {
        {"Count = 2\nCount: 3\n", "error 0x80070057 (tshost): " + BagPath() + ":2: expected \"Name = value\"\n"},
        {"Count = lots\n", "error 0x80020005 (tshost): " + BagPath() +
                               ": The property \"Count\" holds \"lots\", which is not a 16-bit integer.\n"},
    };
    // A line without "Name = value" is reported with file and line number ":2" under E_INVALIDARG.
    // A Count that is not a 16-bit integer is reported under 0x80020005.
    for (const Case& c : cases) {
        Write("reader.bag", c.bag);
        ProcessResult r = Host({"properties", kProgId, BagPath(), "Count=3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        // The valid "Count=3" is not applied: a bag that does not load is never rewritten.
        EXPECT_EQ(Read(BagPath()), c.bag);
    }
}

// Scripts with a control placed as on a form (`run --control`), or created
// with a prefix, receive its events in their Subs.
class HostEventsTest : public HostControlTest {
protected:
    // Places the control under the name Reader, built from kProgId and loaded from the bag, so
    // Subs named Reader_<event> receive its events. Extra options go before the script path, which
    // comes last.
    ProcessResult RunWith(const std::string& script, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"run", "--control", std::string("Reader=") + kProgId + ":" + BagPath()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Write("script.vbs", script));
        return Host(args);
    }
    void SetUp() override
    {
        HostControlTest::SetUp();
        // Each events test starts from a bag with Count 4 and Label "Front", which the scripts
        // echo back.
        Write("reader.bag", "Count = 4\nLabel = \"Front\"\n");
    }
};

TEST_F(HostEventsTest, EventsReachSubsWithArgumentsAndByReferenceResultsReachTheControl)
{
    // Progress's arguments reach the Sub. RaiseAdjust passes 21 by reference, the Sub doubles it
    // and the control returns 42. RaisePing has no Sub, so it prints nothing. Reader.Count shows
    // the bag's 4.
    ProcessResult r = RunWith("Sub Reader_Progress(step, text)\n"
                              "    WScript.Echo \"progress\", step, text, Reader.Count\n"
                              "End Sub\n"
                              "Sub Reader_Adjust(value)\n"
                              "    value = value * 2\n"
                              "End Sub\n"
                              "WScript.Echo Reader.Label, Reader.IsUserMode()\n"
                              "Reader.RaiseProgress 3, \"three\"\n"
                              "WScript.Echo \"adjusted\", Reader.RaiseAdjust(21)\n"
                              "Reader.RaisePing\n"); // no handler: nothing happens
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Front True\nprogress 3 three 4\nadjusted 42\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(HostEventsTest, WaitingMethodAndTimerDeliverEventsAndDisconnectStopsThem)
{
    // RunSteps(3, 60000) raises Progress for steps 1, 2 and 3 while it waits. The handler adds
    // each step to Count, 4+1+2+3 = 10, and RunSteps returns 3, giving "3 10". Tick events arrive
    // during WScript.Sleep. After DisconnectObject the second RaisePing prints nothing, so "ping"
    // appears once.
    ProcessResult r = RunWith("Dim ticks\n"
                              "Sub Reader_Progress(step, text)\n"
                              "    Reader.Count = Reader.Count + step\n" // the handler calls back into the control
                              "    WScript.Sleep 1\n"
                              "End Sub\n"
                              "Sub Reader_Tick(n)\n"
                              "    ticks = n\n"
                              "End Sub\n"
                              "Sub Reader_Ping()\n"
                              "    WScript.Echo \"ping\"\n"
                              "End Sub\n"
                              "WScript.Echo Reader.RunSteps(3, 60000), Reader.Count\n"
                              "Reader.StartTimer 1\n"
                              "Do While ticks < 3\n"
                              "    WScript.Sleep 5\n"
                              "Loop\n"
                              "Reader.StopTimer\n"
                              "Reader.RaisePing\n"
                              "WScript.DisconnectObject Reader\n"
                              "Reader.RaisePing\n"
                              "WScript.Echo \"ticks\", ticks >= 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 10\nping\nticks True\n");
}

TEST_F(HostEventsTest, CreateObjectWithAPrefixConnectsItsEvents)
{
    // Both ways of connecting, CreateObject with a prefix and ConnectObject after a plain
    // CreateObject, route events to the Other_ Subs.
    ProcessResult r = RunWith("Set other = WScript.CreateObject(\"TsTestControl.TestControl\", \"Other_\")\n"
                              "Sub Other_Progress(step, text)\n"
                              "    WScript.Echo \"other\", step, text\n"
                              "End Sub\n"
                              "other.RaiseProgress 1, \"a\"\n"
                              "Set plain = CreateObject(\"TsTestControl.TestControl\")\n"
                              "WScript.ConnectObject plain, \"Other_\"\n"
                              "plain.RaiseProgress 2, \"b\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "other 1 a\nother 2 b\n");
}

// A handler's error or Quit never unwinds through the control: the control
// finishes its call, then the script ends with the handler's error line or code.
TEST_F(HostEventsTest, HandlerErrorsAndQuitEndTheScriptAfterTheControlsCall)
{
    struct Case {
        const char* handler;
        int status;
        std::string err;
    } cases[] = {
        {"    Err.Raise 5\n", 1, "error 0x800A0005 (tshost): Invalid procedure call or argument (line 3)\n"},
        {"    WScript.Quit 7\n", 7, ""},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunWith(std::string("Sub Reader_Progress(step, text)\n"
                                              "    WScript.Echo \"step\", step\n") +
                                  c.handler +
                                  "End Sub\n"
                                  "WScript.Echo Reader.RunSteps(3, 60000)\n"
                                  "WScript.Echo \"not reached\"\n");
        EXPECT_EQ(r.status, c.status) << c.handler;
        EXPECT_EQ(r.out, "step 1\n") << "later events are not delivered, nothing after the call runs";
        EXPECT_EQ(r.err, c.err);
    }
}

// A by-reference result that does not fit the object's type is the handler's
// error, reported with its procedure's line; the object keeps its value.
TEST_F(HostEventsTest, ByReferenceResultThatDoesNotFitIsReported)
{
    struct Case {
        const char* assignment;
        std::string err;
    } cases[] = {
        {"value = \"many\"", "error 0x800A000D (tshost): Type mismatch: 'value' (line 1)\n"},
        {"value = 100000", "error 0x800A0006 (tshost): Overflow: 'value' (line 1)\n"},
    };
    for (const Case& c : cases) {
        ProcessResult r = RunWith(std::string("Sub Reader_Adjust(value)\n    ") + c.assignment +
                                  "\nEnd Sub\n"
                                  "WScript.Echo Reader.RaiseAdjust(21)\n"
                                  "WScript.Echo \"not reached\"\n");
        EXPECT_EQ(r.status, 1) << c.assignment;
        EXPECT_EQ(r.out, "") << c.assignment;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(HostEventsTest, AboutBoxPrintsThroughTheTerminalsDialogs)
{
    // AboutBox prints its bracketed title and text on stdout, and the script goes on afterwards.
    ProcessResult r = RunWith("Reader.AboutBox\nWScript.Echo \"after\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[About TestControl]\nTessaly Test Control\nVersion 1.0\nafter\n");
}

TEST_F(HostEventsTest, DesignModeAndABadBag)
{
    // With --design the control is not in user mode, and setting Active to True leaves it False.
    ProcessResult design = RunWith("Reader.Active = True\nWScript.Echo Reader.IsUserMode(), Reader.Active\n",
                                   {"--design"});
    EXPECT_EQ(design.status, 0) << design.err;
    EXPECT_EQ(design.out, "False False\n");

    // A bag that does not load stops the run before any script line runs: no "ran", status 1, and
    // the same message that `properties` gives.
    Write("reader.bag", "Count = four\n");
    ProcessResult bad = RunWith("WScript.Echo \"ran\"\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "error 0x80020005 (tshost): " + BagPath() +
                           ": The property \"Count\" holds \"four\", which is not a 16-bit integer.\n");
}

} // namespace
