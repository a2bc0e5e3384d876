// The example scripts, run through tshost and the registered module against
// tsquizd on a temporary database (the same runs the in-memory service
// serves in CourseScriptTest and QuizScriptTest), and again after a restart.
#include "tests/automation/AutomationTestFixture.h"

#include "quizservice/QuizService.h"
#include "quizservice/SqliteStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvVar.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TsquizdProcess.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using tstest::ProcessResult;
using tstest::TsquizdProcess;

class TsquizdScriptTest : public AutomationTest {
protected:
    void SetUp() override
    {
        // The folder name carries the process id so test processes running side by side never
        // share a database, and anything left there by an earlier run with the same id is removed
        // before the new database is made.
        dir = std::filesystem::temp_directory_path() / ("tsquizd-script-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = (dir / "quiz.db").string();
        // All seeding is done and committed before the service is started on the next lines, so
        // the tsquizd process finds the teacher, both courses and Q1 from its first request.
        tsquiz::SqliteStore store(db);
        store.Begin();
        store.SetUser("teacher", "secret");
        // C1 gets two students and C2 none; the roster test's course listing ("Courses of teacher:
        // 2", C1 Algebra, C2 Biology) and "(2 students)" come from exactly these two calls.
        store.SaveCourse({"C1", "Algebra", "teacher", {{"S1", "Ann", "Lee", "", "", ""}, {"S2", "Bo", "Kim", "", "", ""}}});
        store.SaveCourse({"C2", "Biology", "teacher", {}});
        // Q1 is one multiple-choice question worth 2 points with key AC joined by "or", which
        // quiz.vbs prints as "AC (any one)"; the escaped &amp; in the name comes out as a plain
        // "&" in the script's output.
        store.SaveQuiz("C1", *tsquiz::ParseXmlElement(
                                 "<quiz id=\"Q1\" name=\"Cells &amp; tissues\" question_count=\"1\" "
                                 "possible_points=\"2\" versions=\"2\"><question number=\"1\" text=\"Which are "
                                 "organelles?\" type=\"1\" points=\"2\" answer=\"AC\" automatic_credit=\"false\" "
                                 "and_or=\"or\"><version B=\"1\"/></question></quiz>"));
        store.Commit();
        service = std::make_unique<TsquizdProcess>(db);
    }
    void TearDown() override
    {
        // The service is stopped before its folder is removed, so the database file is not deleted
        // while a tsquizd process still has it open.
        service.reset();
        std::filesystem::remove_all(dir);
        AutomationTest::TearDown();
    }

    // Builds the command "tshost run <source>/examples/scripts/<name> <service url> teacher
    // secret" followed by the caller's arguments, so Example("roster.vbs", {"C1"}) ends in "...
    // teacher secret C1"; the URL is read on each call, so a restarted service is reached at its
    // new address.
    ProcessResult Example(const std::string& name, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {TS_TSHOST, "run", std::string(TS_SOURCE_DIR) + "/examples/scripts/" + name,
                                             service->Url(), "teacher", "secret"});
        // Under the sanitizers, LeakSanitizer's end-of-process check crashes in
        // its own tracer on this script's runs ("Tracer caught signal 11"
        // while reading the main thread's dynamic TLS records, after the
        // script has ended well); scanning TLS for roots is left out for these
        // runs only. Without the sanitizers the variable means nothing.
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        tstest::ProcessOptions options;
        const std::string noTlsRoots = "use_tls=0:print_suppressions=0";
        // A value already set is kept and the two options are appended after a colon; when the
        // variable is unset or empty only the two options are passed.
        options.environment.emplace_back("LSAN_OPTIONS", leakOptions && *leakOptions
                                                             ? std::string(leakOptions) + ":" + noTlsRoots
                                                             : noTlsRoots);
        return tstest::RunProcess(arguments, std::move(options));
    }

    std::filesystem::path dir;
    std::string db;
    std::unique_ptr<TsquizdProcess> service;
};

