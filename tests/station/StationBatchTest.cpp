// A batch of 50 mixed sheets through the real programs: graded and flagged
// as the rules say, reviewed, fixed, uploaded, and read back from tsquizd
// equal to the export; a second upload sends nothing.
#include "StationFixture.h"

#include <map>
#include <sstream>

namespace stationtest {
namespace {

using tstest::ProcessResult;

// Splits at every comma with no quote handling and drops a trailing CR. A trailing comma adds an
// empty last field that getline would lose: "a,b,\r" gives {"a","b",""}.
std::vector<std::vector<std::string>> CsvRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, ','))
            fields.push_back(field);
        if (!line.empty() && line.back() == ',')
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// The search restarts one past each hit, so overlapping hits count: "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class StationBatchTest : public StationFixture {
protected:
    // Sheets 1-40 clean (student i, version A or B, the first i % 5 questions wrong),
    // 41-42 an unclear id digit, 43-44 an unknown student, 45-46 an unclear version,
    // 47-48 two marks on question 3, 49 a damaged record, 50 student 0 again.
    static std::vector<std::string> MixedBatch()
    {
        std::vector<std::string> sheets;
        // Starts from the version's key and swaps the first i % 5 answers between A and B, each
        // swap turning a right answer wrong. Sheet 4 (i = 3, version B) loses 3 × 4 points: 88 of
        // 100.
        auto clean = [](int i, char version) {
            SheetSpec s;
            s.student = StudentId(i);
            s.version = std::string(1, version);
            s.answers = KeyAnswers(version);
            for (int q = 0; q < i % 5; ++q)
                s.answers[static_cast<size_t>(q)] = s.answers[static_cast<size_t>(q)] == "A" ? "B" : "A";
            return s;
        };
        for (int i = 0; i < 40; ++i)
            sheets.push_back(SheetText(clean(i, i % 2 ? 'B' : 'A')));
        for (int i : {40, 41}) {
            SheetSpec s = clean(i, 'A');
            // Index 4 is the fifth id digit; '?' marks two digits in that column.
            s.student[4] = '?';
            sheets.push_back(SheetText(s));
        }
        for (int i = 0; i < 2; ++i) {
            SheetSpec s = clean(0, 'A');
            // Ids 9999999990 and 9999999991 are not in the roster of 4711000000 to 4711000249.
            s.student = "999999999" + std::to_string(i);
            sheets.push_back(SheetText(s));
        }
        for (int i : {42, 43}) {
            SheetSpec s = clean(i, 'A');
            s.version = "?";
            sheets.push_back(SheetText(s));
        }
        for (int i : {44, 45}) {
            SheetSpec s = clean(i, 'A');
            // Two letters mark two cells on question 3's line.
            s.answers[2] = "AB";
            sheets.push_back(SheetText(s));
        }
        SheetSpec damaged = clean(46, 'A');
        // Only 20 of the 45 lines are sent, too short a record to decode.
        damaged.lines = 20;
        sheets.push_back(SheetText(damaged));
        // A second sheet of student 0, who already has sheet 1.
        sheets.push_back(SheetText(clean(0, 'A')));
        return sheets;
    }
};

