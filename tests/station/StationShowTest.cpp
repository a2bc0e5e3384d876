// tsstation show on a sheet of a form definition: the mark grid, the cells
// each of the form's commands read (as the form object's description says)
// with the field it wrote, and what was graded. The job is journaled in
// process with the station's own engine; `show` runs as its own process.
#include "Sheets.h"

#include "station/engine/Decoder.h"
#include "station/engine/Job.h"
#include "station/journal/Journal.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

namespace stationtest {
namespace {

TEST(StationShowTest, ShowsTheCellsEachCommandReadAndTheFieldItWrote)
{
    tstest::TestRegistry registry;
    ASSERT_TRUE(registry.Register(TS_SCANNER_MODULE));

    // Four lines: the form mark on line 1; a two-digit id down lines 2 and 3
    // (columns 3 and 4), the version beside it (column 5); question 1 on
    // line 4, columns 2 to 6, and a field that reads two of its cells again.
    station::JobHeader header;
    header.courseId = "BIO101";
    header.quizId = "042";
    header.columns = 12;
    header.formText = "FRM=FS 1 tiny 1\n"
                      "FRM=ID 0 L 1 1100x\n"
                      "FRM=MC N N 1 0 2 3 3 4 C 2 2 01\n##SID\n"
                      "FRM=MC N N 1 0 2 5 3 5 C 1 2 AB\n##Version\n"
                      "FRM=MC N N 1 0 4 2 4 6 L 1 5 ABCDE\n##A1\n"
                      "FRM=MC N N 1 0 4 5 4 6 L 1 2 DE\n##Extra\n";
    header.quiz.id = "042";
    header.quiz.versionCount = 1;
    header.quiz.possiblePoints = 4;
    station::QuestionKey q;
    q.master = 1;
    q.key = "B";
    q.points = 4;
    q.versionNumbers = {1, -1, -1, -1, -1};
    header.quiz.questions = {q};
    header.classList = {{"10", "Ada", "Lind"}};

    Grid grid(4);
    grid.Mark(1, 1);
    grid.Mark(1, 2);
    grid.Mark(3, 3); // id digit 1
    grid.Mark(2, 4); // id digit 0
    grid.Mark(2, 5); // version A
    grid.Mark(4, 3); // answer B
    const std::string path = (registry.Folder() / "show.db").string();
    {
        auto journal = station::Journal::Create(path, header);
        station::Decoder decoder(header);
        station::Job job(*journal, decoder);
        job.Take(grid.Text());
    }

    tstest::ProcessResult r = tstest::RunProcess({TSSTATION_PATH, "show", "--journal", path, "--sheet", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sheet 1: student 10 (Ada Lind), version A, score 4 of 4 (100.00%)\n"
                     "      123456789012\n"
                     "   1  ##..........\n"
                     "   2  ...##.......\n"
                     "   3  ..#.........\n"
                     "   4  ..#.........\n"
                     "fields read:\n"
                     "  SID=10\n"
                     "  Version=A\n"
                     "  A1=B\n"
                     "  Extra= \n"
                     "cells read (each command's letter; + read by several):\n"
                     "     |123456789012\n"
                     "   1 |AAAA........\n"
                     "   2 |..BBC.......\n"
                     "   3 |..BBC.......\n"
                     "   4 |.DDD++......\n"
                     "commands (field = what it gave; cells as line/column, * marked):\n"
                     "  A  (FRM=ID 0 L 1 1100x) cells 1/1* 1/2* 1/3 1/4\n"
                     "  B  SID = \"10\" cells 2/3 3/3* 2/4* 3/4\n"
                     "  C  Version = \"A\" cells 2/5* 3/5\n"
                     "  D  A1 = \"B\" cells 4/2 4/3* 4/4 4/5 4/6\n"
                     "  E  Extra = \" \" cells 4/5 4/6\n"
                     "regions read (lines, columns: field):\n"
                     "  2-3, 3-4: student id\n"
                     "  2-3, 5-5: version\n"
                     "  4-4, 2-6: question 1 -> master 1\n"
                     "  4-4, 5-6: Extra\n"
                     "graded (sheet question -> master question: marked / key = points):\n"
                     "  1 -> 1: B / B = 4\n"
                     "total 4, 1 correct\n"
                     "upload: pending\n");
}

} // namespace
} // namespace stationtest
