// `tsstation serve` through real processes: the web interface's security
// (token on every URL, Origin on every change, the password kept nowhere)
// and a job driven over HTTP against tsquizd and tsreadersim, its sheets
// arriving live by server-sent events.
#include "ServeClient.h"
#include "StationFixture.h"

#include <fstream>
#include <set>

namespace stationtest {
namespace {

// Counts every place `part` starts, overlapping ones included, because each search resumes one
// character past the last hit; for example, "aaa" holds "aa" twice.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The distinct sheet numbers an event stream has delivered.
std::set<int> SheetsIn(const std::string& events)
{
    // A set, because a sheet's row can arrive twice (once journaled, again once graded) and must
    // count once.
    std::set<int> seen;
    const std::string key = "{\"sequence\":";
    // std::stoi reads only the leading digits after the key and stops at the comma that follows
    // the number.
    for (size_t at = events.find(key); at != std::string::npos; at = events.find(key, at + 1))
        seen.insert(std::stoi(events.substr(at + key.size())));
    return seen;
}

// Each test gets its own `tsstation serve` with an empty jobs directory, and the address and token
// it printed.
class StationServeTest : public StationFixture {
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // The jobs directory must exist before the server starts, and tests put form files into it
        // by name.
        std::filesystem::create_directory(jobs_);
        // Port 0 leaves the port to the system, so the real address is known only from what the
        // server prints.
        server_ = std::make_unique<Spawned>(
            std::vector<std::string>{TSSTATION_PATH, "serve", "--journal-dir", jobs_.string(), "--listen", "127.0.0.1:0"},
            dir_ / "serve");
        ASSERT_TRUE(server_->AwaitOutput("open ")) << server_->Err();
        std::string out = server_->Out();
        std::string url = out.substr(out.find("open ") + 5);
        url = url.substr(0, url.find('\n'));
        base_ = url.substr(0, url.find("/?token="));
        token_ = url.substr(url.find("token=") + 6);
    }

    void TearDown() override
    {
        if (server_) {
            // SIGTERM is the clean way to stop the server, and the test expects it to exit with
            // status 0.
            server_->Kill(SIGTERM);
            EXPECT_EQ(server_->Wait(), 0) << server_->Err();
        }
        StationFixture::TearDown();
    }

    // The cookie is built in the same form as the Set-Cookie that the first page load is checked
    // to send.
    std::string Cookie() const { return "tsstation_token=" + token_; }

    // A GET carries no Origin; a POST carries base_ as its Origin, the server's own, which every
    // change needs.
    HttpReply Get(const std::string& path) { return Keep(Call({"GET", base_ + path, "", Cookie(), ""})); }
    HttpReply Post(const std::string& path, const std::string& body)
    {
        return Keep(Call({"POST", base_ + path, body, Cookie(), base_}));
    }
    // Every reply is kept in replies_, so the last test can search it for the password.
    HttpReply Keep(HttpReply reply)
    {
        replies_ += reply.headers + reply.body;
        return reply;
    }
    std::string SignInBody(const std::string& password) const
    {
        return "{\"service\":\"" + ServiceUrl() + "\",\"user\":\"teacher\",\"password\":\"" + password + "\"}";
    }

