/*
 * Answers the web page's requests over a folder of job journals. Answer dispatches by method and
 * path, turning invalid_argument into 400 and other exceptions into 500. Reading handlers open a
 * journal read-only and build JSON with JobJson. Actions run this program's commands through
 * RunStationCommand, or through a BatchProcess kept per job name in batches_. The signed-in
 * session and batches_ share mutex_, and the session's password reaches a child only on standard
 * input, followed by a newline.
 */
#include "station/web/StationSite.h"

#include "station/engine/Service.h"
#include "station/engine/SheetAssessment.h"
#include "station/journal/Journal.h"
#include "station/web/FolderWatch.h"
#include "station/web/GridSvg.h"
#include "station/web/JobJson.h"
#include "station/web/Json.h"

#include "platform/com/Activation.h"
#include "platform/ports/PortNames.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace station::web {

namespace {

// Wraps a body with the JSON content type; the status defaults to 200.
Response Json(std::string body, unsigned status = 200)
{
    return MakeResponse(status, std::move(body), "application/json; charset=utf-8");
}

// Every error body is {"error": message}, with the message escaped.
Response Error(unsigned status, const std::string& message)
{
    return Json("{\"error\":" + JsonString(message) + "}", status);
}

// A command's outcome for the page: whether it worked and what it said.
Response CommandJson(const CommandResult& result)
{
    // Any non-zero exit status answers 422, with both the child's output and its error text for
    // the page to show.
    return Json("{\"ok\":" + std::string(result.status == 0 ? "true" : "false") + ",\"output\":" +
                    JsonString(result.out) + ",\"error\":" + JsonString(result.err) + "}",
                result.status == 0 ? 200 : 422);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An absent member and an empty one both give the same static empty string. It is returned by
// reference, so no copy is made.
const std::string& Member(const std::map<std::string, std::string>& members, const std::string& name)
{
    static const std::string empty;
    auto it = members.find(name);
    return it == members.end() ? empty : it->second;
}

// Throws invalid_argument, which Answer turns into 400; a body without "name", for example,
// answers "name is needed".
std::string Required(const std::map<std::string, std::string>& members, const std::string& name)
{
    const std::string& value = Member(members, name);
    if (value.empty())
        throw std::invalid_argument(name + " is needed");
    return value;
}

// A COM apartment for the calling connection thread, for as long as it lives.
struct ApartmentScope {
    ApartmentScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ApartmentScope() { CoUninitialize(); }
};

} // namespace

StationSite::StationSite(std::string journalDir, std::string assetDir)
    : journalDir_(std::move(journalDir)), assetDir_(std::move(assetDir))
{
}

StationSite::~StationSite() = default;

// Accepts 1 to 100 letters, digits, '-', '_' and '.', not starting with '.', so a name holds no
// '/' and cannot be "..". For example, "week3.a" maps to journalDir/week3.a.db.
std::string StationSite::JobPath(const std::string& name) const
{
    if (name.empty() || name.size() > 100 || name[0] == '.' ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") != std::string::npos)
        throw std::invalid_argument("a job name is letters, digits, '-', '_' and '.', not \"" + name + "\"");
    return journalDir_ + "/" + name + ".db";
}

std::optional<StationSite::Session> StationSite::CurrentSession() const
{
    // Copies the session under the lock, so callers use the copy without holding mutex_.
    std::lock_guard lock(mutex_);
    return session_;
}

Response StationSite::Answer(const Request& request)
{
    const std::string& p = request.path;
    try {
        if (request.method == "GET") {
            if (p == "/")
                return Asset("index.html");
            // The rest of the path after "/assets/" goes to Asset, which serves only the names in
            // its table.
            if (p.rfind("/assets/", 0) == 0)
                return Asset(p.substr(8));
            if (p == "/api/session")
                return SessionState();
            if (p == "/api/jobs")
                return Jobs();
            if (p == "/api/choices")
                return Choices();
            if (p == "/api/job")
                return JobState(request);
            if (p == "/api/events")
                return Events(request);
            if (p == "/api/sheet")
                return SheetDetail(request);
            if (p == "/api/report.svg")
                return Report(request);
            if (p == "/api/report")
                return ReportText(request);
            if (p == "/api/export")
                return Export(request);
            return Error(404, "no such page: " + p);
        }
        if (request.method == "POST") {
            if (p == "/api/signin")
                return SignIn(request);
            // Signing out only drops the stored session; running batches keep going.
            if (p == "/api/signout") {
                std::lock_guard lock(mutex_);
                session_.reset();
                return Json("{}");
            }
            if (p == "/api/check-job")
                return CheckJob(request);
            if (p == "/api/new-job")
                return NewJob(request);
            if (p == "/api/start")
                return StartBatch(request);
            if (p == "/api/stop")
                return StopBatch(request);
            if (p == "/api/fix")
                return Fix(request);
            if (p == "/api/upload")
                return Upload(request);
            return Error(404, "no such action: " + p);
        }
        return Error(405, "only GET and POST");
    } catch (const std::invalid_argument& e) {
        return Error(400, e.what());
    } catch (const std::exception& e) {
        return Error(500, e.what());
    }
}

Response StationSite::Asset(const std::string& name) const
{
    // Only these three names are served. A path such as "/assets/../x" finds no entry and answers
    // 404 without touching the file system.
    static const std::map<std::string, std::string> kTypes = {
        {"index.html", "text/html; charset=utf-8"},
        {"station.css", "text/css; charset=utf-8"},
        {"station.js", "text/javascript; charset=utf-8"},
    };
    auto type = kTypes.find(name);
    if (type == kTypes.end())
        return Error(404, "no such asset");
    return MakeResponse(200, ReadFile(assetDir_ + "/" + name), type->second);
}

Response StationSite::SignIn(const Request& request)
{
    auto members = ParseFlatJsonObject(request.body);
    // Service and user are required; the password may be empty.
    Session session{Required(members, "service"), Required(members, "user"), Member(members, "password")};
    try {
        // The service validates the credentials before anything is stored. A refusal answers 401
        // and leaves any earlier session in place.
        ApartmentScope apartment;
        Service(session.serviceUrl, session.userName, session.password).Validate();
    } catch (const std::exception& e) {
        return Error(401, std::string("sign-in refused: ") + e.what());
    }
    std::lock_guard lock(mutex_);
    // session has just been moved, so the reply reads the names back from session_ under the same
    // lock.
    session_ = std::move(session);
    return Json("{\"user\":" + JsonString(session_->userName) + ",\"service\":" + JsonString(session_->serviceUrl) + "}");
}

Response StationSite::SessionState() const
{
    std::optional<Session> session = CurrentSession();
    std::string forms;
    // Form definitions are the journal folder's .form files, listed by file name. NewJobOptions
    // later accepts one of these names.
    for (const auto& entry : std::filesystem::directory_iterator(journalDir_))
        if (entry.path().extension() == ".form")
            forms += (forms.empty() ? "" : ",") + JsonString(entry.path().filename().string());
    // The mapped reader ports (as `tshost ports` lists them) and whether each can be opened.
    std::string ports;
    for (const PortNames::Mapping& m : PortNames::Mapped())
        ports += (ports.empty() ? "" : ",") + std::string("{\"com\":") + std::to_string(m.number) +
                 ",\"device\":" + JsonString(m.device) + ",\"problem\":" + JsonString(PortNames::ProblemOpening(m.device)) +
                 "}";
    const std::string common = "\"forms\":[" + forms + "],\"ports\":[" + ports + "]";
    if (!session)
        return Json("{\"signedIn\":false," + common + "}");
    return Json("{\"signedIn\":true,\"user\":" + JsonString(session->userName) + ",\"service\":" +
                JsonString(session->serviceUrl) + "," + common + "}");
}

// What a new job may be made of: the user's courses and quizzes as the service lists them.
Response StationSite::Choices() const
{
    std::optional<Session> session = CurrentSession();
    if (!session)
        return Error(401, "sign in first");
    std::string courses, quizzes;
    try {
        // The service is reached inside a COM apartment for this thread. Any failure to list
        // courses or quizzes answers 502 with its message.
        ApartmentScope apartment;
        Service service(session->serviceUrl, session->userName, session->password);
        for (const Offered& c : service.ListCourses())
            courses += (courses.empty() ? "" : ",") + std::string("{\"id\":") + JsonString(c.courseId) +
                       ",\"title\":" + JsonString(c.title) + "}";
        for (const Offered& q : service.ListQuizzes())
            quizzes += (quizzes.empty() ? "" : ",") + std::string("{\"course\":") + JsonString(q.courseId) +
                       ",\"id\":" + JsonString(q.id) + ",\"title\":" + JsonString(q.title) + "}";
    } catch (const std::exception& e) {
        return Error(502, e.what());
    }
    return Json("{\"courses\":[" + courses + "],\"quizzes\":[" + quizzes + "]}");
}

std::string StationSite::BatchJson(const std::string& name) const
{
    // The batch is read under mutex_, so RunBatch cannot replace it in the meantime.
    std::lock_guard lock(mutex_);
    auto it = batches_.find(name);
    if (it == batches_.end())
        return "{\"running\":false,\"status\":null,\"output\":\"\"}";
    const BatchProcess& batch = *it->second;
    // Keeps about the last 1500 characters, cut at a line start. For 4000 characters it looks for
    // the first newline at or after position 2500 and keeps what follows. With no newline there,
    // find gives npos, npos + 1 wraps to 0, and the whole output is kept.
    std::string output = batch.Output();
    // The last lines are what the page shows; the sheets themselves come as rows.
    if (output.size() > 1500)
        output = output.substr(output.find('\n', output.size() - 1500) + 1);
    const bool running = batch.Running();
    return "{\"running\":" + std::string(running ? "true" : "false") + ",\"status\":" +
           (running ? "null" : std::to_string(batch.Status())) + ",\"output\":" + JsonString(output) + "}";
}

Response StationSite::Jobs() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(journalDir_))
        if (entry.path().extension() == ".db")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    std::string out = "[";
    for (const std::string& name : names) {
        // out starts as "[", so a comma is added only once an entry has followed it.
        out += out.size() > 1 ? "," : "";
        try {
            const std::string batch = BatchJson(name);
            // Each job is read with JobJson at INT64_MAX, giving header and counts without rows. A
            // journal that fails to open becomes an entry with its name and the problem, instead
            // of failing the whole list.
            std::unique_ptr<Journal> journal = Journal::Open(JobPath(name), true);
            std::string job = JobJson(name, *journal, INT64_MAX);
            // Drops JobJson's closing brace so that the batch member can be appended inside the
            // same object.
            job.pop_back();
            out += job + ",\"batch\":" + batch + "}";
        } catch (const std::exception& e) {
            out += "{\"name\":" + JsonString(name) + ",\"problem\":" + JsonString(e.what()) + "}";
        }
    }
    return Json(out + "]");
}

