// Uploads of command files to a Pellora reader: per-line acknowledgement,
// refusal, silence, the file list, and the cases that must still end with
// exactly one Upload event.
#include "ReaderTestSupport.h"

#include "omrcontrol/UploadFiles.h"

namespace {

// The simulator records each line it receives, so the tests below compare its received list with
// the lines they expect to have been uploaded.
class UploadTest : public ReaderFixture {
protected:
    // Returns a copy of the simulator's received entries. In these tests each entry is one
    // uploaded line ending in a carriage return.
    std::vector<std::string> Uploaded() const
    {
        std::vector<std::string> lines;
        for (const std::string& entry : simulator_->Received())
            lines.push_back(entry);
        return lines;
    }
};

// The argument is either one full path or a directory followed by space-separated file names. Each
// name is joined to the directory with a slash, which is not doubled when the directory already
// ends in one, and a trailing backslash is replaced. An empty name, between two spaces or after a
// trailing space, still yields the bare directory: "/forms a.txt " gives "/forms/a.txt" and then
// "/forms/".
TEST(UploadFileListTest, SplitsADirectoryAndItsFiles)
{
    struct Case {
        std::string argument;
        std::vector<std::string> files;
    } cases[] = {
        {"/forms/a.txt", {"/forms/a.txt"}},
        {"/forms a.txt b.txt", {"/forms/a.txt", "/forms/b.txt"}},
        {"/forms/ a.txt", {"/forms/a.txt"}},
        {"C:\\forms\\ a.txt", {"C:\\forms/a.txt"}},
        {"/forms a.txt  b.txt", {"/forms/a.txt", "/forms/", "/forms/b.txt"}},
        {"/forms a.txt ", {"/forms/a.txt", "/forms/"}},
    };
    for (const Case& c : cases) {
        UploadFileList list(c.argument);
        std::vector<std::string> files;
        // Next returns an empty optional once the list is exhausted, which ends the loop.
        while (auto next = list.Next())
            files.push_back(*next);
        EXPECT_EQ(files, c.files) << c.argument;
    }
}

// Only lines starting with ESC are sent, each ending in a single carriage return whether the file
// line ended in CR LF, LF or nothing. The remark line and b.txt contribute nothing, the line of
// over 3000 bytes goes whole, and c.txt's unterminated line is still sent. The whole upload raises
// exactly one event.
TEST_F(UploadTest, SendsLeadInLinesOneByOneAndSkipsTheRest)
{
    Start({});
    ASSERT_TRUE(link_->OpenPort());
    std::string overlong = "\x1b" "FRM=" + std::string(3000, 'X');
    Write("a.txt", "\x1b" "END=13\r\nremark line\n\x1b" "ERR=7\n" + overlong + "\n");
    Write("b.txt", "no command here\n");
    Write("c.txt", "\x1b" "DARK");
    link_->UploadFile(dir_.string() + " a.txt b.txt c.txt");
    ASSERT_TRUE(PumpUntilEvent("Upload(1)"));
    EXPECT_EQ(Uploaded(), (std::vector<std::string>{"\x1b" "END=13\r", "\x1b" "ERR=7\r", overlong + "\r",
                                                    "\x1b" "DARK\r"}));
    EXPECT_EQ(host_.events.size(), 1u);
    EXPECT_EQ(link_->TimeoutSeconds(), 2);
}

TEST_F(UploadTest, ARefusedOrUnansweredLineEndsTheUploadAsFailed)
{
    Write("a.txt", "\x1bL1\n\x1bL2\n\x1bL3\n");
    // The simulator refuses the second line, so the upload stops there and L3 is never sent. The
    // refusal is reported as Upload(0), not as ScanError.
    Start({.refuseUploadLine = 2});
    ASSERT_TRUE(link_->OpenPort());
    link_->UploadFile((dir_ / "a.txt").string());
    ASSERT_TRUE(PumpUntilEvent("Upload(0)"));
    EXPECT_EQ(Uploaded(), (std::vector<std::string>{"\x1bL1\r", "\x1bL2\r"}));
    EXPECT_EQ(host_.Count("ScanError"), 0u);

    Restart();
    Write("a.txt", "\x1bL1\n\x1bL2\n\x1bL3\n");
    // This time the first line gets no answer. The acknowledgement watchdog raises Timeout first
    // and the upload then fails; the 5-second limit bounds that wait.
    Start({.ignoreUploadLine = 1});
    ASSERT_TRUE(link_->OpenPort());
    link_->UploadFile((dir_ / "a.txt").string());
    ASSERT_TRUE(PumpUntilEvent("Upload(0)", 1, 5000));
    std::vector<std::string> names;
    for (auto& e : host_.events)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Timeout", "Upload(0)"}));
}

TEST_F(UploadTest, EveryFailureEndsWithExactlyOneUploadOfZero)
{
    Start({});
    Write("a.txt", "\x1bL1\n\x1bL2\n");
    // No open port.
    link_->UploadFile((dir_ / "a.txt").string());
    // Without an open port the failure is raised inside UploadFile itself, so no pumping is needed
    // before the check.
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"Upload(0)", ""}}));

    // A directory or a missing file: Input names it.
    ASSERT_TRUE(link_->OpenPort());
    for (std::string path : {dir_.string(), (dir_ / "missing.txt").string()}) {
        host_.events.clear();
        link_->UploadFile(path);
        EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"Upload(0)", path}}));
    }

    // A second upload while one runs gets its own failure; the first goes on.
    host_.events.clear();
    link_->UploadFile((dir_ / "a.txt").string());
    // This call comes while the first upload is still running. It fails at once with its own
    // Upload(0), recorded before the first upload's Upload(1).
    link_->UploadFile((dir_ / "a.txt").string());
    ASSERT_TRUE(PumpUntilEvent("Upload(1)"));
    std::vector<std::string> names;
    for (auto& e : host_.events)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Upload(0)", "Upload(1)"}));

    // Closing the port during an upload.
    host_.events.clear();
    Restart();
    Write("a.txt", "\x1bL1\n\x1bL2\n");
    Start({.ignoreUploadLine = 1});
    ASSERT_TRUE(link_->OpenPort());
    link_->UploadFile((dir_ / "a.txt").string());
    link_->ClosePort();
    // The predicate never holds, so this pumps for the full 2.5 seconds, long enough for a late
    // Timeout from the unanswered line to appear.
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"Upload(0)", ""}}));

    // A line that cannot be written (the reader unplugged): the upload ends
    // at once and its acknowledgement watchdog never fires a Timeout later.
    host_.events.clear();
    ASSERT_TRUE(link_->OpenPort());
    simulator_->Unplug();
    // Waits until the link's port has seen the hang-up, so the upload below meets a dead line
    // instead of racing the unplug.
    ASSERT_TRUE(Eventually([&] { return link_->Port()->HungUp(); }));
    link_->UploadFile((dir_ / "a.txt").string());
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"Upload(0)", ""}}));
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(host_.events, (std::vector<ReaderEvent>{{"Upload(0)", ""}}));
}

TEST_F(UploadTest, TessalyReadersRefuseUploads)
{
    Start({.tessaly = true}, kReaderTessaly);
    ASSERT_TRUE(link_->OpenPort());
    // A Tessaly reader refuses by returning false and raises no Upload event, unlike the other
    // failures.
    EXPECT_FALSE(link_->UploadFile("/tmp/a.txt"));
    EXPECT_TRUE(host_.events.empty());
}

} // namespace
