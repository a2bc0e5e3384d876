// What a script sees: tshost runs VBScript against the registered module and
// the quiz-service double.
#include "tests/automation/AutomationTestFixture.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/QuizOperations.h"
#include "tests/support/ReplyOutcomes.h"
#include "tests/support/ResultOperations.h"
#include "tests/support/StatefulQuizService.h"

#include <chrono>
#include <cstdio>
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

// Scripts run from a file rather than from standard input. This lets a test also run the example
// scripts, with command-line arguments, through RunFile.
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
        // The script file goes in the registry folder the fixture provides. Binary mode writes the
        // text's line ends unchanged.
        const std::string file = (ModuleRegistry().Folder() / "script.vbs").string();
        // The temporary stream is flushed and closed at the end of this statement, before tshost
        // opens the file.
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
    // Every row of the shared table gets its own request path, so one peer serves all the replies.
    // A row without a reply gets an address nothing answers and no map entry.
    const auto& rows = tstest::ReplyOutcomes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string path = "/row/" + std::to_string(i);
        if (rows[i].reply)
            replies.emplace(path, *rows[i].reply);
        urls.push_back(rows[i].reply ? peer.Url(path) : tstest::UnreachableUrl());
        // Each row first sets the shared time-out to the row's value. It then prints a "== i"
        // marker so the output can be cut into one block per row.
        script += "s.TimeoutMs = " + std::to_string(rows[i].timeoutMs) + "\n"
                  "Set r = u.Validate(\"" + urls[i] + "\", \"teacher\", \"secret\")\n"
                  "WScript.Echo \"== " + std::to_string(i) + "\"\n"
                  "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
                  "WScript.Echo u.UserName, u.Password, u.ServerURL\n";
    }
    // The handler is set only after the map is complete, so the peer's threads read a map that no
    // longer changes. The request's target is the row path that selects the reply.
    peer.SetHandler([&replies](const tstest::RecordedRequest& request) { return replies.at(request.target); });

    const ProcessResult run = Run(script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string marker = "== " + std::to_string(i) + "\n";
        const std::size_t start = run.out.find(marker);
        ASSERT_NE(start, std::string::npos) << run.out;
        // A block runs from just after its marker to the next row's marker. For the last row it
        // runs to the end of the output, since npos as the length takes the rest.
        const std::size_t end = run.out.find("== " + std::to_string(i + 1) + "\n", start);
        std::string block = run.out.substr(start + marker.size(), end == std::string::npos ? end : end - start - marker.size());
        // The last line: the user keeps what it was given.
        const std::string userLine = "teacher secret " + urls[i] + "\n";
        ASSERT_GE(block.size(), userLine.size()) << block;
        EXPECT_EQ(block.substr(block.size() - userLine.size()), userLine);
        block.resize(block.size() - userLine.size());
        // The first line starts with the success flag and the row's code, for example "False -1 "
        // for code -1. The text after it, without its line end, goes to the row's own matcher
        // together with the row's URL.
        const std::string head = std::string(rows[i].code == 0 ? "True " : "False ") + std::to_string(rows[i].code) + " ";
        ASSERT_EQ(block.substr(0, head.size()), head) << block;
        ASSERT_EQ(block.back(), '\n');
        EXPECT_TRUE(rows[i].TextMatches(block.substr(head.size(), block.size() - head.size() - 1), urls[i])) << block;
    }
    // At least one row must have reached the peer before the last recorded request can be read.
    // That request shows the operation, its namespace, and the user name and password sent.
    ASSERT_GT(peer.RequestCount(), 0u);
    EXPECT_EQ(QuizServiceDouble::Parse(peer.Requests().back()).Outline(),
              "ns1:validateUser{xmlns:ns1=urn:tessalyUser}(request{user_name=teacher password=secret})");
}

TEST_F(HostScriptTest, ANonNumericErrorCodeFailsTheCall)
{
    // An error_code attribute that is not a number makes Validate raise error 80020005 instead of
    // returning a response.
    service.Respond("validateUser", QuizServiceDouble::Envelope("<response error_code=\"x1\"/>"));
    ProcessResult run = Run("On Error Resume Next\n"
                            "Set u = CreateObject(\"TessalyLib.TsUser.1\")\n"
                            "Set r = u.Validate(\"" + service.Url() + "\", \"teacher\", \"secret\")\n"
                            "WScript.Echo Hex(Err.Number), Err.Source\n"
                            "WScript.Echo u.UserName\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // The user name set through Validate survives the error, and the caught error leaves nothing
    // on standard error.
    EXPECT_EQ(run.out, "80020005 TessalyLib.TsUser.1\nteacher\n");
    EXPECT_EQ(run.err, "");

    // Without On Error Resume Next, the same error ends tshost with status 1. Its standard error
    // then begins with the code and the object that raised it.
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
    // The two processes run in turn. The second still prints 30000 first, so the 200 set in the
    // first process is gone, while within one process the value set through t reads back through
    // s.
    for (int process = 0; process < 2; ++process) {
        const ProcessResult run = Run(script);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "30000\n200\n");
    }
}