Response StationSite::JobState(const Request& request) const
{
    auto found = request.query.find("job");
    const std::string name = found == request.query.end() ? "" : found->second;
    const std::string path = JobPath(name);
    // The batch first: a batch that has ended has written all its sheets before the journal is read.
    const std::string batch = BatchJson(name);
    // Without a journal, the job exists only while a batch is kept under its name, and the reply
    // carries just that batch's state.
    if (!Journal::HoldsJob(path)) {
        // A new job's batch runs before its journal is made (or has failed before it was).
        std::lock_guard lock(mutex_);
        if (batches_.count(name) == 0)
            return Error(404, "no job " + name);
        return Json("{\"name\":" + JsonString(name) + ",\"batch\":" + batch + "}");
    }
    std::unique_ptr<Journal> journal = Journal::Open(path, true);
    std::string job = JobJson(name, *journal);
    job.pop_back();
    return Json(job + ",\"batch\":" + batch + "}");
}

Response StationSite::Events(const Request& request)
{
    auto found = request.query.find("job");
    const std::string name = found == request.query.end() ? "" : found->second;
    const std::string path = JobPath(name);
    // Each stream has its own folder watch and its own Seen, shared into the stream function so
    // that both live as long as the stream.
    auto watch = std::make_shared<FolderWatch>(journalDir_);
    struct Seen {
        int64_t lastGraded = 0; // every sheet up to this one was sent graded
        std::string lastEvent;
    };
    auto seen = std::make_shared<Seen>();
    Response reply = MakeResponse(200, "", "text/event-stream");
    // Every event carries the sheets from the first one not yet sent graded,
    // and the job's counts and batch; between changes the stream waits on the
    // folder, with a comment now and then so that a closed page ends it.
    reply.stream = [this, watch, seen, name, path]() -> std::optional<std::string> {
        for (;;) {
            std::string event;
            // graded moves forward from the last mark over consecutive graded sheets and stops at
            // the first ungraded one. With sheets 1 to 3 graded, 4 ungraded and 5 graded, it
            // becomes 3. This event carries every row after the old mark, and later events carry
            // rows from 4 on until 4 is graded.
            int64_t graded = seen->lastGraded;
            if (Journal::HoldsJob(path)) {
                try {
                    const std::string batch = BatchJson(name);
                    std::unique_ptr<Journal> journal = Journal::Open(path, true);
                    // Read before the event's own reading: a sheet graded in between is sent again, never lost.
                    for (const SheetRow& row : journal->Sheets()) {
                        if (row.sequence <= graded)
                            continue;
                        if (!row.assessment)
                            break;
                        graded = row.sequence;
                    }
                    std::string job = JobJson(name, *journal, seen->lastGraded);
                    job.pop_back();
                    event = "event: job\ndata: " + job + ",\"batch\":" + batch + "}\n\n";
                } catch (const std::exception&) {
                    // A journal being created is read again at the next change.
                }
            } else {
                // Until the journal exists, only the batch state is sent, as a "batch" event.
                event = "event: batch\ndata: " + BatchJson(name) + "\n\n";
            }
            // An event identical to the last one sent is not sent again. lastGraded advances only
            // together with an event that is actually sent.
            if (!event.empty() && event != seen->lastEvent) {
                seen->lastEvent = event;
                seen->lastGraded = graded;
                return event;
            }
            // When Await answers false, a line starting with ':' is sent; event streams treat such
            // lines as comments, not events.
            if (!watch->Await(1000))
                return std::string(": waiting\n\n");
        }
    };
    // Asks a reverse proxy that honours this header not to buffer the stream, so events arrive as
    // they are written.
    reply.headers["X-Accel-Buffering"] = "no";
    return reply;
}

