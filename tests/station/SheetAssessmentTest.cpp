// The grading rules as a table over question records: AND, OR, penalty,
// score modes 2 and 3, questions marks cannot answer, the subjective
// score; and the reasons a sheet needs review.
#include "station/engine/SheetAssessment.h"
#include "station/journal/Job.h"

#include <gtest/gtest.h>

namespace station {
namespace {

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

TEST(SheetAssessmentTest, EachRuleScoresAQuestionAsTheQuizSays)
{
    struct Case {
        const char* name;
        QuestionKey question;
        std::string marked;
        int points;
        bool listed;     // for the teacher
        bool doubleMark; // a review reason
    };
    const Case cases[] = {
        {"AND, equal", Question(1, 1, "B"), "B", 4, false, false},
        {"AND, several key letters, all marked", Question(1, 1, "AC"), "CA", 4, false, false},
        {"AND, one of two key letters", Question(1, 1, "AC"), "A", 0, false, false},
        {"AND, single key, two marks", Question(1, 1, "B"), "AB", 0, false, true},
        {"true/false single key, two marks", Question(1, 2, "A"), "AB", 0, false, true},
        {"OR, one key letter", Question(1, 1, "AC", true), "C", 4, false, false},
        {"OR, both key letters", Question(1, 1, "AC", true), "AC", 4, false, false},
        {"OR, a letter outside the key", Question(1, 1, "AC", true), "AB", 0, false, false},
        {"OR single key, two marks: wrong, no review", Question(1, 1, "A", true), "AB", 0, false, false},
        {"blank is no answer", Question(1, 1, "B", false, 4, 2), "", 0, false, false},
        {"wrong and non-blank costs the penalty", Question(1, 1, "B", false, 4, 2), "C", -2, false, false},
        {"a negative penalty counts as its size", Question(1, 1, "B", false, 4, -3), "C", -3, false, false},
        {"score mode 2 gives the points for anything", Question(1, 1, "B", false, 4, 2, 2), "", 4, false, false},
        {"score mode 3 gives zero and lists it", Question(1, 1, "B", false, 4, 0, 3), "B", 0, true, false},
        {"fill-in", Question(1, 3, "mitosis"), "A", 0, true, false},
        {"short answer", Question(1, 4, "cell"), "", 0, true, false},
        {"essay", Question(1, 5, ""), "", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assessment a = Assess(Sheet({c.marked}), Job({c.question}));
        ASSERT_EQ(a.points.size(), 1u);
        EXPECT_EQ(a.points[0], c.points);
        EXPECT_EQ(a.total, c.points);
        EXPECT_EQ(a.notes.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(a.reasons.size(), c.doubleMark ? 1u : 0u);
    }
}

TEST(SheetAssessmentTest, VersionsMapToMasterQuestionsAndTheSubjectiveScoreIsAdded)
{
    QuestionKey first = Question(1, 1, "A");
    QuestionKey second = Question(2, 1, "B");
    first.versionNumbers[1] = 2; // version B prints them the other way round
    second.versionNumbers[1] = 1;
    SheetValues sheet = Sheet({"B", "A"}, 15);
    sheet.version = "B";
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
    SheetValues undecoded;
    undecoded.decodeError = "Line index out of bounds: max=20 index=21";
    EXPECT_EQ(Assess(undecoded, job).reasons,
              std::vector<std::string>{"could not be decoded: Line index out of bounds: max=20 index=21"});
}

TEST(SheetAssessmentTest, ASecondKeptSheetOfAStudentNeedsReviewUntilOneIsDiscarded)
{
    const JobHeader job = Job({Question(1, 1, "A")});
    std::vector<SheetRow> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[static_cast<size_t>(i)].sequence = i + 1;
        rows[static_cast<size_t>(i)].assessment = Assess(Sheet({"A"}), job);
    }
    rows[1].assessment->student = "1000000002";
    auto repeated = RepeatedStudents(rows);
    EXPECT_EQ(ReviewReasons(rows[0], repeated), std::vector<std::string>{"student 1000000001 is also on sheet 3"});
    EXPECT_FALSE(ReadyToUpload(rows[2], repeated));
    EXPECT_TRUE(ReadyToUpload(rows[1], repeated));
    rows[0].correction.discarded = true;
    repeated = RepeatedStudents(rows);
    EXPECT_TRUE(ReadyToUpload(rows[2], repeated));
    EXPECT_FALSE(ReadyToUpload(rows[0], repeated));
}

} // namespace
} // namespace station
