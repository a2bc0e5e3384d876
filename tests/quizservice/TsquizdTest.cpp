// tsquizd on a temporary SQLite file: what it keeps across restarts and a
// killed save, concurrent saves, and what it does with bad requests.
#include "quizservice/QuizService.h"
#include "quizservice/SqliteStore.h"
#include "tests/support/QuizRequests.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TsquizdProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <thread>

namespace {

using tstest::PostSoap;
using tstest::TsquizdProcess;

// A quiz with one question worth 2 points whose answer is A. The fixture stores it as Q1 of C1,
// and SqlLikeTextInEveryIdIsKeptAsText swaps its first "Q1" for another id.
const char* const kQuiz =
    "<quiz id=\"Q1\" name=\"Cells\" question_count=\"1\" possible_points=\"2\" versions=\"1\">"
    "<question number=\"1\" text=\"What\" type=\"0\" points=\"2\" answer=\"A\" automatic_credit=\"false\" "
    "and_or=\"or\"/></quiz>";

using tstest::Envelope;
using tstest::ResultsBody;

// Each test gets its own directory under the system temp directory, named by process id and test
// name, holding a freshly seeded SQLite database. TearDown deletes the directory, so no test sees
// another test's data.
class TsquizdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("tsquizd-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears out anything left from an earlier run with the same pid and test name before the
        // database is made.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        db = (dir / "quiz.db").string();
        CreateDatabase(db);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A course of 3000 students with one quiz.
    static void CreateDatabase(const std::string& path)
    {
        // The store is used directly, without tsquizd, and its single transaction is committed
        // before any process opens the file.
        tsquiz::SqliteStore store(path);
        store.Begin();
        store.SetUser("teacher", "secret");
        tsquiz::ServedCourse course{"C1", "Biology", "teacher", {}};
        // S1..S3000. The kill test saves all of them at once, and the not-in-course case reaches
        // S3001, one past the end.
        for (int s = 1; s <= 3000; ++s)
            course.students.push_back({"S" + std::to_string(s), "Ann", "Lee", "", "", ""});
        store.SaveCourse(course);
        store.SaveQuiz("C1", *tsquiz::ParseXmlElement(kQuiz));
        store.Commit();
    }

    // Opens a new store on the current db path on each call. The kill test reassigns db, so this
    // reads the file made last.
    std::vector<tsquiz::XmlElement> StoredResults()
    {
        tsquiz::SqliteStore store(db);
        return store.LoadResults("C1", "Q1");
    }

    std::filesystem::path dir;
    std::string db;
};

// The first process is destroyed at the closing brace before the second one starts on the same
// file, so the results read back must have come from disk.
TEST_F(TsquizdTest, DataSurvivesARestartAndWrongCredentialsAreAnApplicationError)
{
    {
        TsquizdProcess service(db);
        // As used here, this saves S1 and S2 with three answers each. S2's third answer is the
        // last child that the getResults check below expects before </quiz>.
        const auto saved = PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 2, 3));
        EXPECT_EQ(saved.status, 200) << saved.body;
        EXPECT_NE(saved.body.find("error_code=\"0\""), std::string::npos) << saved.body;
        // The fourth argument is the password sent in the request. The wrong password comes back
        // as error_code 1 in the body, not as a SOAP fault.
        const auto denied = PostSoap(service.Url(), "\"urn:tessalyUser\"",
                                     Envelope("validateUser", "urn:tessalyUser", "", "wrong"));
        EXPECT_NE(denied.body.find("error_code=\"1\" error_text=\"Invalid user name or password\""),
                  std::string::npos)
            << denied.body;
    }
    TsquizdProcess again(db);
    const auto loaded = PostSoap(again.Url(), "\"urn:tessalyResults\"",
                                 Envelope("getResults", "urn:tessalyResults", "<course id=\"C1\"><quiz id=\"Q1\"/></course>"));
    EXPECT_NE(loaded.body.find("<results student_id=\"S2\" correct_answer_count=\"1\""), std::string::npos)
        << loaded.body;
    EXPECT_NE(loaded.body.find("<student_answer student_id=\"S2\" number=\"3\" answer=\"A\" points=\"2\" "
                               "version=\"A\"/></quiz>"),
              std::string::npos)
        << loaded.body;
}