Response StationSite::SheetDetail(const Request& request) const
{
    auto job = request.query.find("job");
    auto sheet = request.query.find("sheet");
    if (job == request.query.end() || sheet == request.query.end())
        throw std::invalid_argument("job and sheet are needed");
    const std::string path = JobPath(job->second);
    // The sheet must be 1 to 9 digits, so the std::stoll below cannot overflow. "12" passes, while
    // "-1" or "1e3" throws and answers 400.
    if (sheet->second.empty() || sheet->second.find_first_not_of("0123456789") != std::string::npos || sheet->second.size() > 9)
        throw std::invalid_argument("a sheet is a number");
    // The show command's text is both returned as it is and parsed into grid rows and regions for
    // the SVG. If the command fails, its error text answers 404.
    CommandResult shown = RunStationCommand({"show", "--journal", path, "--sheet", sheet->second});
    if (shown.status != 0)
        return Error(404, shown.err);
    std::unique_ptr<Journal> journal = Journal::Open(path, true);
    std::optional<SheetRow> row = journal->Sheet(std::stoll(sheet->second));
    if (!row)
        return Error(404, "no sheet " + sheet->second);
    const JobHeader& header = journal->Header();
    std::string students;
    for (const Student& s : header.classList)
        students += (students.empty() ? "" : ",") + std::string("[") + JsonString(s.id) + "," +
                    JsonString(s.firstName + " " + s.lastName) + "]";
    std::string answers;
    // An ungraded sheet gets an empty answers array.
    for (const std::string& a : row->assessment ? row->assessment->answers : std::vector<std::string>{})
        answers += (answers.empty() ? "" : ",") + JsonString(a);
    // The number of versions is capped at 5; a quiz with 7 versions reports 5.
    return Json("{\"sheet\":" + SheetJson(*row, RepeatedStudents(journal->Sheets()), header) +
                ",\"svg\":" + JsonString(GridSvg(GridRowsOfShow(shown.out), GridRegionsOfShow(shown.out))) +
                ",\"text\":" + JsonString(shown.out) + ",\"answers\":[" + answers + "]" +
                ",\"versions\":" + std::to_string(std::min(header.quiz.versionCount, 5)) + ",\"students\":[" + students + "]}");
}

