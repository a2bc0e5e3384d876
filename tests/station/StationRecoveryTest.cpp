// Nothing lost: tsstation killed at random points of a batch and
// continued, a reader pulled mid-record and plugged back, a service down
// at upload and up again, a save the service refuses, and a job that
// another process holds.
#include "StationFixture.h"

#include "station/journal/Journal.h"

#include <sqlite3.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

namespace stationtest {
namespace {

using tstest::ProcessResult;

// Consecutive roster students with fully correct answers, even indices on version A and odd ones
// on version B. For example, CleanSheets(0, 3) gives students 0 (A), 1 (B) and 2 (A).
std::vector<std::string> CleanSheets(int first, int count)
{
    std::vector<std::string> sheets;
    for (int i = first; i < first + count; ++i) {
        SheetSpec s;
        s.student = StationFixture::StudentIdOf(i);
        s.version = i % 2 ? "B" : "A";
        s.answers = StationFixture::KeyAnswersOf(i % 2 ? 'B' : 'A');
        sheets.push_back(SheetText(s));
    }
    return sheets;
}

// The raw bytes of each journal row, in journal order. The list is empty when the path holds no
// job, for example when the station was killed before it made one.
std::vector<std::string> RawRecords(const std::string& path)
{
    std::vector<std::string> raws;
    if (!station::Journal::HoldsJob(path))
        return raws;
    for (const station::SheetRow& row : station::Journal::Open(path, true)->Sheets())
        raws.push_back(row.raw);
    return raws;
}

// A match counts only at the start of the text or right after a newline. Each search restarts one
// character past the previous match, so overlapping prefixes are still found.
size_t Lines(const std::string& text, const std::string& prefix)
{
    size_t n = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            ++n;
    return n;
}

// The positions of the sent sheets whose records are in the journal whole,
// in journal order. Anything else there must be a fragment: a record the
// link cut (200 ms without a byte ends a record), shorter than a sheet and
// so never decoded; a sheet journaled twice fails the test.
std::vector<size_t> CompleteSheets(const std::vector<std::string>& raws, const std::vector<std::string>& sheets)
{
    std::vector<size_t> found;
    for (const std::string& raw : raws) {
        auto at = std::find(sheets.begin(), sheets.end(), raw);
        if (at == sheets.end()) {
            // A record that matches no sheet must be shorter than a whole sheet; otherwise the
            // link produced something other than a cut record.
            EXPECT_LT(raw.size(), sheets.front().size()) << "a record that is neither a sheet nor a fragment of one";
            continue;
        }
        size_t index = static_cast<size_t>(at - sheets.begin());
        // The same sheet index found twice means a sheet was journaled twice, which the recovery
        // must never allow.
        EXPECT_EQ(std::find(found.begin(), found.end(), index), found.end()) << "sheet " << index + 1 << " journaled twice";
        found.push_back(index);
    }
    return found;
}

class StationRecoveryTest : public StationFixture {};

// Kill -9 at random points of a 200-sheet batch, then scan again with the
// sheets whose records did not reach the journal: every sheet journaled is
// there exactly once; after upload the service holds each student once.
TEST_F(StationRecoveryTest, KilledAtRandomPointsAndContinuedLosesAndRepeatsNothing)
{
    const std::vector<std::string> sheets = CleanSheets(0, 200);
    // A fixed seed gives the same kill points on every run of the test.
    std::mt19937 random(20261212);
    const std::string job = Journal();
    size_t fragments = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Each run starts without a journal, so its SQLite WAL and shared-memory files are removed
        // along with it.
        std::filesystem::remove(job);
        std::filesystem::remove(job + "-wal");
        std::filesystem::remove(job + "-shm");
        StartReader(sheets);
        // Killed once the station printed a random number of sheet lines (0: at once).
        const size_t killAfter = run == 0 ? 0 : std::uniform_int_distribution<size_t>(1, 199)(random);
        {
            // Spawned is used instead of Station so the process can be killed while it scans.
            // TSSTATION_PATH goes first as the program to run.
            std::vector<std::string> argv = NewScan(job);
            argv.insert(argv.begin(), TSSTATION_PATH);
            Spawned scan(argv, dir_ / ("scan" + std::to_string(run)));
            scan.Send(std::string(kPassword) + "\n");
            scan.CloseInput();
            // Polls about every millisecond, up to 60000 times, until enough lines start with
            // "sheet ". It stops early if the batch summary appears, since then the batch finished
            // before the kill point.
            for (int wait = 0; wait < 60000 && Lines(scan.Out(), "sheet ") < killAfter; ++wait)
                if (!scan.AwaitOutput("sheet(s) in this batch", 0))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    break;
            // SIGKILL leaves the station no chance to clean up, which is the case the journal must
            // survive.
            scan.Kill(SIGKILL);
            scan.Wait();
        }
        StopReader();
        // Only sheets journaled whole count as kept; a cut record does not, so its sheet is fed
        // again.
        std::vector<size_t> kept = CompleteSheets(RawRecords(job), sheets);

        // The sheets whose records did not reach the journal whole go through the reader again.
        std::vector<std::string> refeed;
        for (size_t i = 0; i < sheets.size(); ++i)
            if (std::find(kept.begin(), kept.end(), i) == kept.end())
                refeed.push_back(sheets[i]);
        StartReader(refeed);
        // A journal the killed run made is continued with only --journal and --com; otherwise a
        // new job is started.
        ProcessResult more = station::Journal::HoldsJob(job) ? Station({"scan", "--journal", job, "--com", "3"})
                                                             : Station(NewScan(job));
        ASSERT_EQ(more.status, 0) << more.out << more.err;
        StopReader();
        std::vector<std::string> raws = RawRecords(job);
        kept = CompleteSheets(raws, sheets);
        std::sort(kept.begin(), kept.end());
        // After the continuation, each of the 200 sheet indices must appear exactly once.
        ASSERT_EQ(kept.size(), sheets.size());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], i);
        // Every record beyond the 200 sheets is a fragment, and review must count exactly those as
        // needing review.
        fragments += raws.size() - sheets.size();
        ProcessResult review = Station({"review", "--journal", job});
        EXPECT_NE(review.out.find(std::to_string(raws.size() - sheets.size()) + " of " + std::to_string(raws.size()) +
                                  " sheet(s) need review"),
                  std::string::npos) << review.out;
    }
    if (fragments)
        std::printf("the link split %zu record(s) under load; each was journaled and flagged\n", fragments);
    // The upload covers the last run's job only, since each run removed the previous journal.
    ProcessResult upload = Station({"upload", "--journal", job});
    ASSERT_EQ(upload.status, 0) << upload.out << upload.err;
    EXPECT_NE(upload.out.find("200 stored"), std::string::npos) << upload.out;
    // The service's own export: the header line is skipped, and the first field of each row is the
    // student id. 200 rows with 200 distinct ids means no student was stored twice.
    ProcessResult stored = tstest::RunProcess({TSQUIZD_PATH, "export", "--db", ServiceDb(), "results", kCourse, kQuiz});
    std::set<std::string> students;
    size_t rows = 0;
    std::istringstream in(stored.out);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        ++rows;
        students.insert(line.substr(0, line.find(',')));
    }
    EXPECT_EQ(rows, 200u);
    EXPECT_EQ(students.size(), 200u);
}