    const std::filesystem::path jobs_ = dir_ / "jobs";
    std::unique_ptr<Spawned> server_;
    std::string base_, token_;
    std::string replies_; // every reply's headers and body, to search for the password
};

// The list covers every route, an unknown page and an unsupported method, so the token must be
// checked before any routing.
TEST_F(StationServeTest, EveryUrlWithoutTheRightTokenIsForbiddenAndGivesNoData)
{
    const std::vector<std::pair<std::string, std::string>> urls = {
        {"GET", "/"}, {"GET", "/assets/station.js"}, {"GET", "/api/session"}, {"GET", "/api/jobs"},
        {"GET", "/api/choices"}, {"GET", "/api/report?job=web"},
        {"GET", "/api/job?job=web"}, {"GET", "/api/events?job=web"}, {"GET", "/api/sheet?job=web&sheet=1"},
        {"GET", "/api/report.svg?job=web"}, {"GET", "/api/export?job=web&format=csv"}, {"GET", "/no/such/page"},
        {"POST", "/api/signin"}, {"POST", "/api/check-job"}, {"POST", "/api/new-job"}, {"POST", "/api/start"}, {"POST", "/api/stop"},
        {"POST", "/api/fix"}, {"POST", "/api/upload"}, {"POST", "/api/signout"}, {"PUT", "/api/jobs"}};
    // The wrong token has the real token's length, so a length check alone cannot turn it away.
    const std::string wrong(token_.size(), 'a');
    for (const auto& [method, path] : urls) {
        // Each URL is tried four ways; the 10-character prefix shows that the server compares the
        // whole token.
        for (const auto& [label, url, cookie] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"no token", base_ + path, ""},
                 {"wrong cookie", base_ + path, "tsstation_token=" + wrong},
                 {"wrong query token", base_ + path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + wrong, ""},
                 {"token's prefix", base_ + path, "tsstation_token=" + token_.substr(0, 10)}}) {
            SCOPED_TRACE(method + " " + path + ", " + label);
            // The body and Origin are valid, so only the token can be the reason for the refusal.
            HttpCall call{method, url, "{}", cookie, base_};
            HttpReply reply = Call(call);
            EXPECT_EQ(reply.status, 403);
            // rfind at position 0 returning 0 means the body starts with "forbidden:".
            EXPECT_EQ(reply.body.rfind("forbidden:", 0), 0u) << reply.body;
            EXPECT_NE(reply.headers.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
            // A refused request must not be handed a cookie.
            EXPECT_EQ(reply.headers.find("Set-Cookie"), std::string::npos);
        }
    }
    // The printed address lets the browser in and leaves it the cookie; then the cookie alone does.
    HttpReply first = Call({"GET", base_ + "/?token=" + token_, "", "", ""});
    EXPECT_EQ(first.status, 200);
    EXPECT_NE(first.headers.find("Set-Cookie: tsstation_token=" + token_ + "; Path=/; HttpOnly; SameSite=Strict"),
              std::string::npos) << first.headers;
    EXPECT_NE(first.body.find("<script src=\"/assets/station.js\""), std::string::npos);
    EXPECT_EQ(Get("/assets/station.css").status, 200);
    // A path that climbs out of the assets gets 404, not a file.
    EXPECT_EQ(Get("/assets/../../etc/passwd").status, 404);
}

TEST_F(StationServeTest, AChangeFromAnotherOriginOrWithoutOneIsRefused)
{
    // The origins are a foreign one, "null", none at all, the https form of base_ (substr(4) drops
    // "http"), and base_ with a trailing slash; only the exact base_ is accepted.
    for (const std::string& origin : {std::string("http://evil.example"), std::string("null"), std::string(),
                                      "https" + base_.substr(4), base_ + "/"}) {
        SCOPED_TRACE("Origin: " + origin);
        HttpReply reply = Call({"POST", base_ + "/api/signin", SignInBody(kPassword), Cookie(), origin});
        EXPECT_EQ(reply.status, 403) << reply.body;
        EXPECT_EQ(reply.body.rfind("forbidden:", 0), 0u) << reply.body;
    }
    // The session is still signed out, so none of the refused sign-ins had any effect.
    EXPECT_NE(Get("/api/session").body.find("\"signedIn\":false"), std::string::npos);
    // A GET changes nothing even with the token.
    EXPECT_EQ(Get("/api/signin").status, 404);
    EXPECT_NE(Get("/api/session").body.find("\"signedIn\":false"), std::string::npos);
}