Response StationSite::RunBatch(const std::string& name, std::vector<std::string> args)
{
    // CurrentSession takes mutex_ itself, and std::mutex is not recursive, so the session must be
    // read before the lock below.
    std::optional<Session> session = CurrentSession();
    std::lock_guard lock(mutex_);
    // operator[] makes an empty slot for a new name. A running batch answers 409. A finished one
    // is replaced, and its destructor joins its follower while mutex_ is held.
    auto& slot = batches_[name];
    if (slot && slot->Running())
        return Error(409, "the batch of job " + name + " is running already");
    // Without a session, the child still gets a newline on standard input.
    slot = std::make_unique<BatchProcess>(args, session ? session->password + "\n" : "\n");
    return Json("{\"started\":true}");
}

// What a new job is made of, as `tsstation scan` takes it: the session's
// service and user, the chosen course, quiz and form.
std::vector<std::string> StationSite::NewJobOptions(const Session& session, const std::map<std::string, std::string>& members) const
{
    // Course and quiz are required. User and service always come from the session, never from the
    // request.
    std::vector<std::string> args{"--service", session.serviceUrl, "--user", session.userName,
                                  "--course", Required(members, "course"), "--quiz", Required(members, "quiz")};
    const std::string& form = Member(members, "form");
    // No form chosen means the fixed 25-answer layout.
    if (form.empty()) {
        args.push_back("--fixed25");
    } else {
        // form is non-empty here, so form[0] exists. Rejecting '/' and a leading '.' keeps the
        // path inside the journal folder.
        if (form.find('/') != std::string::npos || form[0] == '.')
            throw std::invalid_argument("a form is one of the journal folder's .form files");
        args.insert(args.end(), {"--form", journalDir_ + "/" + form});
    }
    return args;
}

