// tshost with controls: the property page in a terminal (`tshost
// properties`) and controls placed for a script (`tshost run --control`),
// driving the test control registered in a registry of each test's own.
#include "HostProcessFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kProgId = "TsTestControl.TestControl";

class HostControlTest : public HostProcessFixture {
protected:
    void SetUp() override
    {
        ProcessResult r = RegisterInFreshRegistry(TS_TEST_CONTROL_MODULE, "tshost-control");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string BagPath() { return (dir_ / "reader.bag").string(); }
};

constexpr const char* kDefaultPage = "General\n"
                                     "  Count = 1\n"
                                     "  Label = Reader\n"
                                     "  Mode = Slow  (Slow, Normal, Fast)\n";

TEST_F(HostControlTest, PropertiesShowsThePageAndStoresANewBag)
{
    ProcessResult r = Host({"properties", kProgId, BagPath()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDefaultPage);
    EXPECT_EQ(Read(BagPath()), "_Version = 65536\n_ExtentX = 926\n_ExtentY = 926\n_StockProps = 0\nCount = 1\n"
                               "Label = \"Reader\"\nMode = 0\nEnabled = True\nRatio = 0.5\n");
}

TEST_F(HostControlTest, PropertiesAppliesChangedFieldsAndKeepsNamesItDoesNotKnow)
{
    Write("reader.bag", "_Version = 65536\nCount = 2\nPortSpeed = 19200\nRatio = 0.75\n");
    ProcessResult r = Host({"properties", kProgId, BagPath(), "count=9", "MODE=fast", "Label=Front desk"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "General\n  Count = 9\n  Label = Front desk\n  Mode = Fast  (Slow, Normal, Fast)\n");
    EXPECT_EQ(Read(BagPath()), "_Version = 65536\nCount = 9\nPortSpeed = 19200\nRatio = 0.75\n_ExtentX = 926\n"
                               "_ExtentY = 926\n_StockProps = 0\nLabel = \"Front desk\"\nMode = 2\nEnabled = True\n");
}

TEST_F(HostControlTest, PropertiesRefusesWithThePagesMessageAndWritesNothing)
{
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
    for (const Case& c : cases) {
        Write("reader.bag", c.bag);
        ProcessResult r = Host({"properties", kProgId, BagPath(), "Count=3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(Read(BagPath()), c.bag);
    }
}

} // namespace