TEST_F(HostScriptTest, TheExampleScriptValidatesAgainstTheUrlGiven)
{
    service.Respond("validateUser", QuizServiceDouble::Response(0, "Welcome"));
    // The example takes the service URL, user name and password as arguments. It prints the
    // server, the user and each field of the response.
    const ProcessResult run =
        RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/validate.vbs", {service.Url(), "teacher", "secret"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Server:    " + service.Url() +
                           "\nUser:      teacher\nValid:     True\nErrorCode: 0\nErrorText: Welcome\n");
    EXPECT_EQ(run.err, "");
}

} // namespace

// Quizzes as a script sees them, against the in-memory quiz service.
namespace {

using tstest::StatefulQuizService;

// Quiz Q1 of course C1 as the client writes it (attributes in its order,
// every version number from B to E), so that a save writes it back the same.
const char* const kCellsQuiz =
    "<quiz id=\"Q1\" name=\"Cells &amp; tissues\" question_count=\"3\" possible_points=\"6\" versions=\"3\">"
    "<question number=\"1\" text=\"Which are organelles?\" type=\"1\" points=\"2\" answer=\"AC\" "
    "automatic_credit=\"false\" and_or=\"or\"><version B=\"3\" C=\"2\" D=\"1\" E=\"1\"/></question>"
    "<question number=\"2\" text=\"Name a cell part\" type=\"4\" points=\"2\" answer=\"nucleus&#10;membrane\" "
    "penalty_points=\"1\" automatic_credit=\"true\" and_or=\"and\"><version B=\"1\" C=\"3\" D=\"2\" E=\"2\"/></question>"
    "<question number=\"3\" text=\"Explain osmosis\" type=\"5\" points=\"2\" answer=\"Water moves\" "
    "automatic_credit=\"false\" and_or=\"and\"><version B=\"2\" C=\"1\" D=\"3\" E=\"3\"/></question>"
    "</quiz>";

// Quiz tests reuse the file-based Run and RunFile. They add an in-memory service holding two of
// the teacher's courses, one quiz each, plus a course of another account whose quiz Q9 the teacher
// is refused.
class QuizScriptTest : public HostScriptTest {
protected:
    void SetUp() override
    {
        HostScriptTest::SetUp();
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddCourse("teacher", "C1", "Biology");
        stateful.Model().AddCourse("teacher", "C2", "Chemistry");
        stateful.Model().AddCourse("other", "X1", "Not mine");
        tstest::AddQuiz(stateful.Model(), "C1", kCellsQuiz);
        tstest::AddQuiz(stateful.Model(), "C2",
                        "<quiz id=\"Q2\" name=\"Acids\" question_count=\"0\" possible_points=\"0\" versions=\"1\"/>");
        tstest::AddQuiz(stateful.Model(), "X1",
                        "<quiz id=\"Q9\" name=\"Hidden\" question_count=\"0\" possible_points=\"0\" versions=\"1\"/>");
    }

    // The script's first lines: `u`, a user of the in-memory service.
    std::string WithUser(const std::string& body, const std::string& password = "secret") const
    {
        // The password parameter lets a test log in with a wrong one; the body follows the four
        // user lines.
        return "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
               "u.ServerURL = \"" + stateful.Url() + "\"\n"
               "u.UserName = \"teacher\"\n"
               "u.Password = \"" + password + "\"\n" + body;
    }

    std::string StoredQuiz(const std::string& courseId, const std::string& quizId)
    {
        return stateful.Model().With([&](tstest::ServiceStore& store) {
            const tstest::ServedQuiz* quiz = store.FindQuiz(courseId, quizId);
            return quiz ? tstest::XmlTextOf(quiz->quiz) : std::string("<none>");
        });
    }