// The form against the quiz, before any job is made: what does not fit, or that it fits.
Response StationSite::CheckJob(const Request& request) const
{
    std::optional<Session> session = CurrentSession();
    if (!session)
        return Error(401, "sign in first");
    // Nothing is written. The result is reported through CommandJson: 200 if the form fits, 422
    // with the reasons if not.
    return CommandJson(CheckNewJob(*session, NewJobOptions(*session, ParseFlatJsonObject(request.body))));
}

CommandResult StationSite::CheckNewJob(const Session& session, const std::vector<std::string>& options) const
{
    std::vector<std::string> args{"scan", "--check"};
    args.insert(args.end(), options.begin(), options.end());
    // Runs scan with --check, so the command line's own code validates the options; the password
    // goes on standard input.
    return RunStationCommand(args, session.password + "\n");
}

Response StationSite::NewJob(const Request& request)
{
    std::optional<Session> session = CurrentSession();
    if (!session)
        return Error(401, "sign in first");
    auto members = ParseFlatJsonObject(request.body);
    const std::string name = Required(members, "name");
    const std::string path = JobPath(name);
    // An existing journal answers 409 before the service is asked anything.
    if (Journal::HoldsJob(path))
        return Error(409, "job " + name + " exists already; continue it instead");
    const std::vector<std::string> options = NewJobOptions(*session, members);
    // A form that does not fit keeps the person on this page, with the reasons.
    const CommandResult checked = CheckNewJob(*session, options);
    // A failed check answers 422 with the command's error text and starts no batch.
    if (checked.status != 0)
        return Error(422, checked.err);
    // The batch gets the same options the check passed, plus the journal path, the port and an
    // optional timeout.
    std::vector<std::string> args{"scan", "--journal", path, "--com", Required(members, "com")};
    args.insert(args.end(), options.begin(), options.end());
    if (!Member(members, "timeout").empty())
        args.insert(args.end(), {"--timeout", Member(members, "timeout")});
    return RunBatch(name, args);
}

Response StationSite::StartBatch(const Request& request)
{
    auto members = ParseFlatJsonObject(request.body);
    const std::string name = Required(members, "name");
    // Continuing a job gives scan only the journal, port and timeout; no course, quiz or form is
    // passed here.
    std::vector<std::string> args{"scan", "--journal", JobPath(name), "--com", Required(members, "com")};
    if (!Member(members, "timeout").empty())
        args.insert(args.end(), {"--timeout", Member(members, "timeout")});
    return RunBatch(name, args);
}

Response StationSite::StopBatch(const Request& request)
{
    auto members = ParseFlatJsonObject(request.body);
    const std::string name = Required(members, "name");
    std::lock_guard lock(mutex_);
    auto it = batches_.find(name);
    if (it == batches_.end() || !it->second->Running())
        return Error(409, "no batch of job " + name + " is running");
    // Stop only sends SIGTERM, so the reply comes before the child has ended; the page learns of
    // the end through the batch state.
    it->second->Stop();
    return Json("{\"stopping\":true}");
}

