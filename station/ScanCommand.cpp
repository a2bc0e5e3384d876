// tsstation scan: begins a job (or continues the one the journal holds),
// checks the form against the quiz before the reader moves, then handles
// every sheet of the batch: journaled, decoded, graded, one line each.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/Decoder.h"
#include "station/engine/Job.h"
#include "station/engine/ReaderSession.h"
#include "station/engine/Service.h"
#include "station/grading/FormCheck.h"
#include "station/grading/FormReadoutLoader.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace station {
namespace {

constexpr const char* kHelp =
    "usage: tsstation scan --journal JOB.db --com N (--form FILE [--cols N] | --fixed25)\n"
    "                      --service URL --user NAME --course ID --quiz ID [--timeout S]\n"
    "       tsstation scan --journal JOB.db --com N [--timeout S]\n"
    "       tsstation scan --check (--form FILE [--cols N] | --fixed25) --service URL --user NAME\n"
    "                      --course ID --quiz ID\n"
    "Begins the job in JOB.db (or continues the job it holds), loads the quiz and the class\n"
    "list, checks the form against the quiz, opens the reader on COM N, starts the batch and\n"
    "prints one line per sheet and a summary. The password is read from standard input when\n"
    "it is not a terminal, otherwise asked for. --timeout S: seconds without a sheet after\n"
    "which the reader counts as gone (1 to 60, default 20). --check: only loads the quiz and\n"
    "checks the form against it, printing what does not fit; no journal, no reader.\n";

// This is a self-pipe: OnSignal writes to end 1 and the reader's Scan watches end 0, which stays
// -1 when pipe2 fails.
int interruptPipe[2] = {-1, -1};

// The handler only calls write on a non-blocking pipe, so a full pipe drops the byte instead of
// blocking inside the handler.
void OnSignal(int)
{
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

void CatchInterrupts()
{
    // When the pipe cannot be made, no handlers are installed and SIGINT and SIGTERM keep their
    // default action.
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// service is an out parameter, so the Service that loaded the quiz outlives this call in the
// caller's optional.
JobHeader NewJobHeader(const Arguments& args, std::optional<Service>& service)
{
    JobHeader header;
    header.serviceUrl = args.Required("--service");
    header.userName = args.Required("--user");
    header.courseId = args.Required("--course");
    header.quizId = args.Required("--quiz");
    header.fixed25 = args.Flag("--fixed25");
    // Exactly one of --form and --fixed25 must be given; giving both or neither throws.
    if (header.fixed25 == args.Has("--form"))
        throw UsageError("give --form FILE or --fixed25");
    // With --fixed25, --cols is accepted only as 12, and a missing --cols also means 12.
    if (header.fixed25 && args.Number("--cols", 1, 1000).value_or(12) != 12)
        throw UsageError("the fixed 25-answer form always has 12 columns");
    header.columns = args.Number("--cols", 1, 1000).value_or(12);
    if (!header.fixed25)
        header.formText = ReadTextFile(args.Required("--form"), "the form definition");
    // The password is asked for only after every option and the form file have been read, so a bad
    // option fails before the prompt.
    service.emplace(header.serviceUrl, header.userName, ReadPassword("Password for " + header.userName + ": "));
    // The service is validated before the quiz and the class list are loaded from it.
    service->Validate();
    header.quiz = service->LoadQuiz(header.courseId, header.quizId);
    header.classList = service->LoadClassList(header.courseId);
    return header;
}

// Everything about the form that does not fit the quiz, as one error.
void RefuseMisfits(const Decoder& decoder, const JobHeader& header)
{
    // The form's readout comes from the decoder's form object, so the check sees the form as the
    // decoder built it.
    std::vector<std::string> problems = CheckFormAgainstQuiz(ReadFormReadout(decoder.FormObject()), header.quiz);
    if (problems.empty())
        return;
    std::string text = "the form does not fit quiz " + header.quizId + ":";
    for (const std::string& p : problems)
        text += "\n  " + p;
    throw std::runtime_error(text);
}

// A held job that is continued takes no job options: they are the journal's.
void RefuseNewJobOptions(const Arguments& args)
{
    // These are all the options that define a job; any one of them alongside a held journal is a
    // usage error.
    for (const char* name : {"--form", "--cols", "--fixed25", "--service", "--user", "--course", "--quiz"})
        if (args.Has(name))
            throw UsageError(std::string("the journal already holds a job; ") + name +
                             " belongs to a new job (continue with --journal and --com only)");
}

// These are the tallies for the job summary printed at the end of a scan.
struct Counts {
    size_t scanned = 0;
    size_t graded = 0;
    size_t review = 0;
    size_t discarded = 0;
    size_t uploaded = 0;
};

// Each sheet counts once in scanned and in exactly one of discarded, review or graded, checked in
// that order; uploaded is counted apart, so a discarded sheet can also count as uploaded.
Counts Count(const std::vector<SheetRow>& sheets)
{
    Counts c;
    auto repeated = RepeatedStudents(sheets);
    for (const SheetRow& row : sheets) {
        ++c.scanned;
        if (row.correction.discarded)
            ++c.discarded;
        else if (!ReviewReasons(row, repeated).empty())
            ++c.review;
        else
            ++c.graded;
        if (row.upload == UploadState::Confirmed)
            ++c.uploaded;
    }
    return c;
}

} // namespace
} // namespace station

using namespace station;

int RunScanCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--com", "--form", "--cols", "--service", "--user", "--course", "--quiz", "--timeout"},
                   {"--fixed25", "--check"});
    if (args.Help()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // --check builds the header and checks the form against the quiz, then returns before any
    // journal, lock or reader is touched.
    if (args.Flag("--check")) {
        for (const char* name : {"--journal", "--com", "--timeout"})
            if (args.Has(name))
                throw UsageError(std::string("--check makes no job; ") + name + " does not go with it");
        std::optional<Service> service;
        const JobHeader header = NewJobHeader(args, service);
        // The Decoder here is a temporary, needed only for the form object the check reads.
        RefuseMisfits(Decoder(header), header);
        Say("the form fits quiz " + header.quizId + " (" + header.quiz.title + "): " +
            std::to_string(header.quiz.questions.size()) + " questions, " + std::to_string(header.classList.size()) +
            " students in course " + header.courseId);
        return 0;
    }
    const std::string path = args.Required("--journal");
    // The lambda throws when --com is missing, so the optional Number returns can be dereferenced;
    // the value must lie between 1 and 255.
    const int com = *[&] {
        if (!args.Has("--com"))
            throw UsageError("--com is needed");
        return args.Number("--com", 1, 255);
    }();
    // When --timeout is not given it defaults to 20 seconds, and when it is given it must lie
    // between 1 and 60.
    const int timeout = args.Number("--timeout", 1, 60).value_or(20);

    // Whether a journal already holds a job decides between continuing and beginning, and so which
    // options are allowed.
    const bool continuing = Journal::HoldsJob(path);
    if (continuing)
        RefuseNewJobOptions(args);
    // A journal that cannot be continued is refused before anything is left beside it.
    HeldJob held = continuing ? HoldJob(path, "scan") : HeldJob{LockJob(path, "scan"), nullptr};
    // A new job that fails before its journal exists leaves nothing behind.
    struct LockFileCleanup {
        std::string path;
        bool active;
        // The destructor runs on every exit from RunScanCommand, thrown errors included, and
        // removes path.lock only while active is set and no job journal exists at path.
        ~LockFileCleanup()
        {
            if (active && !Journal::HoldsJob(path))
                ::unlink((path + ".lock").c_str());
        }
    } cleanup{path, !continuing};

    std::unique_ptr<Journal> journal;
    std::optional<Service> service;
    JobHeader header;
    if (continuing) {
        // For a new job held.journal is null; only a continued job takes its journal and header
        // from here.
        journal = std::move(held.journal);
        header = journal->Header();
    } else {
        header = NewJobHeader(args, service);
    }

    // The decoder is built, and for a new job the form is checked, before the reader is opened.
    Decoder decoder(header);
    if (!continuing)
        RefuseMisfits(decoder, header);

    // job stays null until the journal exists, and the sheet callback drops any record that
    // arrives before then.
    std::unique_ptr<Job> job;
    // This maps a student to the sequences of that student's sheets; it is seeded from the journal
    // below and grows with each new sheet.
    std::map<std::string, std::vector<int64_t>> repeated;
    size_t batchSheets = 0;
    ReaderSession reader(com, timeout, {.sheet = [&](const std::string& record) {
        if (!job)
            return; // nothing is scanned before READ; identification replies are no sheets
        SheetRow row = job->Take(record);
        ++batchSheets;
        // The new sheet's sequence is added before the lookup, so it counts toward its own repeat.
        if (row.assessment && !row.assessment->student.empty())
            repeated[row.assessment->student].push_back(row.sequence);
        // Only the current student's entry is passed, and only with 2 or more sheets: a student
        // with sheets 4 and 9 gives {student: [4, 9]}, while a first sheet gives an empty map.
        std::map<std::string, std::vector<int64_t>> relevant;
        if (row.assessment) {
            auto it = repeated.find(row.assessment->student);
            if (it != repeated.end() && it->second.size() > 1)
                relevant.insert(*it);
        }
        Say(SheetLine(row, relevant, header));
    }});
    // The reader opens before a new journal is created, so a reader that fails to open throws
    // while cleanup is still active and the lock file is removed.
    reader.Open();

    if (!continuing) {
        journal = Journal::Create(path, header);
        Say("job " + path + ": quiz " + header.quizId + " (" + header.quiz.title + ") of course " + header.courseId +
            ", " + std::to_string(header.quiz.questions.size()) + " questions, " +
            std::to_string(header.classList.size()) + " students");
    }
    // From here on the journal exists and the lock file is left in place.
    cleanup.active = false;
    job = std::make_unique<Job>(*journal, decoder);
    // Recover returns how many journaled sheets it decoded and graded now; zero prints nothing.
    if (size_t recovered = job->Recover())
        Say(std::to_string(recovered) + " journaled sheet(s) from before were decoded and graded now");
    // The seeding runs after Recover, so recovered sheets count, and it skips discarded sheets and
    // those without a student.
    for (const SheetRow& row : journal->Sheets())
        if (!row.correction.discarded && row.assessment && !row.assessment->student.empty())
            repeated[row.assessment->student].push_back(row.sequence);

    // Interrupts are caught only from here; before this, SIGINT and SIGTERM keep their default
    // action.
    CatchInterrupts();
    Say("reader on COM" + std::to_string(com) + " is open; scanning");
    ReaderSession::End end = reader.Scan(interruptPipe[0]);
    // The reader is closed before the summary is read from the journal.
    reader.Close();

    // batchSheets counts only this run's sheets, while the Counts cover the whole job.
    Counts c = Count(journal->Sheets());
    Say(std::to_string(batchSheets) + " sheet(s) in this batch; the job holds " + std::to_string(c.scanned) +
        ": " + std::to_string(c.graded) + " graded, " + std::to_string(c.review) + " to review, " +
        std::to_string(c.discarded) + " discarded, " + std::to_string(c.uploaded) + " uploaded");
    // Only an End of Batch exits with 0; any other end prints the reader's reason and exits with
    // 1.
    if (end == ReaderSession::End::Batch)
        return 0;
    std::fprintf(stderr, "tsstation scan: %s; the sheets scanned so far are kept, run scan again to continue\n",
                 reader.Reason().c_str());
    return 1;
}