TEST_F(StationServeTest, AFormThatDoesNotFitTheQuizIsShownBeforeAnyJobIsMade)
{
    // Checking a job needs a signed-in session.
    ASSERT_EQ(Post("/api/signin", SignInBody(kPassword)).status, 200);
    // Ten answers of five choices: questions 11 to 25 of the quiz are not read.
    std::string form = "FRM=FS 1 sheet 25\nFRM=MC N N 1 0 6 2 15 11 C 10 10 0123456789\n##SID\n"
                       "FRM=MC N N 1 0 6 12 15 12 C 1 10 ABCDEFGHIJ\n##Version\n";
    // For k = 1 to 10 this writes one five-choice answer per line, 21 to 30, named A1 to A10.
    for (int k = 1; k <= 10; ++k)
        form += "FRM=MC N N 1 0 " + std::to_string(20 + k) + " 2 " + std::to_string(20 + k) + " 6 L 1 5 ABCDE\n##A" +
                std::to_string(k) + "\n";
    std::ofstream(jobs_ / "short.form") << form;
    const std::string choice = "\"course\":\"" + std::string(kCourse) + "\",\"quiz\":\"" + kQuiz + "\"";

    // check-job names the first question the form leaves unread; the "\\n" is a newline as escaped
    // in JSON.
    HttpReply misfit = Post("/api/check-job", "{" + choice + ",\"form\":\"short.form\"}");
    EXPECT_EQ(misfit.status, 422);
    EXPECT_NE(misfit.body.find("the form does not fit quiz 042:\\n  the form does not read question 11\\n"),
              std::string::npos) << misfit.body;
    // new-job is refused for the same reason, and its message runs through question 25.
    HttpReply refused = Post("/api/new-job", "{\"name\":\"short\"," + choice + ",\"form\":\"short.form\",\"com\":\"3\"}");
    EXPECT_EQ(refused.status, 422);
    EXPECT_NE(refused.body.find("the form does not read question 25"), std::string::npos) << refused.body;
    // A refused job leaves no journal and no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(jobs_ / "short.db"));
    EXPECT_FALSE(std::filesystem::exists(jobs_ / "short.db.lock"));
    EXPECT_EQ(Get("/api/jobs").body, "[]");

    // An empty form name is accepted as fitting the quiz.
    HttpReply fits = Post("/api/check-job", "{" + choice + ",\"form\":\"\"}");
    EXPECT_EQ(fits.status, 200) << fits.body;
    EXPECT_NE(fits.body.find("the form fits quiz 042"), std::string::npos) << fits.body;
    // A form name that climbs out of the jobs directory is a bad request.
    EXPECT_EQ(Post("/api/check-job", "{" + choice + ",\"form\":\"../short.form\"}").status, 400);
    // A missing job parameter gives 400, and an unknown job gives 404.
    EXPECT_EQ(Get("/api/job").status, 400);
    EXPECT_EQ(Get("/api/job?job=short").status, 404);
}

