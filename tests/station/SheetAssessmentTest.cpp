// A sheet's assessment in the job: versions mapped to master questions,
// the subjective score added, and the reasons a sheet needs review (the
// grading rules themselves are tested with station/grading).
#include "station/engine/SheetAssessment.h"
#include "station/journal/Job.h"

#include <gtest/gtest.h>

namespace station {
namespace {

// versionNumbers gives the printed number per version: the master number on A and B, -1 for the
// other three slots.
QuestionKey Question(int master, int type, std::string answer, bool orOperator = false, int points = 4,
                     int penalty = 0, int scoreMode = 1)
{
    QuestionKey q;
    q.master = master;
    q.type = static_cast<QuestionType>(type);
    q.key = std::move(answer);
    q.orOperator = orOperator;
    q.points = points;
    q.penalty = penalty;
    q.scoreMode = static_cast<ScoreMode>(scoreMode);
    q.versionNumbers = {master, master, -1, -1, -1};
    return q;
}

// Tests compare exact reason texts, so they rely on course BIO101, quiz 042, two versions and the
// lone enrolled student 1000000001.
JobHeader Job(std::vector<QuestionKey> questions)
{
    JobHeader job;
    job.courseId = "BIO101";
    job.quizId = "042";
    job.quiz.versionCount = 2;
    job.quiz.possiblePoints = 40;
    job.quiz.questions = std::move(questions);
    job.classList = {{"1000000001", "Mara", "Olsen"}};
    return job;
}

// A decoded sheet of that enrolled student on version A, so only the field a test changes can
// raise a reason.
SheetValues Sheet(std::vector<std::string> answers, int subjective = 0)
{
    SheetValues s;
    s.decoded = true;
    s.student = "1000000001";
    s.version = "A";
    s.answers = std::move(answers);
    s.subjective = subjective;
    return s;
}

TEST(SheetAssessmentTest, VersionsMapToMasterQuestionsAndTheSubjectiveScoreIsAdded)
{
    QuestionKey first = Question(1, 1, "A");
    QuestionKey second = Question(2, 1, "B");
    // On version B printed 1 is master 2 and printed 2 is master 1, so answers "B","A" map back to
    // master answers "A","B", both right.
    first.versionNumbers[1] = 2; // version B prints them the other way round
    second.versionNumbers[1] = 1;
    SheetValues sheet = Sheet({"B", "A"}, 15);
    sheet.version = "B";
    // Total is 4 + 4 objective points plus 15 subjective = 23; 23 of 40 possible gives 57.5
    // percent.
    Assessment a = Assess(sheet, Job({first, second}));
    EXPECT_EQ(a.points, (std::vector<int>{4, 4}));
    EXPECT_EQ(a.masterAnswers, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a.total, 23);
    EXPECT_EQ(a.correct, 2);
    EXPECT_DOUBLE_EQ(a.percentage, 57.5);
    EXPECT_TRUE(a.reasons.empty());
}

TEST(SheetAssessmentTest, UnclearOrUnknownStudentsAndVersionsNeedReview)
{
    const JobHeader job = Job({Question(1, 1, "A")});
    struct Case {
        std::string student, version, reason;
    };
    // Each case spoils one field, so exactly one reason is expected; the last reports quiz 042's
    // version count of 2.
    const Case cases[] = {
        {"10000?0001", "A", "unclear student id \"10000?0001\""},
        {"10000 0001", "A", "unclear student id \"10000 0001\""},
        {"", "A", "no student id"},
        {"2000000002", "A", "student 2000000002 is not in course BIO101"},
        {"1000000001", "?", "unclear version \"?\""},
        {"1000000001", "", "no version"},
        {"1000000001", "C", "unknown version C (quiz 042 has 2)"},
    };
    for (const Case& c : cases) {
        SheetValues sheet = Sheet({"A"});
        sheet.student = c.student;
        sheet.version = c.version;
        EXPECT_EQ(Assess(sheet, job).reasons, std::vector<std::string>{c.reason});
    }
    // A default SheetValues is not decoded, so the decode error, prefixed, is its only reason.
    SheetValues undecoded;
    undecoded.decodeError = "Line index out of bounds: max=20 index=21";
    EXPECT_EQ(Assess(undecoded, job).reasons,
              std::vector<std::string>{"could not be decoded: Line index out of bounds: max=20 index=21"});
}

TEST(SheetAssessmentTest, ASecondKeptSheetOfAStudentNeedsReviewUntilOneIsDiscarded)
{
    const JobHeader job = Job({Question(1, 1, "A")});
    // Three sheets of the same student, numbered 1 to 3.
    std::vector<SheetRow> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[static_cast<size_t>(i)].sequence = i + 1;
        rows[static_cast<size_t>(i)].assessment = Assess(Sheet({"A"}), job);
    }
    // Moving sheet 2 to another student leaves sheets 1 and 3 sharing one; sheet 1's reason names
    // sheet 3.
    rows[1].assessment->student = "1000000002";
    auto repeated = RepeatedStudents(rows);
    EXPECT_EQ(ReviewReasons(rows[0], repeated), std::vector<std::string>{"student 1000000001 is also on sheet 3"});
    // The repeated sheet is held back, while sheet 2, now alone, is ready.
    EXPECT_FALSE(ReadyToUpload(rows[2], repeated));
    EXPECT_TRUE(ReadyToUpload(rows[1], repeated));
    // Discarding sheet 1 ends the repeat, so sheet 3 becomes ready and the discarded sheet does
    // not.
    rows[0].correction.discarded = true;
    repeated = RepeatedStudents(rows);
    EXPECT_TRUE(ReadyToUpload(rows[2], repeated));
    EXPECT_FALSE(ReadyToUpload(rows[0], repeated));
}

} // namespace
} // namespace station