// Requests that cannot be parsed or routed get HTTP 500 with a fault text. Requests that parse but
// name ids the store does not hold get 200 with a nonzero error_code. Afterwards the test checks
// that nothing was stored and that course C1 is still there.
TEST_F(TsquizdTest, BadRequestsGetAFaultOrAnErrorAndChangeNothing)
{
    TsquizdProcess service(db);
    // Text shaped like SQL, with both kinds of quote and a comment marker. Every case that uses it
    // must treat it only as a value to look up.
    const std::string sqlLike = "C1' OR '1'='1\"; DROP TABLE results; --";
    struct Case {
        const char* name;
        std::string action;
        std::string body;
        // The HTTP status the reply must have; expected is a piece of text its body must contain.
        // In the cases, "malformed XML" cuts the body at 300 characters so the envelope never
        // closes. "a student not in the course" names S2999..S3001, and only S3001 is outside the
        // 3000-student course, yet nothing of the save is kept.
        int status;
        const char* expected;
    } cases[] = {
        {"malformed XML", "\"urn:tessalyResults\"", ResultsBody(5, 1, 1).substr(0, 300), 500, "SOAP-ENV:Client"},
        {"unknown operation", "\"urn:tessalyResults\"",
         Envelope("dropResults", "urn:tessalyResults", "<course id=\"C1\"/>"), 500, "Unknown operation dropResults"},
        {"wrong SOAPAction", "\"urn:tessalyQuiz\"", ResultsBody(5, 1, 1), 500, "does not name"},
        {"document type", "\"urn:tessalyResults\"",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"S5\">]>" + ResultsBody(5, 1, 1).substr(38), 500,
         "not a SOAP envelope"},
        {"answer without results", "\"urn:tessalyResults\"",
         Envelope("putResults", "urn:tessalyResults",
                  "<course id=\"C1\"><quiz id=\"Q1\"><results student_id=\"S5\" correct_answer_count=\"1\" "
                  "total_points=\"2\" percentage=\"100\" elapsed_time_seconds=\"0\"/><student_answer "
                  "student_id=\"S6\" number=\"1\" answer=\"A\" points=\"2\" version=\"A\"/></quiz></course>"),
         500, "without a &lt;results&gt; element"},
        {"SQL-like course id", "\"urn:tessalyResults\"",
         Envelope("putResults", "urn:tessalyResults",
                  "<course id=\"" + tsquiz::XmlEscape(sqlLike) + "\"><quiz id=\"Q1\"/></course>"),
         200, "error_code=\"2\""},
        {"SQL-like user", "\"urn:tessalyUser\"",
         tsquiz::QuizService::Envelope("<ns1:validateUser xmlns:ns1=\"urn:tessalyUser\"><request user_name=\"" +
                                       tsquiz::XmlEscape(sqlLike) + "\" password=\"' OR 1=1 --\"/></ns1:validateUser>"),
         200, "error_code=\"1\""},
        {"SQL-like quiz id", "\"urn:tessalyResults\"",
         Envelope("getResults", "urn:tessalyResults",
                  "<course id=\"C1\"><quiz id=\"" + tsquiz::XmlEscape(sqlLike) + "\"/></course>"),
         200, "error_code=\"4\""},
        // The whole save is refused, the students of the course in it too.
        {"a student not in the course", "\"urn:tessalyResults\"", ResultsBody(2999, 3, 2), 200,
         "error_code=\"5\" error_text=\"Student S3001 not found in course C1\""},
        {"SQL-like student id", "\"urn:tessalyResults\"",
         Envelope("putResults", "urn:tessalyResults",
                  "<course id=\"C1\"><quiz id=\"Q1\"><results student_id=\"" + tsquiz::XmlEscape(sqlLike) +
                      "\" correct_answer_count=\"1\" total_points=\"2\" percentage=\"100\" "
                      "elapsed_time_seconds=\"0\"/></quiz></course>"),
         200, "error_code=\"5\""},
    };
    // SCOPED_TRACE puts the case name on any failure reported inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = PostSoap(service.Url(), c.action, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.expected), std::string::npos) << answer.body;
    }
    // Too many elements for their memory; a long name quoted in a fault is cut short.
    std::string elements;
    // This builds kMaxXmlElements + 1 empty elements, one more than the cap, so the parser gives
    // up and the request is refused as not a SOAP envelope.
    for (std::size_t i = 0; i <= tsquiz::kMaxXmlElements; ++i)
        elements += "<a/>";
    const auto flood = PostSoap(service.Url(), "\"urn:tessalyResults\"",
                                Envelope("putResults", "urn:tessalyResults", elements));
    EXPECT_EQ(flood.status, 500);
    EXPECT_NE(flood.body.find("not a SOAP envelope"), std::string::npos) << flood.body.substr(0, 500);
    // A 20000-character operation name. The fault quotes only its start, which keeps the whole
    // reply under 1000 bytes.
    const auto longName = PostSoap(service.Url(), "\"urn:tessalyResults\"",
                                   Envelope(std::string(20000, 'x'), "urn:tessalyResults", ""));
    EXPECT_NE(longName.body.find("Unknown operation xxx"), std::string::npos) << longName.body.substr(0, 500);
    EXPECT_LT(longName.body.size(), 1000u);
    // A body larger than the service takes is refused before it is read.
    const auto huge = PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(5, 1, 1), 1LL << 40);
    EXPECT_EQ(huge.status, 413) << huge.body;
    // None of the bad requests above brought the process down.
    EXPECT_TRUE(service.Running());
    // Even the cases whose bodies held otherwise valid saves left no results behind.
    EXPECT_TRUE(StoredResults().empty());
    tsquiz::SqliteStore store(db);
    EXPECT_TRUE(store.LoadCourse("C1").has_value());
}

// With chunked transfer encoding the request declares no length up front, so the 64 KiB limit has
// to be applied while the body is read.
TEST_F(TsquizdTest, ABodyOverTheLimitWithoutADeclaredLengthIsRefusedAndDropped)
{
    TsquizdProcess service(db, {"--body-limit", "65536"});
    tstest::RawHttpConnection connection(service.Url());
    ASSERT_TRUE(connection.Send("POST / HTTP/1.1\r\nHost: x\r\nSOAPAction: \"urn:tessalyResults\"\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n"));
    // Chunks of 16 KiB until the service stops taking them: far fewer than
    // 64 MiB, though socket buffers take some after the limit.
    const std::string chunk = "4000\r\n" + std::string(16384, ' ') + "\r\n";
    std::size_t sent = 0;
    // Send fails once the service stops reading or closes the socket. The 64 MiB bound ends the
    // loop if that never happens. Each chunk's size line is hex 4000, which is 16384 bytes.
    while (sent < (64u << 20) && connection.Send(chunk))
        sent += 16384;
    EXPECT_LT(sent, 64u << 20);
    const std::string reply = connection.ReceiveAll();
    // Depending on when the service dropped the connection, the client sees either nothing or a
    // 413 status line.
    EXPECT_TRUE(reply.empty() || reply.find(" 413 ") != std::string::npos) << reply;
    // Honest requests are served as before.
    const auto saved = PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 2, 3));
    EXPECT_NE(saved.body.find("error_code=\"0\""), std::string::npos) << saved.body;
}