TEST_F(StationServeTest, AJobRunsFromTheBrowserInterfaceWithSheetsArrivingLiveAndThePasswordKeptNowhere)
{
    // A wrong password gives 401 and leaves the session signed out, so the choices stay closed.
    HttpReply refused = Post("/api/signin", SignInBody("wrong-password"));
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_NE(Get("/api/session").body.find("\"signedIn\":false"), std::string::npos);
    EXPECT_EQ(Get("/api/choices").status, 401);
    HttpReply signedIn = Post("/api/signin", SignInBody(kPassword));
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_NE(Get("/api/session").body.find("\"signedIn\":true,\"user\":\"teacher\""), std::string::npos);
    // What a new job may be made of, as the service's list objects give it.
    HttpReply choices = Get("/api/choices");
    EXPECT_EQ(choices.body, "{\"courses\":[{\"id\":\"BIO101\",\"title\":\"Biology 101\"}],"
                            "\"quizzes\":[{\"course\":\"BIO101\",\"id\":\"042\",\"title\":\"Cells and tissues\"}]}");

    // 30 sheets: 28 clean ones (student i, the first i % 5 answers wrong), two with two marks on question 3.
    std::vector<std::string> sheets;
    // Sheet i+1 is student i. Versions alternate A and B. The first i % 5 answers are flipped to a
    // wrong choice; for example, i = 3 is version B with three wrong, which gives sequence 4 a
    // total of 88.
    for (int i = 0; i < 30; ++i) {
        SheetSpec s;
        s.student = StudentId(i);
        s.version = i % 2 ? "B" : "A";
        s.answers = KeyAnswers(s.version[0]);
        for (int q = 0; q < i % 5; ++q)
            s.answers[static_cast<size_t>(q)] = s.answers[static_cast<size_t>(q)] == "A" ? "B" : "A";
        // Sheets 29 and 30 (i = 28 and 29) get a double mark on question 3 and go to review.
        if (i >= 28)
            s.answers[2] = "AB";
        sheets.push_back(SheetText(s));
    }
    StartReader(sheets, {"--baud", "38400"});

    // The stream is open before the job exists; it delivers every sheet as it is journaled.
    std::string events;
    // The event stream blocks until its condition holds, so it runs on its own thread, opened
    // before the job is created.
    std::thread reader([&] {
        // A row may come first journaled but not yet graded, and again once graded.
        events = ReadEvents(base_ + "/api/events?job=web", Cookie(), [](const std::string& text) {
            // The read stops only once the final counts have appeared and the blank line that ends
            // that event has arrived.
            size_t all = text.find("\"counts\":{\"scanned\":30,\"graded\":28,\"review\":2");
            return all != std::string::npos && text.find("\n\n", all) != std::string::npos;
        });
    });
    HttpReply created = Post("/api/new-job", "{\"name\":\"web\",\"course\":\"" + std::string(kCourse) +
                                                 "\",\"quiz\":\"" + kQuiz + "\",\"form\":\"\",\"com\":\"3\"}");
    EXPECT_EQ(created.status, 200) << created.body;
    // The thread must be joined before `events` is read, since the thread is what writes it.
    reader.join();
    // The events are added to replies_ so the password search covers them too.
    replies_ += events;
    // 30 distinct sheets, even though rows can repeat.
    EXPECT_EQ(SheetsIn(events).size(), 30u) << events;
    EXPECT_NE(events.find("{\"sequence\":1,\"student\":\"4711000000\",\"name\":\"First0 Last0\",\"version\":\"A\","
                          "\"graded\":true,\"discarded\":false,\"total\":100,\"possible\":100"),
              std::string::npos) << events;
    EXPECT_NE(events.find("{\"sequence\":4,\"student\":\"4711000003\",\"name\":\"First3 Last3\",\"version\":\"B\","
                          "\"graded\":true,\"discarded\":false,\"total\":88"),
              std::string::npos) << events;
    EXPECT_NE(events.find("\"sequence\":29,\"student\":\"4711000028\""), std::string::npos);
    EXPECT_NE(events.find("\"reasons\":[\"question 3 has more than one mark\"]"), std::string::npos) << events;

    // A second page sees the same sheets at once.
    std::string again = ReadEvents(base_ + "/api/events?job=web", Cookie(),
                                   [](const std::string& text) { return SheetsIn(text).size() >= 30; });
    // A later connection is sent the sheets already journaled.
    EXPECT_EQ(SheetsIn(again).size(), 30u);

    // The batch ends when the reader's hopper is empty; then the sheet can be fixed.
    ASSERT_TRUE(ReadEvents(base_ + "/api/events?job=web", Cookie(), [](const std::string& text) {
                    return text.find("\"running\":false,\"status\":0") != std::string::npos;
                }).find("\"running\":false,\"status\":0") != std::string::npos);
    // Sheet 29 is i = 28, one of the two review sheets.
    HttpReply sheet = Get("/api/sheet?job=web&sheet=29");
    ASSERT_EQ(sheet.status, 200) << sheet.body;
    // The picture travels as a JSON string ('<' escaped): every cell of the 45 lines of 12, the marks filled.
    EXPECT_NE(sheet.body.find("\\u003csvg"), std::string::npos);
    // Cells and marks together draw the whole grid: 45 × 12 = 540 rectangles.
    EXPECT_EQ(Count(sheet.body, "\\u003crect class=\\\"cell\\\"") + Count(sheet.body, "\\u003crect class=\\\"mark\\\""), 45u * 12u);
    // A filled cell for every '#' of the grid `tsstation show` prints: the id, the version, the 26 answer marks.
    const size_t marks = Count(sheet.body, "\\u003crect class=\\\"mark\\\"");
    EXPECT_EQ(marks, Count(sheet.body, "#"));
    // At least 10 id digits, 1 version and 26 answer marks: 25 answers, with question 3 marked
    // twice.
    EXPECT_GE(marks, 10u + 1u + 26u);
    // The cells the form read for the id, outlined round lines 6-15 of columns 2-11 and labelled.
    EXPECT_NE(sheet.body.find("\\u003ctitle>student id\\u003c/title>\\u003crect class=\\\"region\\\" x=\\\"40\\\" "
                              "y=\\\"96\\\" width=\\\"142\\\" height=\\\"142\\\"/>"),
              std::string::npos) << sheet.body;

    // A student who is not in the course is refused with 422.
    HttpReply badFix = Post("/api/fix", "{\"name\":\"web\",\"sheet\":\"29\",\"student\":\"9999999990\"}");
    EXPECT_EQ(badFix.status, 422);
    EXPECT_NE(badFix.body.find("student 9999999990 is not in course BIO101"), std::string::npos) << badFix.body;
    // Choosing C for question 3 clears the double mark, which moves sheet 29 from review to
    // graded.
    HttpReply fix = Post("/api/fix", "{\"name\":\"web\",\"sheet\":\"29\",\"answers\":\"3=C\"}");
    EXPECT_EQ(fix.status, 200) << fix.body;
    EXPECT_NE(fix.body.find("sheet 29 corrected: answer 3 = C"), std::string::npos) << fix.body;

    // The upload sends the 29 graded sheets; sheet 30, still in review, is left out.
    HttpReply upload = Post("/api/upload", "{\"name\":\"web\"}");
    EXPECT_EQ(upload.status, 200) << upload.body;
    HttpReply job = Get("/api/job?job=web");
    EXPECT_NE(job.body.find("\"counts\":{\"scanned\":30,\"graded\":29,\"review\":1,\"uploaded\":29}"), std::string::npos)
        << job.body;

    HttpReply report = Get("/api/report.svg?job=web");
    EXPECT_EQ(report.status, 200) << report.body;
    EXPECT_NE(report.headers.find("Content-Type: image/svg+xml"), std::string::npos);
    EXPECT_NE(report.body.find("<svg"), std::string::npos);
    HttpReply csv = Get("/api/export?job=web&format=csv");
    EXPECT_EQ(csv.status, 200);
    // The export includes the student of the fixed sheet 29.
    EXPECT_NE(csv.body.find("4711000028"), std::string::npos) << csv.body;

    // The password went to the service and to the station's children only.
    const std::string journal = (jobs_ / "web.db").string();
    // The password is searched for in every HTTP reply, the journal with its WAL and lock file,
    // and the server's output.
    for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{
             {"replies", replies_}, {"journal", FileBytes(journal)}, {"journal WAL", FileBytes(journal + "-wal")},
             {"lock file", FileBytes(journal + ".lock")}, {"server output", server_->Out()},
             {"server errors", server_->Err()}})
        EXPECT_EQ(text.find(kPassword), std::string::npos) << what;
}

} // namespace
} // namespace stationtest