TEST_F(StationRecoveryTest, AReaderPulledMidRecordEndsTheBatchAndTheJobGoesOnWhenItIsBack)
{
    // The simulated reader goes silent after three sheets, and a one-second timeout ends the scan
    // soon after.
    StartReader(CleanSheets(0, 8), {"--unplug-after", "3"});
    const std::string job = Journal();
    ProcessResult scan = Station(NewScan(job, 1));
    EXPECT_EQ(scan.status, 1) << scan.out;
    EXPECT_NE(scan.err.find("the sheets scanned so far are kept, run scan again to continue"), std::string::npos)
        << scan.err;
    // The three sheets before the unplug are journaled whole, and nothing else is.
    EXPECT_EQ(RawRecords(job), CleanSheets(0, 3));

    // The reader process keeps running while unplugged and takes commands on its standard input;
    // "OK replug" acknowledges this one.
    Reader().Send("replug\n");
    ASSERT_TRUE(Reader().AwaitOutput("OK replug"));
    // Plugged back, the reader scans its batch whole; the sheets already journaled come back as repeats.
    ProcessResult again = Station({"scan", "--journal", job, "--com", "3", "--timeout", "5"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    std::vector<std::string> expected = CleanSheets(0, 3);
    for (const std::string& s : CleanSheets(0, 8))
        expected.push_back(s);
    EXPECT_EQ(RawRecords(job), expected);
    // There are 3 + 8 = 11 records. Students 0-2 now each appear on two sheets, so those 6 sheets
    // need review and the other 5 are graded.
    EXPECT_NE(again.out.find("the job holds 11: 5 graded, 6 to review"), std::string::npos) << again.out;
}

TEST_F(StationRecoveryTest, AReaderOfTheOtherFamilyScansTheSameWay)
{
    // The same clean sheets, sent by the reader simulator in its other family mode.
    StartReader(CleanSheets(0, 3), {"--tessaly"});
    ProcessResult scan = Station(NewScan(Journal()));
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("the job holds 3: 3 graded, 0 to review"), std::string::npos) << scan.out;
}

TEST_F(StationRecoveryTest, AServiceDownAtUploadLeavesTheSheetsQueuedUntilItIsUp)
{
    StartReader(CleanSheets(0, 3));
    const std::string job = Journal();
    ASSERT_EQ(Station(NewScan(job)).status, 0);
    StopService();
    ProcessResult down = Station({"upload", "--journal", job});
    EXPECT_EQ(down.status, 1);
    EXPECT_NE(down.err.find("cannot sign in to"), std::string::npos) << down.err;
    ProcessResult exported = Station({"export", "--journal", job});
    // After the failed upload, the export must not show any sheet as uploaded; the sheets stay
    // queued.
    EXPECT_EQ(exported.out.find("uploaded"), std::string::npos) << exported.out;

    StartService();
    ProcessResult up = Station({"upload", "--journal", job});
    EXPECT_EQ(up.status, 0) << up.err;
    // Once the service is back, all three sheets are stored and none are left queued.
    EXPECT_NE(up.out.find("3 stored, 0 refused, 0 queued"), std::string::npos) << up.out;
}

TEST_F(StationRecoveryTest, ASaveTheServiceRefusesStoresNothingOfItAndMarksTheSheetConcerned)
{
    StartReader(CleanSheets(0, 3));
    const std::string job = Journal();
    ASSERT_EQ(Station(NewScan(job)).status, 0);
    // The second student leaves the course after the job began.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ServiceDb().c_str(), &db), SQLITE_OK);
    // The running service may hold the database, so the delete waits up to 10 seconds instead of
    // failing as busy.
    sqlite3_busy_timeout(db, 10000);
    // Student 1 is on sheet 2, the sheet whose save the service must refuse.
    const std::string sql = "DELETE FROM students WHERE id = '" + StudentIdOf(1) + "'";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    ProcessResult upload = Station({"upload", "--journal", job});
    EXPECT_EQ(upload.status, 1);
    EXPECT_NE(upload.out.find("sheet 2: refused: the service did not store the results: Student " + StudentIdOf(1) +
                              " not found in course BIO101"),
              std::string::npos) << upload.out;
    // The other two sheets are still stored, and the refusal alone makes the exit status 1.
    EXPECT_NE(upload.out.find("2 stored, 1 refused, 0 queued"), std::string::npos) << upload.out;
    ProcessResult review = Station({"review", "--journal", job});
    EXPECT_NE(review.out.find("sheet 2: refused by the service: "), std::string::npos) << review.out;
    ProcessResult again = Station({"upload", "--journal", job});
    // A refused sheet is not retried by later uploads.
    EXPECT_NE(again.out.find("nothing to upload"), std::string::npos) << again.out;
}

TEST_F(StationRecoveryTest, ASecondSheetOfAStoredStudentReplacesItsResultOnceTheFirstIsDiscarded)
{
    StartReader(CleanSheets(0, 2));
    const std::string job = Journal();
    ASSERT_EQ(Station(NewScan(job)).status, 0);
    ASSERT_EQ(Station({"upload", "--journal", job}).status, 0);
    // The first student's sheet again, with question 1 left blank.
    SheetSpec again;
    again.student = StudentIdOf(0);
    again.version = "A";
    again.answers = KeyAnswersOf('A');
    // Question 1 is left blank, so this sheet has 24 of 25 right, which scores 96.
    again.answers[0] = "";
    StartReader({SheetText(again)});
    ProcessResult scan = Station({"scan", "--journal", job, "--com", "3"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("sheet 3: student " + StudentIdOf(0) + " (First0 Last0), version A, needs review: student " +
                            StudentIdOf(0) + " is also on sheet 1"),
              std::string::npos) << scan.out;
    // While sheet 3 waits for review as a duplicate of sheet 1, there is nothing new to upload.
    EXPECT_NE(Station({"upload", "--journal", job}).out.find("nothing to upload"), std::string::npos);

    // Discarding sheet 1 removes the duplicate, so sheet 3 can be uploaded and replaces the stored
    // result.
    ASSERT_EQ(Station({"fix", "--journal", job, "--sheet", "1", "--discard"}).status, 0);
    ProcessResult upload = Station({"upload", "--journal", job});
    EXPECT_EQ(upload.status, 0) << upload.err;
    EXPECT_NE(upload.out.find("sheet 3: stored for student " + StudentIdOf(0) + ", replacing the result stored from sheet 1"),
              std::string::npos) << upload.out;
    ProcessResult stored = tstest::RunProcess({TSQUIZD_PATH, "export", "--db", ServiceDb(), "results", kCourse, kQuiz});
    EXPECT_NE(stored.out.find("\n" + StudentIdOf(0) + ",24,96,"), std::string::npos) << stored.out;
    // The first and last occurrences of the id are at the same position, so the service holds one
    // row for the student.
    EXPECT_EQ(stored.out.find(StudentIdOf(0)), stored.out.rfind(StudentIdOf(0))) << stored.out;
}

TEST_F(StationRecoveryTest, AJobHeldByOneProcessIsRefusedToAnotherScanButReadBesideIt)
{
    // A silent reader with an empty batch keeps the scan waiting for up to 60 seconds, so it holds
    // the job meanwhile.
    StartReader({}, {"--silent"});
    const std::string job = Journal();
    std::vector<std::string> argv = NewScan(job, 60);
    argv.insert(argv.begin(), TSSTATION_PATH);
    Spawned holder(argv, dir_ / "holder");
    holder.Send(std::string(kPassword) + "\n");
    holder.CloseInput();
    // "scanning" shows the holder has taken the job before the other commands try it.
    ASSERT_TRUE(holder.AwaitOutput("scanning")) << holder.Err();

    ProcessResult second = Station({"scan", "--journal", job, "--com", "3"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("is held by process " + std::to_string(holder.Pid())), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("(tsstation scan)"), std::string::npos) << second.err;
    // Upload is refused beside the holder, while review only reads and succeeds, reporting 0 of 0
    // sheets.
    ProcessResult upload = Station({"upload", "--journal", job});
    EXPECT_EQ(upload.status, 1);
    ProcessResult review = Station({"review", "--journal", job});
    EXPECT_EQ(review.status, 0) << review.err;
    EXPECT_NE(review.out.find("0 of 0 sheet(s) need review"), std::string::npos) << review.out;

    // On SIGTERM the holder reports that it was interrupted and exits with 1, not 128 + signal.
    holder.Kill(SIGTERM);
    EXPECT_EQ(holder.Wait(), 1);
    EXPECT_NE(holder.Err().find("interrupted"), std::string::npos) << holder.Err();
}

} // namespace
} // namespace stationtest