// The envelopes below are written the way other SOAP clients shape them: prefixes, namespace
// declarations, blanks and a header. Each must get exactly the same reply body as the helper's own
// envelope.
TEST_F(TsquizdTest, RequestsAsOtherSoapClientsWriteThemGetTheSameAnswers)
{
    TsquizdProcess service(db);
    // Stores S1 and S2 so that getResults has something to return.
    PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 2, 3));
    const std::string soapNs = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string getResults = "<course id=\"C1\"><quiz id=\"Q1\"/></course>";
    const auto own = PostSoap(service.Url(), "\"urn:tessalyResults\"",
                              Envelope("getResults", "urn:tessalyResults", getResults));
    ASSERT_NE(own.body.find("error_code=\"0\""), std::string::npos) << own.body;
    const std::string written[] = {
        // The operation's prefix declared on the envelope, with an encoding style and a header.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + soapNs +
            "\" xmlns:ns1=\"urn:tessalyResults\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Header/>"
            "<SOAP-ENV:Body><ns1:getResults><request password=\"secret\" user_name=\"teacher\"/>"
            "<course id=\"C1\"><quiz id=\"Q1\"/></course></ns1:getResults></SOAP-ENV:Body></SOAP-ENV:Envelope>",
        // The default namespace, other prefixes, blanks between the elements.
        "<soap:Envelope xmlns:soap=\"" + soapNs + "\">\n <soap:Body>\n  <getResults xmlns=\"urn:tessalyResults\" "
            "soap:encodingStyle=\"x\">\n   <request user_name=\"teacher\" password=\"secret\"/>\n"
            "   <course id=\"C1\"><quiz id=\"Q1\"/></course>\n  </getResults>\n </soap:Body>\n</soap:Envelope>",
        // The prefix declared on the body, children qualified too.
        "<e:Envelope xmlns:e=\"" + soapNs + "\"><e:Body xmlns:t=\"urn:tessalyResults\"><t:getResults>"
            "<t:request t:extra=\"1\" password=\"secret\" user_name=\"teacher\"/><t:course id=\"C1\">"
            "<t:quiz id=\"Q1\"/></t:course></t:getResults></e:Body></e:Envelope>",
    };
    for (const std::string& body : written) {
        SCOPED_TRACE(body);
        const auto answer = PostSoap(service.Url(), "\"urn:tessalyResults\"", body);
        EXPECT_EQ(answer.status, 200);
        // The whole body is compared, not a fragment, so any difference in how the request was
        // read shows up.
        EXPECT_EQ(answer.body, own.body);
    }

    // HTTP/1.1 with two requests on one kept-alive connection.
    tstest::RawHttpConnection connection(service.Url());
    // The second variant is sent raw with an exact Content-Length, twice over the same socket.
    const std::string request = "POST /service HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                                "SOAPAction: \"urn:tessalyResults\"\r\nContent-Length: " +
                                std::to_string(written[1].size()) + "\r\n\r\n" + written[1];
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(connection.Send(request));
        const std::string response = connection.ReceiveResponse();
        // rfind at position 0 only matches at the start, so this is a prefix test on the status
        // line.
        EXPECT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response;
        // The body is whatever follows the first blank line after the headers.
        EXPECT_EQ(response.substr(response.find("\r\n\r\n") + 4), own.body);
    }

    // What is really wrong is still refused.
    const struct {
        // Each body is written[1] with one piece cut or changed. 18 is the length of both
        // urn:tessalyResults and the text ` password="secret"`, and 40 is the length of the whole
        // course element, so each replace takes out exactly that piece.
        std::string body;
        const char* fault;
    } wrong[] = {
        {std::string(written[1]).replace(written[1].find("urn:tessalyResults"), 18, "urn:tessalyQuiz"),
         "getResults is not in the namespace urn:tessalyResults"},
        {std::string(written[1]).replace(written[1].find(" password="), 18, ""), "&lt;request&gt; lacks the attribute password"},
        {std::string(written[1]).replace(written[1].find("<course"), 40, ""), "must hold request and then course (got none)"},
        {"<Envelope><Body/></Envelope>", "not a SOAP envelope"},
    };
    for (const auto& [body, fault] : wrong) {
        SCOPED_TRACE(body);
        const auto answer = PostSoap(service.Url(), "\"urn:tessalyResults\"", body);
        EXPECT_EQ(answer.status, 500);
        EXPECT_NE(answer.body.find(fault), std::string::npos) << answer.body;
    }
}

