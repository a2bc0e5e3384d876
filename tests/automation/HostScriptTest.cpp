// What a script sees: tshost runs VBScript against the registered module and
// the quiz-service double.
#include "tests/automation/AutomationTestFixture.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ReplyOutcomes.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using tstest::HttpPeer;
using tstest::PeerReply;
using tstest::ProcessResult;
using tstest::QuizServiceDouble;

class HostScriptTest : public AutomationTest {
protected:
    // Runs `tshost run FILE ARGUMENTS...`.
    static ProcessResult RunFile(const std::string& file, std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), {TS_TSHOST, "run", file});
        return tstest::RunProcess(arguments);
    }

    // Runs `tshost run` on the script text, from a file in the test's registry folder.
    static ProcessResult Run(const std::string& script)
    {
        const std::string file = (ModuleRegistry().Folder() / "script.vbs").string();
        std::ofstream(file, std::ios::binary) << script;
        return RunFile(file);
    }
};

// The scripts' part of the shared table, all rows in one script: each row at
// an address of its own, answered by the row's reply.
TEST_F(HostScriptTest, ValidateShowsTheOutcomeOfEachReply)
{
    std::map<std::string, PeerReply> replies;  // by request path; outlives the peer's threads
    HttpPeer peer;
    std::string script = "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
                         "Set s = CreateObject(\"TessalyLib.TsService.1\")\n";
    std::vector<std::string> urls;
    const auto& rows = tstest::ReplyOutcomes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string path = "/row/" + std::to_string(i);
        if (rows[i].reply)
            replies.emplace(path, *rows[i].reply);
        urls.push_back(rows[i].reply ? peer.Url(path) : tstest::UnreachableUrl());
        script += "s.TimeoutMs = " + std::to_string(rows[i].timeoutMs) + "\n"
                  "Set r = u.Validate(\"" + urls[i] + "\", \"teacher\", \"secret\")\n"
                  "WScript.Echo \"== " + std::to_string(i) + "\"\n"
                  "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
                  "WScript.Echo u.UserName, u.Password, u.ServerURL\n";
    }
    peer.SetHandler([&replies](const tstest::RecordedRequest& request) { return replies.at(request.target); });

    const ProcessResult run = Run(script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string marker = "== " + std::to_string(i) + "\n";
        const std::size_t start = run.out.find(marker);
        ASSERT_NE(start, std::string::npos) << run.out;
        const std::size_t end = run.out.find("== " + std::to_string(i + 1) + "\n", start);
        std::string block = run.out.substr(start + marker.size(), end == std::string::npos ? end : end - start - marker.size());
        // The last line: the user keeps what it was given.
        const std::string userLine = "teacher secret " + urls[i] + "\n";
        ASSERT_GE(block.size(), userLine.size()) << block;
        EXPECT_EQ(block.substr(block.size() - userLine.size()), userLine);
        block.resize(block.size() - userLine.size());
        const std::string head = std::string(rows[i].code == 0 ? "True " : "False ") + std::to_string(rows[i].code) + " ";
        ASSERT_EQ(block.substr(0, head.size()), head) << block;
        ASSERT_EQ(block.back(), '\n');
        EXPECT_TRUE(rows[i].TextMatches(block.substr(head.size(), block.size() - head.size() - 1), urls[i])) << block;
    }
    ASSERT_GT(peer.RequestCount(), 0u);
    EXPECT_EQ(QuizServiceDouble::Parse(peer.Requests().back()).Outline(),
              "ns1:validateUser{xmlns:ns1=urn:tessalyUser}(request{user_name=teacher password=secret})");
}

TEST_F(HostScriptTest, ANonNumericErrorCodeFailsTheCall)
{
    service.Respond("validateUser", QuizServiceDouble::Envelope("<response error_code=\"x1\"/>"));
    ProcessResult run = Run("On Error Resume Next\n"
                            "Set u = CreateObject(\"TessalyLib.TsUser.1\")\n"
                            "Set r = u.Validate(\"" + service.Url() + "\", \"teacher\", \"secret\")\n"
                            "WScript.Echo Hex(Err.Number), Err.Source\n"
                            "WScript.Echo u.UserName\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "80020005 TessalyLib.TsUser.1\nteacher\n");
    EXPECT_EQ(run.err, "");

    run = Run("Set u = CreateObject(\"TessalyLib.TsUser\")\n"
              "Set r = u.Validate(\"" + service.Url() + "\", \"teacher\", \"secret\")\n"
              "WScript.Echo \"not reached\"\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("error 0x80020005 (TessalyLib.TsUser.1): ", 0), 0u) << run.err;
}

// Each process starts at 30000; every TsService object sets the one value.
// (That the value governs the requests is part of the table above.)
TEST_F(HostScriptTest, TheTimeOutStartsAt30000InEachProcessAndIsShared)
{
    const std::string script = "Set s = CreateObject(\"TessalyLib.TsService\")\n"
                               "Set t = CreateObject(\"TessalyLib.TsService.1\")\n"
                               "WScript.Echo s.TimeoutMs\n"
                               "t.TimeoutMs = 200\n"
                               "WScript.Echo s.TimeoutMs\n";
    for (int process = 0; process < 2; ++process) {
        const ProcessResult run = Run(script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "30000\n200\n");
    }
}

TEST_F(HostScriptTest, TheExampleScriptValidatesAgainstTheUrlGiven)
{
    service.Respond("validateUser", QuizServiceDouble::Response(0, "Welcome"));
    const ProcessResult run =
        RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/validate.vbs", {service.Url(), "teacher", "secret"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Server:    " + service.Url() +
                           "\nUser:      teacher\nValid:     True\nErrorCode: 0\nErrorText: Welcome\n");
    EXPECT_EQ(run.err, "");
}

} // namespace
