// What a script sees: tshost runs VBScript against the registered module and
// the quiz-service double.
#include "tests/automation/AutomationTestFixture.h"

#include "tests/support/QuizOperations.h"
#include "tests/support/StatefulQuizService.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tstest::PeerReply;
using tstest::QuizServiceDouble;

struct ScriptRun {
    int status = -1;
    std::string output;  // standard output and standard error
};

class HostScriptTest : public AutomationTest {
protected:
    void SetUp() override
    {
#ifndef TS_TSHOST
        GTEST_SKIP() << "tshost is not part of this build";
#endif
    }

    // Runs `tshost run FILE ARGUMENTS`.
    static ScriptRun RunFile(const std::string& file, const std::string& arguments = "")
    {
        ScriptRun run;
#ifdef TS_TSHOST
        const std::string command = std::string("\"") + TS_TSHOST + "\" run \"" + file + "\" " + arguments + " 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                run.output.append(buffer, n);
            const int status = pclose(pipe);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
#else
        (void)file;
        (void)arguments;
#endif
        return run;
    }

    // Runs `tshost run` on the script text.
    static ScriptRun Run(const std::string& script, const std::string& arguments = "")
    {
        char name[] = "/tmp/tessaly-script-XXXXXX.vbs";
        const int fd = mkstemps(name, 4);
        EXPECT_GE(fd, 0);
        close(fd);
        std::ofstream(name, std::ios::binary) << script;
        ScriptRun run = RunFile(name, arguments);
        std::remove(name);
        return run;
    }

    std::string ValidateScript(const std::string& url, bool resumeOnError = false) const
    {
        return std::string(resumeOnError ? "On Error Resume Next\n" : "") +
               "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
               "Set r = u.Validate(\"" + url + "\", \"teacher\", \"secret\")\n"
               "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
               "WScript.Echo u.UserName, u.Password, u.ServerURL\n";
    }
};

TEST_F(HostScriptTest, ValidateShowsTheOutcomeOfEachReply)
{
    struct Case {
        const char* what;
        std::optional<PeerReply> reply;  // none: the server cannot be reached
        std::string firstLine;           // a prefix for the parse error
    };
    const Case cases[] = {
        {"valid", PeerReply::Ok(QuizServiceDouble::Response(0)), "True 0 No error text specified\n"},
        {"application error", PeerReply::Ok(QuizServiceDouble::Response(7, "Account locked")),
         "False 7 Account locked\n"},
        {"no response", PeerReply::Ok(QuizServiceDouble::Envelope("<nothing/>")), "False -3 No response found\n"},
        {"no error_code", PeerReply::Ok(QuizServiceDouble::Response(std::nullopt)),
         "False -4 No error text specified\n"},
        {"fault under another prefix",
         PeerReply::Ok("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault>"
                       "<faultcode>e:Server</faultcode><faultstring>Try later</faultstring></e:Fault></e:Body>"
                       "</e:Envelope>"),
         "False -1 Fault (e:Server) Try later\n"},
        {"malformed", PeerReply::Ok("<response error_code=\"0\""), "False -1 ErrorCode: "},
        {"unreachable", std::nullopt, "False -1 The attempt to connect to the server failed.\n"},
    };
    for (const Case& c : cases) {
        std::string url = service.Url();
        if (c.reply) {
            service.Respond("validateUser", *c.reply);
        } else {
            tstest::HttpPeer gone;
            url = gone.Url("/service");
        }
        const ScriptRun run = Run(ValidateScript(url));
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.output;
        EXPECT_EQ(run.output.substr(0, c.firstLine.size()), c.firstLine) << c.what;
        const std::string secondLine = "teacher secret " + url + "\n";
        EXPECT_TRUE(run.output.size() >= secondLine.size() &&
                    run.output.compare(run.output.size() - secondLine.size(), secondLine.size(), secondLine) == 0)
            << c.what << ": " << run.output;
    }
    EXPECT_EQ(service.LastCall().Outline(),
              "ns1:validateUser{xmlns:ns1=urn:tessalyUser}(request{user_name=teacher password=secret})");
}