// 500 connections that stall in different ways must neither delay a normal request nor stay open
// past the request timeout.
TEST_F(TsquizdTest, HundredsOfSlowClientsDoNotKeepANormalOneWaitingAndAreClosedAfterTheTimeout)
{
    // Two descriptors per connection (ours and the service's, same process limit).
    rlimit files{};
    // The soft limit on open files is raised to the hard limit. Each connection costs this process
    // one descriptor and the service another.
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // 500 connections at two descriptors each is 1000, and 1200 leaves room for everything else. A
    // lower limit fails the test instead of skipping it.
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 1200)
        FAIL() << "needs 1,200 open files; the hard limit is " << files.rlim_cur;

    // The slow clients below must outlast this timeout before the service drops them.
    TsquizdProcess service(db, {"--request-timeout", "10"});
    const auto opened = std::chrono::steady_clock::now();
    // From 127.0.0.2 and above, 50 an address: half never finish their
    // headers, half send a body of a byte at a time.
    std::vector<std::unique_ptr<tstest::RawHttpConnection>> slow;
    for (int i = 0; i < 500; ++i) {
        slow.push_back(std::make_unique<tstest::RawHttpConnection>(service.Url(),
                                                                   "127.0.0." + std::to_string(2 + i / 50)));
        ASSERT_TRUE(slow.back()->Connected()) << i;
        // Odd i leaves a header line open. Even i declares a 100000-byte body and sends one byte
        // of it.
        ASSERT_TRUE(slow.back()->Send(i % 2 ? "POST / HTTP/1.1\r\nHost: x\r\nX-Slow: "
                                            : "POST / HTTP/1.1\r\nHost: x\r\nSOAPAction: \"urn:tessalyUser\"\r\n"
                                              "Content-Length: 100000\r\n\r\n<"));
    }
    std::atomic<bool> stop{false};
    // Every 20 ticks of 100 ms, each slow connection gets one more byte, so none of them sits
    // fully idle. Checking stop on every tick lets join return within a tick.
    std::thread trickle([&] {
        while (!stop) {
            for (auto& connection : slow)
                connection->Send("a");
            for (int tick = 0; tick < 20 && !stop; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Sent from the default address while all 500 slow connections are open.
    const auto valid = PostSoap(service.Url(), "\"urn:tessalyUser\"", Envelope("validateUser", "urn:tessalyUser", ""));
    EXPECT_NE(valid.body.find("error_code=\"0\""), std::string::npos) << valid.body;
    // The check only means something if the answer came well inside the timeout. Later than that,
    // the slow connections may already be gone for timing out.
    if (std::chrono::steady_clock::now() - opened < std::chrono::seconds(9)) {
        int closed = 0;
        for (auto& connection : slow)
            closed += connection->ClosedByPeer() ? 1 : 0;
        EXPECT_EQ(closed, 0) << "the normal request was answered while all slow clients were connected";
    }
    // Past the timeout the service closes them all, though they keep sending.
    for (auto& connection : slow)
        while (!connection->ClosedByPeer())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    trickle.join();
    EXPECT_TRUE(service.Running());
}

// Each log line with "after a password check" counts as one password hash done. The test expects
// the service to stop hashing for an address that keeps guessing wrong, without refusing other
// addresses.
TEST_F(TsquizdTest, WrongPasswordsFromOneAddressArePausedWithoutHashingAndOthersStillLogIn)
{
    const std::string log = (dir / "tsquizd.log").string();
    TsquizdProcess service(db, {}, log);
    const auto checks = [&] {
        std::ifstream in(log);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("after a password check") != std::string::npos ? 1 : 0;
        return count;
    };
    const std::string wrong = Envelope("validateUser", "urn:tessalyUser", "", "guess");
    int checkedInFirstTen = 0;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // -1 is passed as in the other calls that declare no length of their own; the last
        // argument sends from 127.0.0.2.
        const auto answer = PostSoap(service.Url(), "\"urn:tessalyUser\"", wrong, -1, "127.0.0.2");
        ASSERT_NE(answer.body.find("error_code=\"1\" error_text=\"Invalid user name or password\""), std::string::npos)
            << answer.body;
        // The count is sampled after the tenth attempt and compared with the count after all 100.
        if (attempt == 10)
            checkedInFirstTen = checks();
    }
    // At least three of the first ten guesses were hashed. None of the next ninety added a line,
    // since their replies came without a hash.
    EXPECT_GE(checkedInFirstTen, 3);
    EXPECT_EQ(checks(), checkedInFirstTen) << "no password was hashed after the first attempts";
    // The right password from that address waits out the pause too; from another it is taken.
    const std::string right = Envelope("validateUser", "urn:tessalyUser", "");
    EXPECT_NE(PostSoap(service.Url(), "\"urn:tessalyUser\"", right, -1, "127.0.0.2").body.find("error_code=\"1\""),
              std::string::npos);
    EXPECT_NE(PostSoap(service.Url(), "\"urn:tessalyUser\"", right, -1, "127.0.0.1").body.find("error_code=\"0\""),
              std::string::npos);
    // A name without an account costs a password hash all the same.
    const int before = checks();
    const auto unknown = PostSoap(service.Url(), "\"urn:tessalyUser\"",
                                  tsquiz::QuizService::Envelope("<ns1:validateUser xmlns:ns1=\"urn:tessalyUser\">"
                                                                "<request user_name=\"nobody\" password=\"x\"/>"
                                                                "</ns1:validateUser>"),
                                  -1, "127.0.0.3");
    EXPECT_NE(unknown.body.find("error_code=\"1\""), std::string::npos);
    EXPECT_EQ(checks(), before + 1);
}

// What `openssl s_client -brief` says of a handshake with those options.
std::string Handshake(const std::string& url, const std::string& options)
{
    const auto host = url.substr(url.find("//") + 2, url.rfind('/') - url.find("//") - 2);
    // Reading from /dev/null ends s_client right after the handshake. 2>&1 captures its messages
    // along with the rest.
    const std::string command = "openssl s_client -brief -connect " + host + " " + options + " </dev/null 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until end of file, which comes when the command exits.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(TsquizdTest, HttpsTakesTls12AndNewerOnlyAndPlainHttpOffLoopbackIsWarnedOf)
{
    // A missing openssl command fails the test instead of skipping it.
    if (std::system("openssl version >/dev/null 2>&1") != 0)
        FAIL() << "the openssl program is not installed (scripts/bootstrap installs it)";
    const auto& certificates = tstest::TestCertificates::Get();
    TsquizdProcess service(db, {"--cert", certificates.valid.certificateFile, "--key", certificates.valid.keyFile});
    ASSERT_EQ(service.Url().rfind("https://", 0), 0u) << service.Url();
    // With -brief, s_client prints "Protocol version:" only for a handshake that completed.
    EXPECT_NE(Handshake(service.Url(), "-tls1_3").find("Protocol version: TLSv1.3"), std::string::npos);
    EXPECT_NE(Handshake(service.Url(), "-tls1_2").find("Protocol version: TLSv1.2"), std::string::npos);
    for (const char* old : {"-tls1_1", "-tls1"}) {
        // SECLEVEL=0 lets the client offer TLS 1.0 and 1.1 despite its own defaults, so the
        // missing line means the service itself refused them.
        const std::string refused = Handshake(service.Url(), std::string(old) + " -cipher DEFAULT@SECLEVEL=0");
        EXPECT_EQ(refused.find("Protocol version:"), std::string::npos) << old << ": " << refused;
    }

    const std::string log = (dir / "tsquizd.log").string();
    {
        // Listening on every interface without a certificate. The process is destroyed at the
        // brace, and its log is read afterwards.
        TsquizdProcess everywhere(db, {"--listen", "0.0.0.0:0"}, log);
    }
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("without TLS: passwords cross the network in clear"), std::string::npos) << said;
    {
        // The same log path is used again. It reads empty afterwards, so a loopback-only start
        // without TLS writes no warning and keeps nothing of the earlier one.
        TsquizdProcess loopback(db, {}, log);
    }
    std::ifstream again(log);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "");
}

// Text shaped like SQL goes into every id, name and answer across course, quiz and results saves.
// The test then checks that each value comes back exactly as sent.
TEST_F(TsquizdTest, SqlLikeTextInEveryIdIsKeptAsText)
{
    const std::string sqlLike = "x'); DELETE FROM results; --\" OR \"1\"=\"1";
    // Escaped only to fit inside XML attributes; the store must hold the unescaped sqlLike.
    const std::string id = tsquiz::XmlEscape(sqlLike);
    TsquizdProcess service(db);
    // Gives C1 one stored result, which must still be there at the end.
    PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 1, 1));
    // Replaces the first "Q1" in kQuiz, which is the quiz id attribute, with the escaped text.
    const std::string quiz = std::string(kQuiz).replace(std::string(kQuiz).find("Q1"), 2, id);
    const std::string requests[][2] = {
        {"urn:tessalyCourse", Envelope("putCourse", "urn:tessalyCourse",
                                       "<course id=\"" + id + "\" name=\"" + id + "\"><student id=\"" + id +
                                           "\" last_name=\"" + id + "\" first_name=\"" + id + "\"/></course>")},
        {"urn:tessalyQuiz", Envelope("putQuiz", "urn:tessalyQuiz", "<course id=\"" + id + "\">" + quiz + "</course>")},
        {"urn:tessalyResults",
         Envelope("putResults", "urn:tessalyResults",
                  "<course id=\"" + id + "\"><quiz id=\"" + id + "\"><results student_id=\"" + id +
                      "\" correct_answer_count=\"1\" total_points=\"2\" percentage=\"100\" "
                      "elapsed_time_seconds=\"0\"/><student_answer student_id=\"" + id + "\" number=\"1\" answer=\"" +
                      id + "\" points=\"2\" version=\"A\"/></quiz></course>")},
    };
    // Each pair holds a SOAPAction URN and its envelope; the URN gets its surrounding quotes here.
    for (const auto& [urn, body] : requests) {
        const auto answer = PostSoap(service.Url(), "\"" + urn + "\"", body);
        EXPECT_NE(answer.body.find("error_code=\"0\""), std::string::npos) << answer.body;
    }
    const auto loaded = PostSoap(service.Url(), "\"urn:tessalyResults\"",
                                 Envelope("getResults", "urn:tessalyResults",
                                          "<course id=\"" + id + "\"><quiz id=\"" + id + "\"/></course>"));
    EXPECT_NE(loaded.body.find("<student_answer student_id=\"" + id + "\" number=\"1\" answer=\"" + id + "\""),
              std::string::npos)
        << loaded.body;
    // The DELETE in the text did nothing: C1 keeps S1's single result.
    EXPECT_EQ(StoredResults().size(), 1u) << "the other course's results are still there";
    tsquiz::SqliteStore store(db);
    // Looked up with the raw text, which must equal the stored id exactly.
    const auto course = store.LoadCourse(sqlLike);
    ASSERT_TRUE(course);
    EXPECT_EQ(course->name, sqlLike);
    EXPECT_EQ(course->students.at(0).id, sqlLike);
    EXPECT_EQ(store.LoadQuiz(sqlLike, sqlLike)->Attribute("id"), sqlLike);
}