    StatefulQuizService stateful;
};

// Prints every question of the quiz `q`: number, type, points, text, key, code, versions.
const char* const kPrintQuestions =
    "Sub PrintQuestions(q)\n"
    "    For i = 0 To q.QuestionCount - 1\n"
    "        Set x = q.Question(i)\n"
    "        WScript.Echo x.MasterQuestion, x.QuestionType, x.Points, x.PenaltyPoints, x.ScoreMode, x.AndOrOperator, _\n"
    "            x.QuestionText & \"|\" & Replace(x.Answer, vbLf, \"/\") & \"|\" & x.AnswerCode, _\n"
    "            x.VersionQuestion(\"A\") & x.VersionQuestion(\"B\") & x.VersionQuestion(\"C\") & _\n"
    "            x.VersionQuestion(\"D\") & x.VersionQuestion(\"E\")\n"
    "    Next\n"
    "End Sub\n";

// Only the teacher's quizzes, Q1 and Q2, are listed; X1's quiz is left out. Question(1) is
// zero-based and gives the second question, and QuizId(2) is past the end of a two-entry list.
TEST_F(QuizScriptTest, TheQuizListShowsEachQuizOfTheUsersCourses)
{
    const ProcessResult run = Run(WithUser(
        "Set list = CreateObject(\"TessalyLib.TsQuizList\")\n"
        "Set r = list.InitFromTsService(u)\n"
        "WScript.Echo r.IsSuccess, list.Count\n"
        "For i = 0 To list.Count - 1\n"
        "    WScript.Echo list.QuizId(i) & \"|\" & list.CourseId(i) & \"|\" & list.QuizTitle(i)\n"
        "Next\n"
        "Set q = list.Quiz(0)\n"
        "WScript.Echo q.Id, q.CourseId, q.QuestionCount, q.Question(1).QuestionText\n"
        "On Error Resume Next\n"
        "WScript.Echo list.QuizId(2)\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Source & \"|\" & Err.Description\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "True 2\n"
              "Q1|C1|Cells & tissues\n"
              "Q2|C2|Acids\n"
              "Q1 C1 3 Name a cell part\n"
              "80020009|TessalyLib.TsQuizList.1|Index 2 is not in the list's range [0 to 1].\n");
    EXPECT_EQ(stateful.CallCount("getQuiz"), 1u) << "only Quiz(n) goes to the service";
}

TEST_F(QuizScriptTest, AQuizLoadedAndSavedBackIsTheSameQuiz)
{
    const ProcessResult run = Run(WithUser(std::string(kPrintQuestions) +
        "Set q = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo r.IsSuccess, q.Id, q.CourseId, q.Title, q.PossiblePoints, q.VersionCount\n"
        "PrintQuestions q\n"
        "WScript.Echo q.SaveToTsService(u).IsSuccess\n"
        "Set again = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "WScript.Echo again.InitFromTsService(u, \"C1\", \"Q1\").IsSuccess\n"
        "PrintQuestions again\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // Each line reads: number, type, points, penalty points, score mode, and-or operator, then
    // text|answer|code, then the master number each version A to E puts there. For question 1,
    // version A is its own number 1 and B to E come from its version element (3, 2, 1, 1), giving
    // "13211". automatic_credit false and true read as score modes 1 and 2. and_or "and" and "or"
    // read as operators 1 and 2.
    const std::string questions =
        "1 1 2 0 1 2 Which are organelles?|AC|134217733 13211\n"
        "2 4 2 1 2 1 Name a cell part|nucleus/membrane|0 21322\n"
        "3 5 2 0 1 1 Explain osmosis|Water moves|0 32133\n";
    EXPECT_EQ(run.out, "True Q1 C1 Cells & tissues 6 3\n" + questions + "True\nTrue\n" + questions);
    // The save writes the quiz back exactly as it was stored, including attribute order, the
    // escaped ampersand and the encoded line break.
    EXPECT_EQ(StoredQuiz("C1", "Q1"), kCellsQuiz);
    // The last call, the save, carries the quiz namespace in quotes as its SOAP action.
    EXPECT_EQ(stateful.LastCall().soapAction, "\"urn:tessalyQuiz\"");
}

TEST_F(QuizScriptTest, VersionNumbersAfterAnUnsetOneSurviveASave)
{
    const ProcessResult run = Run(WithUser(
        "Set q = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "q.Id = \"Q5\"\n"
        "q.CourseId = \"C2\"\n"
        "Set x = CreateObject(\"TessalyLib.TsQuestion\")\n"
        "x.MasterQuestion = 5\n"
        "x.VersionQuestion(\"B\") = -1\n"
        "x.VersionQuestion(\"C\") = 2\n"
        "q.AddQuestion x\n"
        "WScript.Echo q.SaveToTsService(u).ErrorText\n"
        "Set back = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "Set r = back.InitFromTsService(u, \"C2\", \"Q5\")\n"
        "Set y = back.Question(0)\n"
        "WScript.Echo y.VersionQuestion(\"B\"), y.VersionQuestion(\"C\"), y.VersionQuestion(\"D\")\n"
        "WScript.Echo back.QuestionOrder(\"C\", 2), back.QuestionOrder(\"B\", 5)\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // Read back, the B set to -1 and the untouched D both give the master number 5. In version C,
    // position 2 holds question 5.
    EXPECT_EQ(run.out, "OK\n5 2 5\n5 5\n");
    // The stored version element leaves B out and writes D and E as 5. The fields the script never
    // set are stored as type -1, points 1, empty text and answer, and "and".
    EXPECT_EQ(StoredQuiz("C2", "Q5"),
              "<quiz id=\"Q5\" name=\"\" question_count=\"1\" possible_points=\"0\" versions=\"1\">"
              "<question number=\"5\" text=\"\" type=\"-1\" points=\"1\" answer=\"\" automatic_credit=\"false\" "
              "and_or=\"and\"><version C=\"2\" D=\"5\" E=\"5\"/></question></quiz>");
}

TEST_F(QuizScriptTest, QuestionOrderAndFindQuestion)
{
    const ProcessResult run = Run(WithUser(
        "Set q = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo q.QuestionOrder(\"B\", 1), q.QuestionOrder(\"b\", 2), q.QuestionOrder(\"Beta\", 3)\n"
        "WScript.Echo q.QuestionOrder(\"C\", 1), q.QuestionOrder(\"c\", 3), q.QuestionOrder(\"A\", 2)\n"
        "WScript.Echo q.QuestionOrder(\"B\", 9), q.QuestionOrder(\"E\", 0), q.QuestionOrder(\"D\", -1)\n"
        "WScript.Echo q.FindQuestion(3).QuestionText\n"
        "On Error Resume Next\n"
        "Set missing = q.FindQuestion(7)\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Description, IsEmpty(missing)\n"
        "Err.Clear\n"
        "n = q.QuestionOrder(\"F\", 1)\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Description\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "2 3 1\n"
              "3 2 2\n"
              "0 0 0\n"
              "Explain osmosis\n"
              "80020009|Question with master number 7 not found True\n"
              "80020009|Attempt to use version: F. Only A, B, C, D or E are allowed.\n");
}

TEST_F(QuizScriptTest, EachQuestionTypeKeepsItsOwnAnswer)
{
    // No user or service is needed, because the question's answer rules run in the script process
    // alone.
    const ProcessResult run = Run(
        "Set x = CreateObject(\"TessalyLib.TsQuestion\")\n"
        "x.QuestionType = 5\n"
        "x.Answer = \"A\"\n"
        "WScript.Echo x.Answer, x.AnswerCode\n"
        "x.QuestionType = 1\n"
        "WScript.Echo \"[\" & x.Answer & \"]\", x.AnswerCode\n"
        "x.Answer = \"dab\"\n"
        "x.AndOrOperator = 2\n"
        "WScript.Echo x.Answer, x.AnswerCode\n"
        "x.QuestionType = 4\n"
        "x.Answer = \"one\" & vbLf & vbLf & \"two\"\n"
        "WScript.Echo Replace(x.Answer, vbLf, \"/\"), x.AnswerCode\n"
        "x.QuestionType = 5\n"
        "WScript.Echo x.Answer\n"
        "x.QuestionType = 2\n"
        "WScript.Echo x.Answer\n"
        "x.AndOrOperator = 7\n"
        "WScript.Echo x.AndOrOperator, x.AnswerCode\n");
    EXPECT_EQ(run.status, 0) << run.out;
    // After switching to type 1 the answer is empty, since the type-5 answer "A" does not carry
    // over; "dab" then reads back as "ABD". For type 4 the empty line between "one" and "two" is
    // dropped. Back at type 5 the earlier "A" returns, and type 2 shows the "ABD" set under type
    // 1. An and-or operator of 7 reads back as 1, and the answer code changes with it.
    EXPECT_EQ(run.out, "A 0\n[] 0\nABD 134217739\none/two 0\nA\nABD\n1 11\n");
}

TEST_F(QuizScriptTest, TheServicesErrorsArriveInTheResponse)
{
    // The peer is started and stopped at once, so its URL no longer answers and the last load
    // fails at the transport.
    tstest::HttpPeer gone;
    const std::string unreachable = gone.Url("/service");
    gone.Stop();
    const ProcessResult run = Run(WithUser(
        "Set q = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q8\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText, q.QuestionCount\n"
        "Set r = q.InitFromTsService(u, \"X1\", \"Q9\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
        "q.Id = \"Q3\"\n"
        "q.CourseId = \"X1\"\n"
        "Set r = q.SaveToTsService(u)\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo q.QuestionCount\n"
        "u.Password = \"wrong\"\n"
        "Set list = CreateObject(\"TessalyLib.TsQuizList\")\n"
        "Set r = list.InitFromTsService(u)\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText, list.Count\n"
        "u.ServerURL = \"" + unreachable + "\"\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, q.QuestionCount, q.Id\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // Loading and saving the other account's course both fail with code 3. Reloading Q1 after
    // those failures gives 3 questions again. A wrong password gives code 1 and an empty list. The
    // unreachable server gives code -1 and no questions, while Id still reads Q1.
    EXPECT_EQ(run.out,
              "False 4 Quiz Q8 not found in course C1 0\n"
              "False 3 Course X1 belongs to another user\n"
              "False 3 Course X1 belongs to another user\n"
              "3\n"
              "False 1 Invalid user name or password 0\n"
              "False -1 0 Q1\n");
    EXPECT_TRUE(stateful.Model().Faults().empty()) << stateful.Model().Faults().front();
}

TEST_F(QuizScriptTest, TheExampleScriptPrintsEveryVersionsKey)
{
    // The example takes the URL, user, password, course and quiz. It lists each question, then
    // lists the questions in each version's order for versions A to C, since the quiz has three.
    // Version B's order matches the QuestionOrder results above.
    const ProcessResult run = RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/quiz.vbs",
                                  {stateful.Url(), "teacher", "secret", "C1", "Q1"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "Quiz Q1: Cells & tissues\n"
              "Course C1, 3 questions, 6 points, 3 versions\n"
              "1. Which are organelles?\n"
              "   multiple choice, 2 points: AC (any one)\n"
              "2. Name a cell part\n"
              "   short answer, 2 points: nucleus | membrane\n"
              "3. Explain osmosis\n"
              "   essay, 2 points: Water moves\n"
              "Version A:\n"
              "   1. question 1: AC (any one)\n"
              "   2. question 2: nucleus | membrane\n"
              "   3. question 3: Water moves\n"
              "Version B:\n"
              "   1. question 2: nucleus | membrane\n"
              "   2. question 3: Water moves\n"
              "   3. question 1: AC (any one)\n"
              "Version C:\n"
              "   1. question 3: Water moves\n"
              "   2. question 1: AC (any one)\n"
              "   3. question 2: nucleus | membrane\n");

    const ProcessResult refused = RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/quiz.vbs",
                                          {stateful.Url(), "teacher", "secret", "C1", "Q8"});
    EXPECT_EQ(refused.status, 1);
    // Standard output and standard error are joined, so the test does not depend on which stream
    // the refusal is written to.
    EXPECT_EQ(refused.out + refused.err, "The quiz could not be loaded: 4 Quiz Q8 not found in course C1\n");
}

} // namespace

// Quiz results as a script sees them, against the in-memory quiz service.
namespace {

class ResultScriptTest : public HostScriptTest {
protected:
    void SetUp() override
    {
        HostScriptTest::SetUp();
        stateful.Model().AddAccount("teacher", "secret");
        // The fourth student's identifier holds quotes, brackets, a pipe and slashes. The
        // identifier test below stores a result under it.
        stateful.Model().AddCourse("teacher", "C1", "Biology",
                                   {{"S1", "Ann", "Lee", "", "", ""},
                                    {"S2", "Bo", "Kim", "", "", ""},
                                    {"S7", "Cy", "Day", "", "", ""},
                                    {"x\" or \"1\"=\"1']|//*[", "Eve", "Fox", "", "", ""}});
        stateful.Model().AddCourse("other", "X1", "Not mine");
        tstest::AddQuiz(stateful.Model(), "C1",
                        "<quiz id=\"Q1\" name=\"Cells\" question_count=\"3\" possible_points=\"6\" versions=\"2\">"
                        "<question number=\"1\" text=\"a\" type=\"1\" points=\"2\" answer=\"A\" automatic_credit=\"false\" "
                        "and_or=\"and\"/>"
                        "<question number=\"2\" text=\"b\" type=\"1\" points=\"2\" answer=\"B\" automatic_credit=\"false\" "
                        "and_or=\"and\"/>"
                        "<question number=\"3\" text=\"c\" type=\"1\" points=\"2\" answer=\"C\" automatic_credit=\"false\" "
                        "and_or=\"and\"/></quiz>");
        tstest::AddQuiz(stateful.Model(), "X1",
                        "<quiz id=\"Q9\" name=\"Hidden\" question_count=\"0\" possible_points=\"0\" versions=\"1\"/>");
        // S1 took version B: its master questions 1, 2, 3 were printed as 2, 3, 1.
        tstest::AddResults(stateful.Model(), "C1", "Q1",
                           "<results student_id=\"S1\" correct_answer_count=\"2\" total_points=\"4\" percentage=\"66.5\" "
                           "elapsed_time_seconds=\"300\"/>"
                           "<student_answer student_id=\"S1\" number=\"1\" answer=\"A\" points=\"2\" version=\"B\" "
                           "version_question_number=\"2\"/>"
                           "<student_answer student_id=\"S1\" number=\"2\" answer=\"D\" points=\"0\" version=\"B\" "
                           "version_question_number=\"3\"/>"
                           "<student_answer student_id=\"S1\" number=\"3\" answer=\"C\" points=\"2\" version=\"B\" "
                           "version_question_number=\"1\"/>"
                           "<results student_id=\"S2\" correct_answer_count=\"1\" total_points=\"2\" percentage=\"33.25\" "
                           "elapsed_time_seconds=\"200\"/>"
                           "<student_answer student_id=\"S2\" number=\"1\" answer=\"A\" points=\"2\" version=\"A\"/>"
                           "<student_answer student_id=\"S2\" number=\"3\" answer=\"B, or C\" points=\"0\" version=\"A\"/>");
    }

    // The script's first lines: `u`, a user of the in-memory service, and
    // `rs`, the results of quiz Q1 of course C1 loaded with it.
    std::string WithResults(const std::string& body) const
    {
        // r holds the load's response, so a test can check it before running its own lines.
        return "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
               "u.ServerURL = \"" + stateful.Url() + "\"\n"
               "u.UserName = \"teacher\"\n"
               "u.Password = \"secret\"\n"
               "Set rs = CreateObject(\"TessalyLib.TsQuizResults\")\n"
               "Set r = rs.InitFromTsService(u, \"C1\", \"Q1\")\n" + body;
    }

    // Returns one student's stored answers for quiz Q1 of course C1 in the form "S7[1:B 3:C]". It
    // returns an empty string when nothing is stored for that student.
    std::string Stored(const std::string& studentId)
    {
        return tstest::StoredResult(stateful.Model(), "C1", "Q1", studentId);
    }

    StatefulQuizService stateful;
};

TEST_F(ResultScriptTest, ReadsAnswersByMasterAndByVersionQuestionAndTheStudent)
{
    // Results are found by an identifier that ignores case ("s1") or by index (1 gives S2).
    // Answer(n) goes by master question, while VersionAnswer(n) goes by the number within the
    // student's version. For S1, version question 1 is master question 3 (answer C, 2 points) and
    // version question 2 is master question 1 (answer A). s1.Student loads the student through the
    // user the set was loaded with.
    const ProcessResult run = Run(WithResults(
        "WScript.Echo r.IsSuccess, rs.Count, rs.CourseId, rs.QuizId\n"
        "Set s1 = rs.StudentQuizResult(\"s1\")\n"
        "WScript.Echo s1.StudentId, s1.Version, s1.TotalPoints, s1.CorrectAnswerCount, s1.Percentage, _\n"
        "    s1.ElapsedTimeSeconds\n"
        "WScript.Echo s1.Answer(1), s1.AnswerPoints(1), s1.Answer(2), s1.AnswerPoints(2)\n"
        "WScript.Echo s1.VersionAnswer(1), s1.VersionAnswerPoints(1), s1.VersionAnswer(2)\n"
        "Set st = s1.Student\n"
        "WScript.Echo st.Id, st.FirstName, st.LastName\n"
        "Set s2 = rs.StudentQuizResult(1)\n"
        "WScript.Echo s2.StudentId, s2.Version, s2.Answer(3)\n"
        "On Error Resume Next\n"
        "x = s2.Answer(2)\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Source & \"|\" & Err.Description\n"
        "Err.Clear\n"
        "x = s2.VersionAnswerPoints(5)\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Description\n"
        "Err.Clear\n"
        "Set nobody = rs.StudentQuizResult(\"S9\")\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Description\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "True 2 C1 Q1\n"
              "S1 B 4 2 66.5 300\n"
              "A 2 D 0\n"
              "C 2 A\n"
              "S1 Ann Lee\n"
              "S2 A B, or C\n"
              "80020009|TessalyLib.StudentQuizResult.1|No answer found for master question: 2\n"
              "80020009|No answer found for version question: 5\n"
              "80020009|No results found for student with Id: S9.\n");
}

TEST_F(ResultScriptTest, ANewSheetSavedInAnyOrderComesBackUnderItsStudent)
{
    // The answers are set both before and after StudentId, question 3 before question 1. The save
    // stores them ordered by question under S7.
    const ProcessResult run = Run(WithResults(
        "Set sheet = CreateObject(\"TessalyLib.StudentQuizResult\")\n"
        "sheet.Answer(3) = \"C\"\n"  // answers before the student is known
        "sheet.AnswerPoints(3) = 2\n"
        "sheet.StudentId = \"S7\"\n"
        "sheet.Answer(1) = \"B\"\n"
        "sheet.Version = \"B\"\n"
        "sheet.TotalPoints = 2\n"
        "sheet.Percentage = 87.5\n"
        "rs.AddStudentQuizResult sheet\n"
        "sheet.StudentId = \"S8\"\n"  // the set keeps its own copy of the identifier
        "Set s2 = rs.StudentQuizResult(\"S2\")\n"
        "s2.Answer(1) = \"E\"\n"      // an existing answer: shared with the set's entry
        "Set saved = rs.SaveToTsService(u)\n"
        "WScript.Echo saved.IsSuccess, saved.ErrorCode, saved.ErrorText\n"
        "Set again = CreateObject(\"TessalyLib.TsQuizResults\")\n"
        "Set r = again.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "Set s7 = again.StudentQuizResult(\"S7\")\n"
        "WScript.Echo again.Count, s7.Version, s7.Answer(1), s7.Answer(3), s7.AnswerPoints(3), s7.Percentage\n"
        "WScript.Echo again.StudentQuizResult(\"S2\").Answer(1)\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // After the reload the set holds three results, and S7's fractional percentage is kept. S2's
    // edited answer also comes back from the service.
    EXPECT_EQ(run.out, "True 0 OK\n3 B B C 2 87.5\nE\n");
    EXPECT_EQ(Stored("S7"), "S7[1:B 3:C]") << "each answer at its question's position, under the sheet's student";
    EXPECT_EQ(Stored("S8"), "");
    EXPECT_EQ(Stored("S2"), "S2[1:E 3:B, or C]");
    EXPECT_TRUE(stateful.Model().Faults().empty()) << stateful.Model().Faults().front();
}

TEST_F(ResultScriptTest, ASaveWithAStudentNotInTheCourseIsRefusedWhole)
{
    // The service answers code 5 for the unknown student and stores nothing from this save, not
    // even S2's changed answer.
    const ProcessResult run = Run(WithResults(
        "Set s2 = rs.StudentQuizResult(\"S2\")\n"
        "s2.Answer(1) = \"E\"\n"
        "Set sheet = CreateObject(\"TessalyLib.StudentQuizResult\")\n"
        "sheet.StudentId = \"S9\"\n"
        "sheet.Answer(1) = \"B\"\n"
        "rs.AddStudentQuizResult sheet\n"
        "Set saved = rs.SaveToTsService(u)\n"
        "WScript.Echo saved.IsSuccess, saved.ErrorCode, saved.ErrorText\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "False 5 Student S9 not found in course C1\n");
    EXPECT_EQ(Stored("S9"), "");
    EXPECT_EQ(Stored("S2"), "S2[1:A 3:B, or C]") << "the student of the course in the same save is not stored either";
}

TEST_F(ResultScriptTest, AnIdentifierWithQuotesAndQueryCharactersIsOnlyText)
{
    // The doubled quotes are VBScript's escape, so the identifier the script sets is the same one
    // the course already lists.
    const std::string crafted = "x\"\" or \"\"1\"\"=\"\"1']|//*[";  // as a VBScript literal
    const ProcessResult run = Run(WithResults(
        "Set sheet = CreateObject(\"TessalyLib.StudentQuizResult\")\n"
        "sheet.StudentId = \"" + crafted + "\"\n"
        "sheet.Answer(2) = \"Q\"\n"
        "rs.AddStudentQuizResult sheet\n"
        "WScript.Echo rs.SaveToTsService(u).IsSuccess\n"
        "Set again = CreateObject(\"TessalyLib.TsQuizResults\")\n"
        "Set r = again.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo r.IsSuccess, again.Count\n"
        "For i = 0 To again.Count - 1\n"
        "    Set e = again.StudentQuizResult(i)\n"
        "    line = e.StudentId & \":\"\n"
        "    For n = 1 To 3\n"
        "        On Error Resume Next\n"
        "        a = e.Answer(n)\n"
        "        If Err.Number = 0 Then line = line & \" \" & n & \"=\" & a\n"
        "        Err.Clear\n"
        "        On Error GoTo 0\n"
        "    Next\n"
        "    WScript.Echo line\n"
        "Next\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // The identifier comes back character for character with only its own answer. The other two
    // students' results are unchanged by the save.
    EXPECT_EQ(run.out,
              "True\n"
              "True 3\n"
              "S1: 1=A 2=D 3=C\n"
              "S2: 1=A 3=B, or C\n"
              "x\" or \"1\"=\"1']|//*[: 2=Q\n");
}

TEST_F(ResultScriptTest, TheServicesErrorsArriveInTheResponse)
{
    const ProcessResult run = Run(WithResults(
        "Set r = rs.InitFromTsService(u, \"C1\", \"Q8\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText, rs.Count, rs.QuizId\n"
        "Set r = rs.InitFromTsService(u, \"X1\", \"Q9\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
        "rs.CourseId = \"X1\"\n"
        "Set r = rs.SaveToTsService(u)\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
        "u.Password = \"wrong\"\n"
        "Set r = rs.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
        "Set own = CreateObject(\"TessalyLib.StudentQuizResult\")\n"
        "On Error Resume Next\n"
        "Set st = own.Student\n"
        "WScript.Echo Hex(Err.Number) & \"|\" & Err.Description\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    // A failed load empties the set (Count 0), but QuizId still reads Q1. Setting CourseId to the
    // other account's course makes the save fail with code 3, just as the load did. A result made
    // with CreateObject, rather than taken from a loaded set, raises an error when asked for its
    // Student.
    EXPECT_EQ(run.out,
              "False 4 Quiz Q8 not found in course C1 0 Q1\n"
              "False 3 Course X1 belongs to another user\n"
              "False 3 Course X1 belongs to another user\n"
              "False 1 Invalid user name or password\n"
              "80020009|This result has no user to load its student with: only a result taken from a result set "
              "loaded with InitFromTsService has one\n");
}

TEST_F(ResultScriptTest, TheExampleScriptPrintsATableOrCsv)
{
    // The example prints a fixed-width table by default and CSV with "--csv". A missing answer
    // shows as "-", and the CSV quotes the answer that contains a comma.
    const std::string script = std::string(TS_SOURCE_DIR) + "/examples/scripts/results.vbs";
    const std::vector<std::string> arguments = {stateful.Url(), "teacher", "secret", "C1", "Q1"};
    const ProcessResult table = RunFile(script, arguments);
    EXPECT_EQ(table.status, 0) << table.out;
    EXPECT_EQ(table.out,
              "Quiz Q1 of course C1: 2 students, 3 questions\n"
              "Student  Version  Total  Percent  Answers\n"
              "S1       B            4     66.5  1:A 2:D 3:C\n"
              "S2       A            2    33.25  1:A 2:- 3:B, or C\n");

    std::vector<std::string> csvArguments = arguments;
    csvArguments.push_back("--csv");
    const ProcessResult csv = RunFile(script, csvArguments);
    EXPECT_EQ(csv.status, 0) << csv.out;
    EXPECT_EQ(csv.out,
              "student,version,total_points,percentage,1,2,3\n"
              "S1,B,4,66.5,A,D,C\n"
              "S2,A,2,33.25,A,-,\"B, or C\"\n");

    const ProcessResult refused = RunFile(script, {stateful.Url(), "teacher", "secret", "C1", "Q8"});
    EXPECT_EQ(refused.status, 1);
    // An unknown quiz ends the example with status 1 and one line built from the response's code
    // and text.
    EXPECT_EQ(refused.out + refused.err, "The results could not be loaded: 4 Quiz Q8 not found in course C1\n");
}

} // namespace