TEST_F(TsquizdScriptTest, TheRosterExampleListsAddsAndFindsTheStudentAfterARestart)
{
    const std::string courses = "Courses of teacher: 2\n"
                                "  C1          Algebra\n"
                                "  C2          Biology\n";
    // With only a course id the script prints the teacher's course list, a blank line, then the
    // course's roster with an empty Initial column.
    ProcessResult run = Example("roster.vbs", {"C1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, courses + "\n"
                                 "C1  Algebra  (2 students)\n"
                                 "Id        Last name           First name      Initial\n"
                                 "-----------------------------------------------------\n"
                                 "S1        Lee                 Ann             \n"
                                 "S2        Kim                 Bo              \n");

    // Accented names check that non-ASCII text passes through the script, the module and the
    // store; the roster printed after the add shows the count already at 3.
    run = Example("roster.vbs", {"C1", "add", "S3", "Zoë", "Ñúñez"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Added S3 to C1 and saved.\n\nC1  Algebra  (3 students)\n"), std::string::npos) << run.out;

    // The assignment starts a new process on the same database file before the old object is
    // released, so finding S3 afterwards shows the add reached the database rather than living
    // only in the old process.
    service = std::make_unique<TsquizdProcess>(db);
    run = Example("roster.vbs", {"C1"});
    EXPECT_NE(run.out.find("S3        Ñúñez               Zoë             \n"), std::string::npos) << run.out;

    // An unknown course still prints the course list first, then the service's error code 2 with
    // its text, and the script exits with 1.
    run = Example("roster.vbs", {"C7"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, courses + "The service answered 2: Course C7 not found\n") << run.err;
}

TEST_F(TsquizdScriptTest, TheClientReachesTsquizdOverHttpsWhenItTrustsTheCertificate)
{
    const tstest::TestCertificates& certificates = tstest::TestCertificates::Get();
    // Given a certificate and key, tsquizd serves HTTPS, which the URL prefix checked next
    // confirms.
    service = std::make_unique<TsquizdProcess>(db, std::vector<std::string>{
                                                       "--cert", certificates.valid.certificateFile,
                                                       "--key", certificates.valid.keyFile});
    ASSERT_EQ(service->Url().rfind("https://127.0.0.1:", 0), 0u) << service->Url();
    // SSL_CERT_DIR is cleared for the whole test so that only the file named by SSL_CERT_FILE
    // decides which authorities are trusted.
    tstest::ScopedEnvVar noCaFolder("SSL_CERT_DIR", std::nullopt);
    {
        // The store that the transport trusts names the test's authority.
        tstest::ScopedEnvVar trusted("SSL_CERT_FILE", certificates.caFile);
        const ProcessResult run = Example("roster.vbs", {"C1"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("C1  Algebra  (2 students)\n"), std::string::npos) << run.out;
    }
    // The inner block has ended `trusted`; now the only trusted certificate is an unrelated
    // self-signed one, so the service's certificate from the test's authority is refused and the
    // script exits with 1, printing the transport error.
    tstest::ScopedEnvVar untrusted("SSL_CERT_FILE", certificates.selfSigned.certificateFile);
    const ProcessResult refused = Example("roster.vbs", {"C1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("HttpSendRequest: Error: 12045"), std::string::npos) << refused.out << refused.err;
}

TEST_F(TsquizdScriptTest, TheQuizExamplePrintsTheStoredQuiz)
{
    // rfind with position 0 tests only that the output begins with these lines; anything printed
    // after them is not compared.
    ProcessResult run = Example("quiz.vbs", {"C1", "Q1"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("Quiz Q1: Cells & tissues\n"
                            "Course C1, 1 questions, 2 points, 2 versions\n"
                            "1. Which are organelles?\n"
                            "   multiple choice, 2 points: AC (any one)\n", 0),
              0u)
        << run.out;
    // A missing quiz ends with exit 1 and the service's error code 4; out and err are joined so
    // the check holds whichever stream the message goes to.
    run = Example("quiz.vbs", {"C1", "Q8"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out + run.err, "The quiz could not be loaded: 4 Quiz Q8 not found in course C1\n");
}

TEST_F(TsquizdScriptTest, TheResultsExamplePrintsStoredResultsWithTheirVersions)
{
    {
        // Q2's results are written straight into the store, not through a script: S1 answered on
        // version B with version question numbers, S2 on version A with no answer to question 2.
        tsquiz::SqliteStore store(db);
        store.Begin();
        std::string questions;
        for (const char* n : {"1", "2", "3"})
            questions += std::string("<question number=\"") + n + "\" text=\"t\" type=\"1\" points=\"2\" answer=\"A\" "
                         "automatic_credit=\"false\" and_or=\"and\"/>";
        store.SaveQuiz("C1", *tsquiz::ParseXmlElement("<quiz id=\"Q2\" name=\"Cells\" question_count=\"3\" "
                                                      "possible_points=\"6\" versions=\"2\">" + questions + "</quiz>"));
        store.SaveResults(
            "C1", "Q2",
            tsquiz::ResultEntries(*tsquiz::ParseXmlElement(
                                      "<quiz><results student_id=\"S1\" correct_answer_count=\"2\" total_points=\"4\" "
                                      "percentage=\"66.5\" elapsed_time_seconds=\"300\"/>"
                                      "<student_answer student_id=\"S1\" number=\"1\" answer=\"A\" points=\"2\" "
                                      "version=\"B\" version_question_number=\"2\"/>"
                                      "<student_answer student_id=\"S1\" number=\"2\" answer=\"D\" points=\"0\" "
                                      "version=\"B\" version_question_number=\"3\"/>"
                                      "<student_answer student_id=\"S1\" number=\"3\" answer=\"C\" points=\"2\" "
                                      "version=\"B\" version_question_number=\"1\"/>"
                                      "<results student_id=\"S2\" correct_answer_count=\"1\" total_points=\"2\" "
                                      "percentage=\"33.25\" elapsed_time_seconds=\"200\"/>"
                                      "<student_answer student_id=\"S2\" number=\"1\" answer=\"A\" points=\"2\" "
                                      "version=\"A\"/>"
                                      "<student_answer student_id=\"S2\" number=\"3\" answer=\"B, or C\" points=\"0\" "
                                      "version=\"A\"/></quiz>"),
                                  false));
        store.Commit();
    }
    const ProcessResult table = Example("results.vbs", {"C1", "Q2"});
    EXPECT_EQ(table.status, 0) << table.out << table.err;
    // The Version column comes from each student's answers, the percentages are printed as stored
    // (66.5, 33.25), S2's missing question 2 shows as "2:-", and the answer "B, or C" is printed
    // unchanged.
    EXPECT_EQ(table.out,
              "Quiz Q2 of course C1: 2 students, 3 questions\n"
              "Student  Version  Total  Percent  Answers\n"
              "S1       B            4     66.5  1:A 2:D 3:C\n"
              "S2       A            2    33.25  1:A 2:- 3:B, or C\n");
    const ProcessResult refused = Example("results.vbs", {"C1", "Q8"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out + refused.err, "The results could not be loaded: 4 Quiz Q8 not found in course C1\n");
}

TEST_F(TsquizdScriptTest, StoredSheetsAreGradedByTheirVersionAndReadBack)
{
    {
        // Keys A, B, C; version B prints master 2 first, then 3, then 1.
        tsquiz::SqliteStore store(db);
        store.Begin();
        std::string questions;
        // Each array holds a question's number, its key and its place in version B: master 1 (key
        // A) is printed third, master 2 (key B) first, master 3 (key C) second.
        for (const auto& [number, key, inB] : {std::array<const char*, 3>{"1", "A", "3"}, {"2", "B", "1"}, {"3", "C", "2"}})
            questions += std::string("<question number=\"") + number + "\" text=\"t\" type=\"1\" points=\"2\" answer=\"" +
                         key + "\" automatic_credit=\"false\" and_or=\"or\"><version B=\"" + inB + "\"/></question>";
        store.SaveQuiz("C1", *tsquiz::ParseXmlElement("<quiz id=\"Q3\" name=\"Cells\" question_count=\"3\" "
                                                      "possible_points=\"6\" versions=\"2\">" + questions + "</quiz>"));
        store.Commit();
    }
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const Refusal& refusal : std::vector<Refusal>{
             {{"Q3", "S1;A;A", "S2;F;A"}, "Sheet \"S2;F;A\" has the version \"F\", which quiz Q3 does not have; "
                                          "nothing was stored.\n"},
             {{"Q3", "S1;A;A", "S7;A;A"}, "Sheet \"S7;A;A\" has the student id \"S7\", who is not in course C1; "
                                          "nothing was stored.\n"},
             {{"Q3", "S1;A;A;B;C;D"}, "Sheet \"S1;A;A;B;C;D\" has more answers than the 3 questions of quiz Q3; "
                                      "nothing was stored.\n"},
             {{"Q3", "S1"}, "Sheet \"S1\" is not STUDENT;VERSION;ANSWERS; nothing was stored.\n"},
             {{"Q8", "S1;A;A"}, "The quiz could not be loaded: 4 Quiz Q8 not found in course C1\n"}}) {
        std::vector<std::string> arguments = refusal.arguments;
        arguments.insert(arguments.begin(), "C1");
        const ProcessResult run = Example("store_results.vbs", arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.out.find(refusal.message), std::string::npos) << run.out << run.err;
    }

    EXPECT_EQ(Example("results.vbs", {"C1", "Q3"}).out.rfind("Quiz Q3 of course C1: 0 students, 3 questions\n", 0), 0u);

    // S1 on version B answers B, C, D at printed places 1, 2, 3, which are masters 2, 3, 1: B and
    // C match keys B and C, D misses key A, so 2 correct and 4 of 6 points; S2 on version A
    // answers A, nothing, B, so only master 1 is right, 2 points.
    ProcessResult run = Example("store_results.vbs", {"C1", "Q3", "S1;B;B;C;D", "S2;A;A;;B"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Student S1, version B: 2 correct, 4 of 6 points\n"
                       "Student S2, version A: 1 correct, 2 of 6 points\n"
                       "Stored 2 results of quiz Q3 in course C1.\n");

    // After a restart the results are read back from the database in master numbering: S1's D
    // lands on master 1, hence "1:D 2:B 3:C", and the percentages are 4/6 and 2/6 rounded to 66.67
    // and 33.33.
    service = std::make_unique<TsquizdProcess>(db);
    run = Example("results.vbs", {"C1", "Q3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Quiz Q3 of course C1: 2 students, 3 questions\n"
                       "Student  Version  Total  Percent  Answers\n"
                       "S1       B            4    66.67  1:D 2:B 3:C\n"
                       "S2       A            2    33.33  1:A 2:- 3:B\n");
}

} // namespace