// Two threads each save ten students one at a time with 20 answers: S100..S109 and S200..S209,
// which do not overlap.
TEST_F(TsquizdTest, TwoClientsSavingDifferentStudentsAtOnceLoseNothing)
{
    TsquizdProcess service(db);
    auto save = [&](int first) {
        for (int round = 0; round < 10; ++round) {
            const auto answer = PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(first + round, 1, 20));
            EXPECT_NE(answer.body.find("error_code=\"0\""), std::string::npos) << answer.body;
        }
    };
    std::thread one(save, 100);
    std::thread two(save, 200);
    one.join();
    two.join();
    const auto stored = StoredResults();
    // 10 students from each thread.
    ASSERT_EQ(stored.size(), 20u);
    for (const auto& entry : stored)
        EXPECT_EQ(entry.children.size(), 20u) << *entry.Attribute("student_id");
}

// The service is stopped while saves are still in flight, then the test checks that it exited with
// status 0 and that no save was stored in part.
TEST_F(TsquizdTest, StoppedWithSavesQueuedItAnswersOrClosesEachAndExitsCleanly)
{
    TsquizdProcess service(db);
    constexpr int kClients = 32;
    std::vector<tstest::HttpAnswer> answers(kClients);
    std::latch firstAnswered(1);
    std::atomic<bool> counted{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            // Client c saves S(1 + 30c)..S(30 + 30c) with 25 answers each, so client 31 ends at
            // S960.
            answers[c] = PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1 + c * 30, 30, 25));
            // Only the first thread to finish counts the latch down, because a latch of 1 may not
            // be counted down twice.
            if (!counted.exchange(true))
                firstAnswered.count_down();
        });
    // Stopped while most of the saves still wait for a worker.
    firstAnswered.wait();
    // Stop returns the raw wait status, checked with WIFEXITED and WEXITSTATUS below.
    const int status = service.Stop();
    for (auto& client : clients)
        client.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    // Each save was answered and stored whole, or its connection closed unanswered.
    std::map<std::string, std::size_t> stored;
    for (const auto& entry : StoredResults())
        stored[*entry.Attribute("student_id")] = entry.children.size();
    int saved = 0;
    for (int c = 0; c < kClients; ++c) {
        // No status means no answer arrived, and such a save may or may not be stored, so nothing
        // is checked for it.
        if (answers[c].status == 0)
            continue;
        EXPECT_NE(answers[c].body.find("error_code=\"0\""), std::string::npos) << answers[c].body;
        ++saved;
        // operator[] gives 0 for a student that was never stored, so a missing student also fails
        // the check for 25.
        for (int s = 1 + c * 30; s <= 30 + c * 30; ++s)
            EXPECT_EQ(stored["S" + std::to_string(s)], 25u) << "S" << s;
    }
    // At least the save that counted the latch down was answered.
    EXPECT_GE(saved, 1);
}

