// What tsstation refuses, with a clear message, exit status 1 and nothing
// changed; the form-vs-quiz check before the reader is opened; replay with
// a corrected form.
#include "StationFixture.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>

namespace stationtest {
namespace {

using tstest::ProcessResult;

// sheet25.form with the answer fields A1..A`answers`; `answer3Line` is the sheet line answer 3 reads.
std::string Form(int answers, int answer3Line = 23, bool fourChoices = false)
{
    std::string form = "FRM=FS 1 sheet 25\n"
                       "FRM=MC N N 1 0 6 2 15 11 C 10 10 0123456789\n##SID\n"
                       "FRM=MC N N 1 0 6 12 15 12 C 1 10 ABCDEFGHIJ\n##Version\n";
    for (int k = 1; k <= answers; ++k) {
        int line = k == 3 ? answer3Line : 20 + k;
        // Five choices A-E read columns 2-6, and four choices A-D read columns 2-5; `show` prints
        // the first as "21-21, 2-6".
        form += "FRM=MC N N 1 0 " + std::to_string(line) + " 2 " + std::to_string(line) +
                (fourChoices ? " 5 L 1 4 ABCD" : " 6 L 1 5 ABCDE") + "\n##A" + std::to_string(k) + "\n";
    }
    return form;
}

class StationInputTest : public StationFixture {
protected:
    // Unlike NewScan, this scan names an explicit form file. The password is not an argument,
    // because Station passes it on standard input. com defaults to 3, the port the fixture's
    // reader is mapped to.
    std::vector<std::string> FormScan(const std::string& journal, const std::string& form, const std::string& com = "3")
    {
        return {"scan", "--journal", journal, "--com", com, "--form", form, "--service", ServiceUrl(), "--user",
                "teacher", "--course", kCourse, "--quiz", kQuiz};
    }
    // Scans one fully correct version-A sheet of student 0 into made.db, so the test has a real
    // journal to copy. The reader is stopped afterwards so that later scans start with a reader of
    // their own.
    std::string MadeJob()
    {
        SheetSpec s;
        s.student = StudentId(0);
        s.version = "A";
        s.answers = KeyAnswers('A');
        StartReader({SheetText(s)});
        const std::string job = Journal("made.db");
        ProcessResult r = Station(NewScan(job));
        EXPECT_EQ(r.status, 0) << r.err;
        StopReader();
        return job;
    }
};

TEST_F(StationInputTest, BadInputsAreRefusedClearlyAndChangeNothing)
{
    const std::string job = MadeJob();
    // A journal of a newer schema and a damaged one.
    const std::string newer = Write("newer.db", FileBytes(job));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Starts with SQLite header text and is padded with filler, so it looks like a database but is
    // not a valid one.
    const std::string damaged = Write("damaged.db", "SQLite format 3" + std::string(4000, 'x'));
    // An empty file that SQLite then fills with one unrelated table: a valid database that holds
    // no journal.
    const std::string other = Write("other.db", "");
    {
        sqlite3* o = nullptr;
        sqlite3_open(other.c_str(), &o);
        sqlite3_exec(o, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(o);
    }
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string input;
        std::string message;
        std::string file; // must stay as it was (or stay missing)
    };
    // fresh is never created, and every case checks that it still does not exist afterwards, so
    // each refusal has to come before a journal is made.
    const std::string fresh = Journal("fresh.db");
    // Treats extra as option/value pairs and overwrites the value after each matching option in
    // the default NewScan arguments. An option that is absent is ignored, not added. For example,
    // {"--com", "9"} turns "--com 3" into "--com 9".
    auto scan = [&](std::vector<std::string> extra, const std::string& journal) {
        std::vector<std::string> args = NewScan(journal);
        for (size_t i = 0; i + 1 < extra.size(); i += 2) {
            auto at = std::find(args.begin(), args.end(), extra[i]);
            if (at != args.end())
                *(at + 1) = extra[i + 1];
        }
        return args;
    };
    // Journal refusals get empty input because they are expected before any sign-in. Form, port
    // and quiz refusals get the right password, so only the named fault can cause them, and the
    // wrong-password case sends "wrong".
    const std::vector<Case> cases = {
        {"newer schema", {"scan", "--journal", newer, "--com", "3"}, "", "has schema version 2, newer than this tsstation reads (1)", newer},
        {"newer schema, review", {"review", "--journal", newer}, "", "newer than this tsstation reads", newer},
        {"damaged journal", {"scan", "--journal", damaged, "--com", "3"}, "", "is damaged or not a journal", damaged},
        {"damaged journal, export", {"export", "--journal", damaged}, "", "is damaged or not a journal", damaged},
        {"another program's database", {"review", "--journal", other}, "", "is not a tsstation journal", other},
        {"missing journal", {"review", "--journal", fresh}, "", "no journal at", fresh},
        {"missing form file", FormScan(fresh, (dir_ / "none.form").string()), "secret\n", "cannot read the form definition", fresh},
        {"form with errors", FormScan(fresh, Write("bad.form", "FRM=MC N N 1 0 6 2\n##SID\n")), "secret\n", "InitFromFormDefinition", fresh},
        {"unknown port", scan({"--com", "9"}, fresh), "secret\n", "cannot open the reader on COM9", fresh},
        {"wrong password", scan({}, fresh), "wrong\n", "cannot sign in to", fresh},
        {"missing quiz", scan({"--quiz", "999"}, fresh), "secret\n", "cannot load quiz 999", fresh},
        {"missing course", scan({"--course", "NOPE"}, fresh), "secret\n", "cannot load", fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FileBytes answers empty for a missing file, so this comparison also proves that a
        // missing file stays missing.
        const std::string before = FileBytes(c.file);
        ProcessResult r = Station(c.args, c.input);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(FileBytes(c.file), before);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        // No lock may be left behind, neither for the journal the case names nor for the fresh
        // one.
        EXPECT_FALSE(std::filesystem::exists(fresh + ".lock"));
        EXPECT_FALSE(std::filesystem::exists(c.file + ".lock"));
    }
    // Misuse exits with 2 rather than 1: a scan without --com, or an unknown command. --version
    // exits with 0.
    ProcessResult usage = Station({"scan", "--journal", fresh});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(Station({"frobnicate"}).status, 2);
    EXPECT_EQ(Station({"--version"}).status, 0);
}

TEST_F(StationInputTest, AFormThatCannotReadTheQuizIsRefusedBeforeTheReaderIsOpened)
{
    const std::string job = Journal();
    // COM9 names no reader: the refusal must come before the port is tried.
    ProcessResult r = Station(FormScan(job, Write("short.form", Form(10)), "9"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the form does not fit quiz 042:\n  the form does not read question 11\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n  the form does not read question 25\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("COM9"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(job));

    // Questions 1, 6, ... have the key E, which a form of four choices cannot read.
    r = Station(FormScan(job, Write("four.form", Form(25, 23, true)), "9"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the form does not fit quiz 042:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("question 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("COM9"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(job));

    // The same check alone, as the web page asks it before a job is made: no journal, no reader.
    auto check = [&](const std::string& form) {
        std::vector<std::string> args = FormScan(job, form);
        // In FormScan's layout the elements at positions 1-4 are "--journal", the journal, "--com"
        // and the port. Erasing them leaves "scan" followed by the form and service options, and
        // "--check" goes right after "scan".
        args.erase(args.begin() + 1, args.begin() + 5); // no --journal, no --com
        args.insert(args.begin() + 1, "--check");
        return Station(args);
    };
    r = check(Write("short.form", Form(10)));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the form does not fit quiz 042:\n  the form does not read question 11\n"), std::string::npos)
        << r.err;
    r = check(Write("whole.form", Form(25)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the form fits quiz 042"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(job));
    EXPECT_FALSE(std::filesystem::exists(job + ".lock"));
    // Giving --check together with --journal is misuse, so the exit status is 2.
    std::vector<std::string> withJournal = FormScan(job, Write("whole.form", Form(25)));
    withJournal.push_back("--check");
    EXPECT_EQ(Station(withJournal).status, 2);
}

TEST_F(StationInputTest, ReplayWithACorrectedFormChangesExactlyTheSheetsItShould)
{
    // Answer 3 read from the wrong line (answer 4's) changes the sheets whose answers 3 and 4 differ.
    std::vector<std::string> sheets;
    for (int i = 0; i < 4; ++i) {
        SheetSpec s;
        s.student = StudentId(i);
        s.version = i < 2 ? "A" : "B";
        s.answers = KeyAnswers(s.version[0]);
        if (i % 2)
            s.answers[2] = s.answers[3];
        sheets.push_back(SheetText(s));
    }
    StartReader(sheets);
    const std::string job = Journal();
    ProcessResult scan = Station(FormScan(job, Write("wrong.form", Form(25, 24))));
    ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
    // A hand correction on sheet 1 made before the replay, to check that replay keeps it and
    // reports what the new form reads there.
    ASSERT_EQ(Station({"fix", "--journal", job, "--sheet", "1", "--answer", "3=A"}).status, 0);
    // `show` says where each command of the form looked on the sheet: answer 3 on answer 4's line.
    ProcessResult shown = Station({"show", "--journal", job, "--sheet", "3"});
    EXPECT_NE(shown.out.find("regions read (lines, columns: field):\n  6-15, 2-11: student id\n  6-15, 12-12: version\n"
                             "  21-21, 2-6: question 1 -> master 25\n  22-22, 2-6: question 2 -> master 24\n"
                             "  24-24, 2-6: question 3 -> master 23\n"),
              std::string::npos) << shown.out;

    const std::string right = Write("right.form", Form(25));
    // Without --apply the replay only reports. It lists exactly sheets 1 and 3, and sheet 1 keeps
    // its hand correction even though the new reading differs.
    ProcessResult dry = Station({"replay", "--journal", job, "--form", right});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "sheet 1: answer 3 \"B\" -> \"C\"\n"
                       "  kept correction: answer 3 = A (the form now reads \"C\")\n"
                       "sheet 3: answer 3 \"D\" -> \"C\"\n"
                       "2 of 4 sheet(s) would change; --apply stores it\n");
    ProcessResult apply = Station({"replay", "--journal", job, "--form", right, "--apply"});
    EXPECT_NE(apply.out.find("2 of 4 sheet(s) changed"), std::string::npos) << apply.out;
    // Running replay without --form after --apply reports 0 of 4, so the applied readings were
    // stored.
    ProcessResult after = Station({"replay", "--journal", job});
    EXPECT_EQ(after.out, "0 of 4 sheet(s) would change\n");
    ProcessResult exported = Station({"export", "--journal", job});
    // Sheet 3 (version B, all right now) scores 100; sheet 1 keeps the hand correction (A, wrong).
    EXPECT_NE(exported.out.find("\r\n3," + StudentId(2) + ",B,"), std::string::npos);
    // Sheet 3 is now all right and scores 100, and sheet 4's row follows it. Sheet 1, just before
    // sheet 2, keeps the wrong hand answer A for question 3: 24 of 25 gives 96.
    EXPECT_NE(exported.out.find(",100,100.00,graded\r\n4,"), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find(",96,96.00,graded\r\n2,"), std::string::npos) << exported.out;
}

} // namespace
} // namespace stationtest