TEST_F(HostScriptTest, ANonNumericErrorCodeFailsTheCall)
{
    service.Respond("validateUser", QuizServiceDouble::Envelope("<response error_code=\"x1\"/>"));
    ScriptRun run = Run("On Error Resume Next\n"
                        "Set u = CreateObject(\"TessalyLib.TsUser.1\")\n"
                        "Set r = u.Validate(\"" + service.Url() + "\", \"teacher\", \"secret\")\n"
                        "WScript.Echo Hex(Err.Number), Err.Source\n"
                        "WScript.Echo u.UserName\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "80020005 TessalyLib.TsUser.1\nteacher\n");

    run = Run(ValidateScript(service.Url()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.rfind("error 0x80020005 (TessalyLib.TsUser.1): ", 0), 0u) << run.output;
}

TEST_F(HostScriptTest, TheTimeOutStartsAt30000InEachProcessAndIsShared)
{
    service.Respond("validateUser", PeerReply::Ok(QuizServiceDouble::Response(0)).After(std::chrono::milliseconds(2000)));
    const ScriptRun run = Run("Set s = CreateObject(\"TessalyLib.TsService\")\n"
                              "Set t = CreateObject(\"TessalyLib.TsService.1\")\n"
                              "WScript.Echo s.TimeoutMs\n"
                              "t.TimeoutMs = 200\n"
                              "WScript.Echo s.TimeoutMs\n"
                              "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
                              "Set r = u.Validate(\"" + service.Url() + "\", \"teacher\", \"secret\")\n"
                              "WScript.Echo r.ErrorCode, r.ErrorText\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "30000\n200\n-1 Connection timeout accessing " + service.Url() + "\n");
}

TEST_F(HostScriptTest, TheExampleScriptValidatesAgainstTheUrlGiven)
{
    service.Respond("validateUser", QuizServiceDouble::Response(0, "Welcome"));
    const ScriptRun run =
        RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/validate.vbs", service.Url() + " teacher secret");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Server:    " + service.Url() +
                              "\nUser:      teacher\nValid:     True\nErrorCode: 0\nErrorText: Welcome\n");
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

TEST_F(QuizScriptTest, TheQuizListShowsEachQuizOfTheUsersCourses)
{
    const ScriptRun run = Run(WithUser(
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
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "True 2\n"
              "Q1|C1|Cells & tissues\n"
              "Q2|C2|Acids\n"
              "Q1 C1 3 Name a cell part\n"
              "80020009|TessalyLib.TsQuizList.1|Index 2 is not in the list's range [0 to 1].\n");
    EXPECT_EQ(stateful.CallCount("getQuiz"), 1u) << "only Quiz(n) goes to the service";
}

TEST_F(QuizScriptTest, AQuizLoadedAndSavedBackIsTheSameQuiz)
{
    const ScriptRun run = Run(WithUser(std::string(kPrintQuestions) +
        "Set q = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "Set r = q.InitFromTsService(u, \"C1\", \"Q1\")\n"
        "WScript.Echo r.IsSuccess, q.Id, q.CourseId, q.Title, q.PossiblePoints, q.VersionCount\n"
        "PrintQuestions q\n"
        "WScript.Echo q.SaveToTsService(u).IsSuccess\n"
        "Set again = CreateObject(\"TessalyLib.TsQuiz\")\n"
        "WScript.Echo again.InitFromTsService(u, \"C1\", \"Q1\").IsSuccess\n"
        "PrintQuestions again\n"));
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string questions =
        "1 1 2 0 1 2 Which are organelles?|AC|134217733 13211\n"
        "2 4 2 1 2 1 Name a cell part|nucleus/membrane|0 21322\n"
        "3 5 2 0 1 1 Explain osmosis|Water moves|0 32133\n";
    EXPECT_EQ(run.output, "True Q1 C1 Cells & tissues 6 3\n" + questions + "True\nTrue\n" + questions);
    EXPECT_EQ(StoredQuiz("C1", "Q1"), kCellsQuiz);
    EXPECT_EQ(stateful.LastCall().soapAction, "\"urn:tessalyQuiz\"");
}

TEST_F(QuizScriptTest, VersionNumbersAfterAnUnsetOneSurviveASave)
{
    const ScriptRun run = Run(WithUser(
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
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "OK\n5 2 5\n5 5\n");
    EXPECT_EQ(StoredQuiz("C2", "Q5"),
              "<quiz id=\"Q5\" name=\"\" question_count=\"1\" possible_points=\"0\" versions=\"1\">"
              "<question number=\"5\" text=\"\" type=\"-1\" points=\"1\" answer=\"\" automatic_credit=\"false\" "
              "and_or=\"and\"><version C=\"2\" D=\"5\" E=\"5\"/></question></quiz>");
}

TEST_F(QuizScriptTest, QuestionOrderAndFindQuestion)
{
    const ScriptRun run = Run(WithUser(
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
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "2 3 1\n"
              "3 2 2\n"
              "0 0 0\n"
              "Explain osmosis\n"
              "80020009|Question with master number 7 not found True\n"
              "80020009|Attempt to use version: F. Only A, B, C, D or E are allowed.\n");
}

TEST_F(QuizScriptTest, EachQuestionTypeKeepsItsOwnAnswer)
{
    const ScriptRun run = Run(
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
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "A 0\n[] 0\nABD 134217739\none/two 0\nA\nABD\n1 11\n");
}

TEST_F(QuizScriptTest, TheServicesErrorsArriveInTheResponse)
{
    tstest::HttpPeer gone;
    const std::string unreachable = gone.Url("/service");
    gone.Stop();
    const ScriptRun run = Run(WithUser(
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
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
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
    const ScriptRun run = RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/quiz.vbs",
                                  stateful.Url() + " teacher secret C1 Q1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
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

    const ScriptRun refused = RunFile(std::string(TS_SOURCE_DIR) + "/examples/scripts/quiz.vbs",
                                      stateful.Url() + " teacher secret C1 Q8");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "The quiz could not be loaded: 4 Quiz Q8 not found in course C1\n");
}

} // namespace