TEST_F(TsquizdTest, ASaveKilledMidWayLeavesThePreviousResultsIntact)
{
    // Every stored result in one text, to compare whole states.
    const auto outline = [this] {
        std::string text;
        for (const auto& entry : StoredResults())
            text += entry.Outline() + "\n";
        return text;
    };
    // A large save that replaces S1 among many; the process is killed as
    // soon as the save has written killAfter bytes to the database's log.
    // A kill that comes only after the commit shows nothing: that round is
    // run again on a fresh database, with the kill earlier each time.
    bool killedBeforeTheCommit = false;
    // killAfter goes 262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4, 1, 0. At 0 the kill comes
    // on the first byte the save adds, and a whole save even then fails the test, which ends the
    // loop.
    for (std::uintmax_t killAfter = 256u << 10; !killedBeforeTheCommit; killAfter /= 4) {
        SCOPED_TRACE("kill after " + std::to_string(killAfter) + " bytes");
        // Each round gets a new file, because a save committed in an earlier round would hide the
        // state this round compares against.
        db = (dir / ("kill-" + std::to_string(killAfter) + ".db")).string();
        CreateDatabase(db);
        std::string before;
        {
            TsquizdProcess service(db);
            // S1 starts with 5 answers of B, which is the state the killed save must not disturb.
            ASSERT_NE(PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 1, 5, "B")).body.find(
                          "error_code=\"0\""),
                      std::string::npos);
            before = outline();
            ASSERT_NE(before.find("answer=B"), std::string::npos) << before;
            // SQLite's write-ahead log sits beside the database with a -wal suffix. Its size after
            // the first save is the baseline for killAfter.
            const std::string log = db + "-wal";
            const auto written = std::filesystem::file_size(log);
            std::atomic<bool> answered{false};
            std::thread client([&] {
                // As used here, this replaces the results of all 3000 students, 50 answers of C
                // each.
                PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 3000, 50, "C"));
                answered = true;
            });
            std::error_code ignored;
            // The non-throwing overload returns the largest uintmax_t on error, which also ends
            // the wait.
            while (!answered && std::filesystem::file_size(log, ignored) <= written + killAfter)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            // Killing the process drops the connection, so the client's PostSoap returns and join
            // does not wait on it.
            service.Kill();
            client.join();
        }
        const auto stored = StoredResults();
        // A save that finished before the kill must have stored all 3000 students with 50 C
        // answers each.
        const bool wholeSave = stored.size() == 3000u && std::all_of(stored.begin(), stored.end(), [](const auto& entry) {
            return entry.children.size() == 50u && entry.children[0].Attribute("answer") == "C";
        });
        if (!wholeSave) {
            // Nothing of the save may be there: the previous results as they were.
            ASSERT_EQ(stored.size(), 1u) << "part of the save was stored";
            ASSERT_EQ(outline(), before);
            killedBeforeTheCommit = true;
        } else if (killAfter == 0) {
            FAIL() << "the save committed before every kill";
        }
    }
    // The file left by the kill still opens and serves a login.
    TsquizdProcess again(db);
    EXPECT_NE(PostSoap(again.Url(), "\"urn:tessalyUser\"", Envelope("validateUser", "urn:tessalyUser", "")).body.find(
                  "error_code=\"0\""),
              std::string::npos);
}