TEST_F(StationBatchTest, FiftyMixedSheetsAreGradedFlaggedFixedAndStoredOnce)
{
    // Paced near the station's own speed, so that the line never stalls
    // within a record (the control ends a record after 200 ms without a byte).
    StartReader(MixedBatch(), {"--baud", "38400"});
    const std::string job = Journal();
    // Assumes that StartReader has been called.
    ProcessResult scan = Station(NewScan(job));
    ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
    // The leading newline counts only sheet lines that start a line.
    EXPECT_EQ(Count(scan.out, "\nsheet "), 50u) << scan.out;
    // Sheet 1 is student 0 with every answer right: 25 × 4 = 100.
    EXPECT_NE(scan.out.find("sheet 1: student 4711000000 (First0 Last0), version A, score 100 of 100 (100.00%)"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 4: student 4711000003 (First3 Last3), version B, score 88 of 100 (88.00%)"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 41: student 4711?00040, version A, needs review: unclear student id"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 43: student 9999999990, version A, needs review: student 9999999990 is not in course BIO101"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 45: student 4711000042 (First42 Last42), version ?, needs review: unclear version"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 47: student 4711000044 (First44 Last44), version A, needs review: question 3 has more than one mark"),
              std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("sheet 49: student -, version -, needs review: could not be decoded: "), std::string::npos)
        << scan.out;
    EXPECT_NE(scan.out.find("sheet 50: student 4711000000 (First0 Last0), version A, needs review: student 4711000000 is also on sheet 1"),
              std::string::npos) << scan.out;
    // Sheet 1 is flagged too once sheet 50 repeats its student, so 40 clean sheets give 39 graded
    // and sheets 41 to 50 plus sheet 1 give 11 to review.
    EXPECT_NE(scan.out.find("50 sheet(s) in this batch; the job holds 50: 39 graded, 11 to review, 0 discarded, 0 uploaded"),
              std::string::npos) << scan.out;

    // Sheet 47 is i = 44, whose question 3 was given "AB".
    ProcessResult show = Station({"show", "--journal", job, "--sheet", "47"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("\n  23  .##.........\n"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\n  A3=AB\n"), std::string::npos) << show.out;
    // The fixed layout lists its fields as commands too: question 3 read the five cells of line 23.
    EXPECT_NE(show.out.find(" A3 = \"AB\" cells 23/2* 23/3* 23/4 23/5 23/6\n"), std::string::npos) << show.out;

    // The password is never kept.
    EXPECT_EQ(FileBytes(job).find(kPassword), std::string::npos);
    // The companion "-wal" file must not hold the password either.
    EXPECT_EQ(FileBytes(job + "-wal").find(kPassword), std::string::npos);

    ProcessResult review = Station({"review", "--journal", job});
    EXPECT_EQ(review.status, 0) << review.err;
    // The repeat is flagged from both sides: sheet 1 names sheet 50.
    EXPECT_NE(review.out.find("sheet 1: student 4711000000 (First0 Last0), version A, needs review: student 4711000000 is also on sheet 50"),
              std::string::npos) << review.out;
    EXPECT_NE(review.out.find("11 of 50 sheet(s) need review"), std::string::npos) << review.out;

    // A correction that does not fit the class list or the quiz is refused and changes nothing.
    const std::string before = FileBytes(job);
    // Bad corrections in turn: a student outside the roster, version C of a two-version quiz,
    // question 26 of 25, letter F outside A to E.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--student", "9999999990"},
                                         std::vector<std::string>{"--version", "C"},
                                         std::vector<std::string>{"--answer", "26=A"},
                                         std::vector<std::string>{"--answer", "3=F"}}) {
        std::vector<std::string> args{"fix", "--journal", job, "--sheet", "47"};
        args.insert(args.end(), bad.begin(), bad.end());
        ProcessResult r = Station(args);
        EXPECT_EQ(r.status, 1) << bad[1];
        EXPECT_FALSE(r.err.empty());
    }
    // Comparing bytes shows the refused fixes wrote nothing.
    EXPECT_EQ(FileBytes(job), before);

    // 41 gets its real student 40 and 44 the unused student 47. 45 and 46 get version A, 47 gets
    // the key C and 48 a blank on question 3. 49 gets student 46 and version A. Discarding 42, 43
    // and 50 leaves 47 sheets.
    const std::vector<std::vector<std::string>> fixes = {
        {"--sheet", "41", "--student", StudentId(40)}, {"--sheet", "42", "--discard"},
        {"--sheet", "43", "--discard"},                {"--sheet", "44", "--student", StudentId(47)},
        {"--sheet", "45", "--version", "A"},           {"--sheet", "46", "--version", "A"},
        {"--sheet", "47", "--answer", "3=C"},          {"--sheet", "48", "--answer", "3="},
        {"--sheet", "49", "--student", StudentId(46), "--version", "A"},
        {"--sheet", "50", "--discard"}};
    for (const auto& fix : fixes) {
        std::vector<std::string> args{"fix", "--journal", job};
        args.insert(args.end(), fix.begin(), fix.end());
        ProcessResult r = Station(args);
        EXPECT_EQ(r.status, 0) << fix[1] << ": " << r.err;
    }
    review = Station({"review", "--journal", job});
    // Every sheet is now either resolved or discarded.
    EXPECT_NE(review.out.find("0 of 50 sheet(s) need review"), std::string::npos) << review.out;

    ProcessResult upload = Station({"upload", "--journal", job});
    ASSERT_EQ(upload.status, 0) << upload.out << upload.err;
    // 50 sheets less 3 discarded gives 47 stored.
    EXPECT_NE(upload.out.find("47 stored, 0 refused, 0 queued"), std::string::npos) << upload.out;

    // What the service holds equals the export, student by student.
    ProcessResult exported = Station({"export", "--journal", job});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::map<std::string, std::vector<std::string>> expected;
    // Skips the header and rows not uploaded; column 1 is the student, 3 to 27 the 25 answers, 53
    // the total.
    for (const auto& row : CsvRows(exported.out)) {
        if (row.size() < 56 || row.back() != "uploaded")
            continue;
        std::vector<std::string> values{row[53]}; // total
        for (size_t i = 3; i < 28; ++i)
            values.push_back(row[i]);
        expected[row[1]] = values;
    }
    ASSERT_EQ(expected.size(), 47u);
    // The service export is read straight from its database with tsquizd.
    ProcessResult stored = tstest::RunProcess({TSQUIZD_PATH, "export", "--db", ServiceDb(), "results", kCourse, kQuiz});
    ASSERT_EQ(stored.status, 0) << stored.err;
    std::map<std::string, std::vector<std::string>> held;
    auto rows = CsvRows(stored.out);
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string> header = rows.front();
    for (size_t r = 1; r < rows.size(); ++r) {
        // Column 0 is the student and 2 the total. Answers are found by their "answer m" header; a
        // missing column or short row gives "".
        std::vector<std::string> values{rows[r][2]};
        for (int m = 1; m <= 25; ++m) {
            auto column = std::find(header.begin(), header.end(), "answer " + std::to_string(m));
            size_t at = static_cast<size_t>(column - header.begin());
            values.push_back(column == header.end() || at >= rows[r].size() ? "" : rows[r][at]);
        }
        // A false second means the student already appeared, that is, was stored twice.
        EXPECT_TRUE(held.emplace(rows[r][0], values).second) << "stored twice: " << rows[r][0];
    }
    // Map equality checks both the set of students and each one's total and answers.
    EXPECT_EQ(held, expected);

    // The report is checked only for its summary line and an svg element.
    ProcessResult report = Station({"report", "--journal", job, "--svg", (dir_ / "report.svg").string()});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("quiz 042 (Cells and tissues) of course BIO101: 47 graded sheet(s)\n"), std::string::npos)
        << report.out;
    EXPECT_NE(FileBytes((dir_ / "report.svg").string()).find("<svg"), std::string::npos);

    // Every kept sheet is now uploaded, so a second upload must send nothing.
    ProcessResult again = Station({"upload", "--journal", job});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("nothing to upload"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("0 stored, 0 refused, 0 queued"), std::string::npos) << again.out;
}

} // namespace
} // namespace stationtest