Response StationSite::Fix(const Request& request)
{
    auto members = ParseFlatJsonObject(request.body);
    std::vector<std::string> args{"fix", "--journal", JobPath(Required(members, "name")), "--sheet", Required(members, "sheet")};
    if (!Member(members, "student").empty())
        args.insert(args.end(), {"--student", Member(members, "student")});
    if (!Member(members, "version").empty())
        args.insert(args.end(), {"--version", Member(members, "version")});
    // "3=B 7=AC 9=": answers by the sheet's own numbers, as the fix command takes them.
    std::istringstream answers(Member(members, "answers"));
    // Whitespace splits the answers: "3=B 7=AC 9=" becomes --answer 3=B --answer 7=AC --answer 9=.
    std::string answer;
    while (answers >> answer)
        args.insert(args.end(), {"--answer", answer});
    // Only the exact text "yes" discards the sheet.
    if (Member(members, "discard") == "yes")
        args.push_back("--discard");
    // Fix runs with empty standard input, with no password.
    return CommandJson(RunStationCommand(args));
}

Response StationSite::Upload(const Request& request)
{
    std::optional<Session> session = CurrentSession();
    if (!session)
        return Error(401, "sign in first");
    auto members = ParseFlatJsonObject(request.body);
    const std::string path = JobPath(Required(members, "name"));
    {
        // The journal is opened in its own block, so it is closed again before the upload command
        // opens the same file.
        std::unique_ptr<Journal> journal = Journal::Open(path, true);
        // Only the user who made the job, at the same service, may upload it; anyone else gets 403
        // naming the owner.
        if (journal->Header().userName != session->userName || journal->Header().serviceUrl != session->serviceUrl)
            return Error(403, "this job belongs to " + journal->Header().userName + " at " + journal->Header().serviceUrl);
    }
    return CommandJson(RunStationCommand({"upload", "--journal", path}, session->password + "\n"));
}

Response StationSite::Report(const Request& request) const
{
    auto job = request.query.find("job");
    const std::string path = JobPath(job == request.query.end() ? "" : job->second);
    // mkstemp replaces XXXXXX with a unique suffix and creates the file. It is closed at once so
    // that the report command can write the picture to that path.
    std::string picture = (std::filesystem::temp_directory_path() / "tsstation-report-XXXXXX").string();
    int fd = ::mkstemp(picture.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a file for the report picture");
    ::close(fd);
    CommandResult result = RunStationCommand({"report", "--journal", path, "--svg", picture});
    std::string svg = ReadFile(picture);
    // The file is removed before the status is checked, so a failed report leaves no file behind.
    std::filesystem::remove(picture);
    if (result.status != 0)
        return Error(422, result.err);
    return MakeResponse(200, svg, "image/svg+xml");
}

// The item analysis as the report command prints it.
Response StationSite::ReportText(const Request& request) const
{
    auto job = request.query.find("job");
    CommandResult result = RunStationCommand({"report", "--journal", JobPath(job == request.query.end() ? "" : job->second)});
    if (result.status != 0)
        return Error(422, result.err);
    // Only the printed text is returned, as one JSON string.
    return Json("{\"text\":" + JsonString(result.out) + "}");
}

Response StationSite::Export(const Request& request) const
{
    auto job = request.query.find("job");
    auto format = request.query.find("format");
    const std::string name = job == request.query.end() ? "" : job->second;
    // The format defaults to csv; any value other than csv or json answers 400.
    const std::string kind = format == request.query.end() ? "csv" : format->second;
    if (kind != "csv" && kind != "json")
        throw std::invalid_argument("the export format is csv or json");
    CommandResult result = RunStationCommand({"export", "--journal", JobPath(name), "--format", kind});
    if (result.status != 0)
        return Error(422, result.err);
    Response file = MakeResponse(200, result.out, kind == "csv" ? "text/csv; charset=utf-8" : "application/json; charset=utf-8");
    // name has passed JobPath's character check, so the file name in the header holds no quote.
    file.headers["Content-Disposition"] = "attachment; filename=\"" + name + "." + kind + "\"";
    return file;
}

} // namespace station::web