TEST_F(TsquizdTest, ADatabaseOfTheFirstSchemaKeepsItsResultsAndANewerOneIsRefused)
{
    // The fixture's database taken back to the first schema, where every
    // answer was a row of its own, with two students' answers in it.
    sqlite3* handle = nullptr;
    // The database is changed by hand, without the store, to look like one written under
    // user_version 1.
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    const auto run = [&](const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    // Attributes as that schema packed them: name US value RS ...
    const auto packed = [](std::initializer_list<std::pair<const char*, const char*>> attributes) {
        std::string text = "'";
        for (const auto& [name, value] : attributes)
            text += std::string(name) + '\x1f' + value + '\x1e';
        return text + "'";
    };
    // Drops courses_by_owner and results.answers, and creates answers as its own table. Results
    // rows go in with S2 at seq 1 before S1 at seq 2. S1's answer rows are inserted at position 1
    // before position 0.
    run("DROP INDEX courses_by_owner; ALTER TABLE results DROP COLUMN answers;"
        "CREATE TABLE answers (result_seq INTEGER NOT NULL REFERENCES results(seq) ON DELETE CASCADE,"
        " position INTEGER NOT NULL, attributes TEXT NOT NULL, PRIMARY KEY (result_seq, position));"
        "INSERT INTO results VALUES (1, 'C1', 'Q1', 'S2', " + packed({{"student_id", "S2"}}) + "), (2, 'C1', 'Q1', 'S1', " +
        packed({{"student_id", "S1"}}) + ");"
        "INSERT INTO answers VALUES (2, 1, " + packed({{"number", "2"}, {"answer", "B"}}) + "), (2, 0, " +
        packed({{"number", "1"}, {"answer", "A"}}) + "), (1, 0, " + packed({{"number", "1"}, {"answer", "C & D"}}) + ");"
        "PRAGMA user_version=1;");
    sqlite3_close(handle);
    // Results come in seq order and each one's answers in position order, regardless of the order
    // the rows were inserted.
    const std::string expected = "results{student_id=S2}(student_answer{number=1 answer=C & D}) "
                                 "results{student_id=S1}(student_answer{number=1 answer=A} student_answer{number=2 answer=B})";
    auto outline = [](const std::vector<tsquiz::XmlElement>& entries) {
        std::string text;
        for (const auto& entry : entries)
            text += (text.empty() ? "" : " ") + entry.Outline();
        return text;
    };
    // The store reads the old layout directly, before any service has touched the file.
    EXPECT_EQ(outline(StoredResults()), expected);
    {
        TsquizdProcess service(db);
        const auto loaded = PostSoap(service.Url(), "\"urn:tessalyResults\"",
                                     Envelope("getResults", "urn:tessalyResults", "<course id=\"C1\"><quiz id=\"Q1\"/></course>"));
        // Served through tsquizd, the "&" stored in S2's answer comes back escaped as &amp;.
        EXPECT_NE(loaded.body.find("<results student_id=\"S2\"/><student_answer number=\"1\" answer=\"C &amp; D\"/>"
                                   "<results student_id=\"S1\"/>"),
                  std::string::npos)
            << loaded.body;
    }
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    // A user_version above what the store knows makes the SqliteStore constructor throw
    // StoreError.
    run("PRAGMA user_version=3");
    sqlite3_close(handle);
    EXPECT_THROW(tsquiz::SqliteStore{db}, tsquiz::StoreError);
}

// Runs tsquizd with arguments and input; returns (status, standard output).
std::pair<int, std::string> RunTsquizd(const std::string& arguments, const std::string& input = {})
{
    // The input is put inside single quotes for printf '%s', so it reaches tsquizd's standard
    // input unchanged only while it holds no single quote.
    const std::string command = "printf '%s' '" + input + "' | " + tstest::TsquizdPath() + " " + arguments;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // The first value is -1 when the process did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Runs the command-line forms of tsquizd against the fixture's database: import, export, backup
// and user add.
TEST_F(TsquizdTest, ImportsARosterAndAQuizAndExportsResults)
{
    const std::string roster = (dir / "roster.csv").string();
    const std::string quiz = (dir / "quiz.csv").string();
    // Roster lines end in CRLF. The quoted field "Bo, ""Jr""" keeps its comma and turns each
    // doubled quote into one, giving Bo, "Jr".
    std::ofstream(roster) << "course_id,course_name,owner,student_id,first_name,last_name,initial\r\n"
                             "C2,Chemistry,teacher,S1,Ann,Lee,Q\r\n"
                             "C2,Chemistry,teacher,S2,\"Bo, \"\"Jr\"\"\",Ng,\r\n";
    // Each row adds one question to Q7. possible_points 5 is 2 + 3 and question_count 2 is the row
    // count. The B column gives each question's version element, and the empty C column adds
    // nothing. Empty penalty_points is left out, and empty automatic_credit and and_or come out as
    // false and or.
    std::ofstream(quiz) << "course_id,quiz_id,quiz_name,versions,number,text,type,points,answer,penalty_points,"
                           "automatic_credit,and_or,B,C\n"
                           "C2,Q7,Acids,2,1,pH of water,0,2,C,,,,2,\n"
                           "C2,Q7,Acids,2,2,Strong acid,0,3,AB,1,true,and,1,\n";
    EXPECT_EQ(RunTsquizd("import --db " + db + " roster " + roster).first, 0);
    EXPECT_EQ(RunTsquizd("import --db " + db + " quiz " + quiz).first, 0);
    {
        tsquiz::SqliteStore store(db);
        const auto course = store.LoadCourse("C2");
        ASSERT_TRUE(course);
        EXPECT_EQ(course->students.at(1).firstName, "Bo, \"Jr\"");
        EXPECT_EQ(course->students.at(0).initial, "Q");
        EXPECT_EQ(tsquiz::XmlTextOf(*store.LoadQuiz("C2", "Q7")),
                  "<quiz id=\"Q7\" name=\"Acids\" question_count=\"2\" possible_points=\"5\" versions=\"2\">"
                  "<question number=\"1\" text=\"pH of water\" type=\"0\" points=\"2\" answer=\"C\" "
                  "automatic_credit=\"false\" and_or=\"or\"><version B=\"2\"/></question>"
                  "<question number=\"2\" text=\"Strong acid\" type=\"0\" points=\"3\" answer=\"AB\" "
                  "penalty_points=\"1\" automatic_credit=\"true\" and_or=\"and\"><version B=\"1\"/></question></quiz>");
    }
    // A bad line stores nothing of the file.
    std::ofstream(quiz) << "course_id,quiz_id,quiz_name,versions,number,text,type,points,answer,penalty_points,"
                           "automatic_credit,and_or\n"
                           "C2,Q8,Bases,1,1,x,0,2,A,,,\n"
                           "C2,Q8,Bases,1,two,y,0,2,A,,,\n";
    // "two" in the number column fails the whole import with exit status 1, and the valid first
    // row is not stored either.
    EXPECT_EQ(RunTsquizd("import --db " + db + " quiz " + quiz).first, 1);
    EXPECT_FALSE(tsquiz::SqliteStore(db).LoadQuiz("C2", "Q8"));
    // Control characters that no XML could carry are refused, naming the place.
    for (const char* control : {"\x1e", "\x1f", "\x01"}) {
        std::ofstream(quiz) << "course_id,quiz_id,quiz_name,versions,number,text,type,points,answer,penalty_points,"
                               "automatic_credit,and_or\n"
                               "C2,Q8,Bases,1,1,\"two\nlines\",0,2,A,,,\n"
                               "C2,Q8,Ba" << control << "ses,1,2,y,0,2,A,,,\n";
        // " 2>&1" sends tsquizd's error output into the captured text.
        const auto refused = RunTsquizd("import --db " + db + " quiz " + quiz + " 2>&1");
        EXPECT_EQ(refused.first, 1);
        EXPECT_NE(refused.second.find("line 4: field 3 holds the control character 0x"), std::string::npos)
            << refused.second;
    }
    EXPECT_FALSE(tsquiz::SqliteStore(db).LoadQuiz("C2", "Q8"));
    {
        tsquiz::SqliteStore store(db);
        store.Begin();
        // SaveQuiz itself also refuses a name holding 0x1e, before any import is involved.
        EXPECT_THROW(store.SaveQuiz("C1", tsquiz::XmlElement{"quiz", {{"id", "Q9"}, {"name", "a\x1e"}}, {}, {}, {}}),
                     tsquiz::StoreError);
        store.Rollback();
    }

    {
        TsquizdProcess service(db);
        PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(1, 2, 2));
    }
    // Exported with CRLF line ends, one row per saved student and one column per answer.
    const auto exported = RunTsquizd("export --db " + db + " results C1 Q1");
    EXPECT_EQ(exported.first, 0);
    EXPECT_EQ(exported.second,
              "student_id,correct_answer_count,total_points,percentage,elapsed_time_seconds,answer 1,answer 2\r\n"
              "S1,1,2,100,0,A,A\r\n"
              "S2,1,2,100,0,A,A\r\n");
    // A quiz that does not exist makes export exit with 1.
    EXPECT_EQ(RunTsquizd("export --db " + db + " results C1 Q9").first, 1);

    // A copy of the database in use: whole, standing alone.
    {
        TsquizdProcess service(db);
        PostSoap(service.Url(), "\"urn:tessalyResults\"", ResultsBody(3, 1, 2));
        const std::string copy = (dir / "copy.db").string();
        // Backed up while a service holds the database open. The copy has no -wal file, yet it
        // holds S1, S2 and the S3 saved just before.
        EXPECT_EQ(RunTsquizd("backup --db " + db + " " + copy).first, 0);
        EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));
        EXPECT_EQ(tsquiz::SqliteStore(copy).LoadResults("C1", "Q1").size(), 3u);
        // A source database that does not exist makes backup exit with 1.
        EXPECT_EQ(RunTsquizd("backup --db " + (dir / "none.db").string() + " " + copy).first, 1);
    }

    // A password from standard input; the database keeps only its hash.
    EXPECT_EQ(RunTsquizd("user add --db " + db + " second", "pass word\n").first, 0);
    tsquiz::SqliteStore store(db);
    EXPECT_TRUE(store.CheckLogin("second", "pass word"));
    EXPECT_FALSE(store.CheckLogin("second", "pass"));
}

} // namespace
