// Courses and students as a script sees them: `tshost run` against the
// registered module and the in-memory quiz service.
#include "tests/automation/AutomationTestFixture.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/StatefulQuizService.h"

#include <chrono>
#include <vector>

namespace {

using tstest::PeerReply;
using tstest::ProcessResult;
using tstest::QuizServiceDouble;
using tstest::StatefulQuizService;

// Each test gets its own in-memory service holding one account that owns two courses. Every script
// runs in a separate tshost process, so no object state carries from one Run to the next.
class CourseScriptTest : public AutomationTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        // Course C1 starts with students S1 and S2, each given as id, first name, last name and
        // three empty fields. C2, added below, has no students, so the two courses differ in
        // StudentCount.
        stateful.Model().AddCourse("teacher", "C1", "Algebra",
                                   {{"S1", "Ann", "Lee", "", "", ""}, {"S2", "Bo", "Kim", "", "", ""}});
        stateful.Model().AddCourse("teacher", "C2", "Biology");
    }

    // Runs the script with a user `u` for the service already set up.
    ProcessResult Run(const std::string& script, const char* password = "secret") const
    {
        // The prelude gives every script a user `u` that already holds the service's URL and the
        // teacher's credentials. A test passes another password to make the service refuse the
        // user.
        const std::string prelude = "Set u = CreateObject(\"TessalyLib.TsUser\")\n"
                                    "u.UserName = \"teacher\" : u.Password = \"" + std::string(password) +
                                    "\" : u.ServerURL = \"" + stateful.Url() + "\"\n";
        tstest::ProcessOptions options;
        options.input = prelude + script;
        // The "-" argument, with the script text as standard input, lets tshost run the script
        // without a file on disk.
        return tstest::RunProcess({TS_TSHOST, "run", "-"}, std::move(options));
    }

    StatefulQuizService stateful;
};

TEST_F(CourseScriptTest, ACourseListAndACourseWithItsStudents)
{
    // Lookups by identifier ignore case: "c1" finds C1 and "s2" finds S2. An index past the end
    // (2, for two students) or an unknown identifier raises an error, which the script catches
    // with On Error Resume Next and prints.
    const ProcessResult run = Run("Set l = CreateObject(\"TessalyLib.TsCourseList\")\n"
                                  "Set r = l.InitFromTsService(u)\n"
                                  "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText, l.Count\n"
                                  "WScript.Echo l.CourseId(0), l.CourseTitle(0), l.CourseId(1), l.CourseTitle(1)\n"
                                  "Set c = l.Course(0)\n"
                                  "Set c = l.Course(\"c1\")\n"
                                  "WScript.Echo c.Id, c.Title, c.StudentCount\n"
                                  "WScript.Echo c.Student(0).Id, c.Student(1).FirstName, c.Student(\"s2\").Id\n"
                                  "On Error Resume Next\n"
                                  "Set s = c.Student(2)\n"
                                  "WScript.Echo Hex(Err.Number), Err.Source, Err.Description\n"
                                  "Err.Clear\n"
                                  "Set s = c.Student(\"s9\")\n"
                                  "WScript.Echo Hex(Err.Number), Err.Source, Err.Description\n"
                                  "Err.Clear\n"
                                  "Set c = l.Course(\"C7\")\n"
                                  "WScript.Echo Hex(Err.Number), Err.Source, Err.Description\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "True 0 OK 2\n"
                       "C1 Algebra C2 Biology\n"
                       "C1 Algebra 2\n"
                       "S1 Bo S2\n"
                       "80020009 TessalyLib.TsCourse.1 Index 2 is not in the list's range [0 to 1].\n"
                       "80020009 TessalyLib.TsCourse.1 Student s9 not found in course.\n"
                       "80020009 TessalyLib.TsCourseList.1 Course C7 not found in course list.\n");
    // The list's identifiers and titles come from the single getCourseList reply. Course(0) and
    // Course("c1") each make a getCourse request of their own.
    EXPECT_EQ(stateful.CallCount("getCourseList"), 1u);
    EXPECT_EQ(stateful.CallCount("getCourse"), 2u);  // one per Course(i)
}

TEST_F(CourseScriptTest, AnAddedStudentIsSavedAndLoadedAgain)
{
    // The new student is saved with the course and read back by a second TsCourse object. It is
    // found both by the lower-case identifier "s3" and at index 2, after the two students already
    // there.
    const ProcessResult run = Run("Set c = CreateObject(\"TessalyLib.TsCourse\")\n"
                                  "Set r = c.InitFromTsService(u, \"C1\")\n"
                                  "Set s = CreateObject(\"TessalyLib.TsStudent\")\n"
                                  "s.Id = \"S3\" : s.FirstName = \"Zoë\" : s.LastName = \"Łukasz\"\n"
                                  "c.AddStudent s\n"
                                  "Set r = c.SaveToTsService(u)\n"
                                  "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
                                  "Set d = CreateObject(\"TessalyLib.TsCourse\")\n"
                                  "Set r = d.InitFromTsService(u, \"C1\")\n"
                                  "WScript.Echo d.StudentCount, d.Student(\"s3\").FirstName, d.Student(2).LastName\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected output keeps the first name intact and prints the last name's first character
    // as '?'.
    EXPECT_EQ(run.out, "True 0 OK\n3 Zoë ?ukasz\n");
}

TEST_F(CourseScriptTest, ServiceFailuresArriveInTheResponseAndTheCourseKeepsIdAndTitle)
{
    struct Case {
        const char* what;
        std::optional<PeerReply> reply;  // none: the model answers
        const char* password;
        std::string line;  // IsSuccess, ErrorCode, ErrorText
    };
    // Each case yields a failed response. A wrong password makes the model answer with error code
    // 1. A reply delayed 1500 ms outlasts the 300 ms time-out set at the top of the script. A SOAP
    // fault gives code -1 with the fault string as its text. The application-error case comes
    // first, before any override is installed.
    const Case cases[] = {
        {"application error", std::nullopt, "wrong", "False 1 Invalid user name or password"},
        {"time-out", PeerReply::Ok(QuizServiceDouble::Response(0)).After(std::chrono::milliseconds(1500)), "secret",
         "False -1 Connection timeout accessing " + stateful.Url()},
        {"fault", PeerReply::Ok(tstest::QuizServiceModel::Fault("SOAP-ENV:Server", "Try later")), "secret",
         "False -1 Try later"},
    };
    for (const Case& c : cases) {
        if (c.reply)
            stateful.Override("getCourse", *c.reply);
        const ProcessResult run = Run("CreateObject(\"TessalyLib.TsService\").TimeoutMs = 300\n"
                                      "Set c = CreateObject(\"TessalyLib.TsCourse\")\n"
                                      "c.Id = \"C1\" : c.Title = \"Mine\"\n"
                                      "c.AddStudent CreateObject(\"TessalyLib.TsStudent\")\n"
                                      "Set r = c.InitFromTsService(u, \"C1\")\n"
                                      "WScript.Echo r.IsSuccess, r.ErrorCode, r.ErrorText\n"
                                      "WScript.Echo c.Id, c.Title, c.StudentCount\n",
                                      c.password);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        // After any of these failures the course still reads the Id and Title the script set, but
        // the student added before the load is gone, so StudentCount is 0.
        EXPECT_EQ(run.out, c.line + "\nC1 Mine 0\n") << c.what;
    }
}

TEST_F(CourseScriptTest, AStudentWithoutIdInTheReplyEndsTheScript)
{
    // A student element with no id attribute makes InitFromTsService raise an error instead of
    // returning a failed response. Nothing catches it, so tshost exits with status 1 before any
    // output.
    stateful.Override("getCourse", PeerReply::Ok(QuizServiceDouble::Response(
                                       0, "OK", R"(<course id="C1"><student first_name="A"/></course>)")));
    const ProcessResult run = Run("Set c = CreateObject(\"TessalyLib.TsCourse\")\n"
                                  "Set r = c.InitFromTsService(u, \"C1\")\n"
                                  "WScript.Echo \"not reached\"\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 can only match at the start, so this checks that standard error begins
    // with the error's code, source and text.
    EXPECT_EQ(run.err.rfind("error 0x80020009 (TessalyLib.TsCourse.1): Attribute id not found in element student", 0),
              0u)
        << run.err;
}

TEST_F(CourseScriptTest, TheRosterExampleListsPrintsAndAddsOnlyWhenAsked)
{
    const std::string script = std::string(TS_SOURCE_DIR) + "/examples/scripts/roster.vbs";
    // The example script takes the service URL, user name and password. These are followed by an
    // optional course id and, after "add", a new student's id, first name and last name.
    const auto roster = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TS_TSHOST, "run", script, stateful.Url(), "teacher", "secret"});
        return tstest::RunProcess(arguments);
    };
    const std::string courses = "Courses of teacher: 2\n"
                                "  C1          Algebra\n"
                                "  C2          Biology\n";
    ProcessResult run = roster({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, courses);

    run = roster({"C1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, courses + "\n"
                                 "C1  Algebra  (2 students)\n"
                                 "Id        Last name           First name      Initial\n"
                                 "-----------------------------------------------------\n"
                                 "S1        Lee                 Ann             \n"
                                 "S2        Kim                 Bo              \n");
    // Listing the courses and printing one course never saves anything; only the "add" form below
    // sends putCourse.
    EXPECT_EQ(stateful.CallCount("putCourse"), 0u);

    run = roster({"C1", "add", "S3", "Zoë", "Ñúñez"});
    EXPECT_EQ(run.status, 0) << run.err;
    // find is used instead of equality because the output also holds the course list and the rest
    // of the roster. The count in the model is what proves the student was saved.
    EXPECT_NE(run.out.find("Added S3 to C1 and saved.\n\nC1  Algebra  (3 students)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("S3        Ñúñez               Zoë             \n"), std::string::npos) << run.out;
    EXPECT_EQ(stateful.Model().Course("C1")->students.size(), 3u) << run.out << run.err;

    run = roster({"C7"});
    EXPECT_EQ(run.status, 1);
    // An unknown course ends the script with status 1 after the course list is printed, along with
    // the service's error code 2 and its text.
    EXPECT_EQ(run.out, courses + "The service answered 2: Course C7 not found\n") << run.err;
}

} // namespace
