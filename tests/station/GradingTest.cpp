// The grading rules as a table over question records built by hand.
#include "station/grading/Grading.h"

#include <gtest/gtest.h>

using namespace station;

namespace {

// The question is printed at its master number on all five versions, so sheet and master order
// agree unless a test overrides an entry. The table expects a question built this way to score 1
// point when correct.
QuestionKey Question(int32_t master, const char* key, QuestionType type = QuestionType::MultipleChoice)
{
    QuestionKey q;
    q.master = master;
    q.key = key;
    q.type = type;
    q.versionNumbers = {master, master, master, master, master};
    return q;
}

TEST(Grading, EachQuestionScoresByItsRecord)
{
    // An OR key "AC": any marks drawn only from the key letters count as correct (A, C or AC). A
    // mark outside the key (AB) is wrong.
    auto orQuestion = [] {
        QuestionKey q = Question(1, "AC");
        q.orOperator = true;
        return q;
    };
    // Worth 2 points with the given penalty. A wrong answer scores minus the penalty's size, so
    // penalty 3 and penalty -3 both give -3.
    auto penalised = [](int32_t penalty) {
        QuestionKey q = Question(1, "B");
        q.points = 2;
        q.penalty = penalty;
        return q;
    };
    // Worth 3 points with penalty 1 under score mode m. AutoCredit gives the full 3 even for a
    // wrong or blank answer. ProvisionalZero gives 0 and leaves the question to the teacher even
    // when it is marked right.
    auto mode = [](ScoreMode m) {
        QuestionKey q = Question(1, "B");
        q.points = 3;
        q.penalty = 1;
        q.scoreMode = m;
        return q;
    };
    struct Case {
        const char* what;
        QuestionKey question;
        const char* marked;
        Verdict verdict;
        int32_t points;
        bool severalMarks;
    };
    // In this table severalMarks is set only where a one-letter key meets more than one mark
    // ("BC", true/false "AB") or where the mark is "?". A two-letter key with an extra mark ("ACD"
    // against "AC") is wrong without the flag. Key letter order does not matter: key "CA" is
    // satisfied by "AC".
    const Case cases[] = {
        {"AND: the key exactly", Question(1, "B"), "B", Verdict::Correct, 1, false},
        {"AND: another letter", Question(1, "B"), "C", Verdict::Wrong, 0, false},
        {"AND: key plus more is a double mark", Question(1, "B"), "BC", Verdict::Wrong, 0, true},
        {"AND: several-letter key needs all", Question(1, "AC"), "A", Verdict::Wrong, 0, false},
        {"AND: several-letter key, all of it", Question(1, "CA"), "AC", Verdict::Correct, 1, false},
        {"AND: several-letter key, more than it", Question(1, "AC"), "ACD", Verdict::Wrong, 0, false},
        {"blank is neither right nor penalised", penalised(3), "", Verdict::Blank, 0, false},
        {"OR: one key letter", orQuestion(), "C", Verdict::Correct, 1, false},
        {"OR: both key letters", orQuestion(), "AC", Verdict::Correct, 1, false},
        {"OR: a letter outside the key", orQuestion(), "AB", Verdict::Wrong, 0, false},
        {"OR: several marks are allowed", orQuestion(), "A", Verdict::Correct, 1, false},
        {"penalty on a wrong answer", penalised(3), "A", Verdict::Wrong, -3, false},
        {"a negative penalty counts by its size", penalised(-3), "A", Verdict::Wrong, -3, false},
        {"right with a penalty set", penalised(3), "B", Verdict::Correct, 2, false},
        {"undistinguished double mark", penalised(1), "?", Verdict::Wrong, -1, true},
        {"score mode 2 credits a wrong answer", mode(ScoreMode::AutoCredit), "A", Verdict::AutoCredit, 3, false},
        {"score mode 2 credits a blank", mode(ScoreMode::AutoCredit), "", Verdict::AutoCredit, 3, false},
        {"score mode 3 is for the teacher", mode(ScoreMode::ProvisionalZero), "B", Verdict::ForTeacher, 0, false},
        {"fill-in is for the teacher", Question(1, "", QuestionType::FillInTheBlank), "A", Verdict::ForTeacher, 0,
         false},
        {"short answer is for the teacher", Question(1, "", QuestionType::ShortAnswer), "", Verdict::ForTeacher, 0,
         false},
        {"essay is for the teacher", Question(1, "", QuestionType::Essay), "", Verdict::ForTeacher, 0, false},
        {"a choice question without a key", Question(1, ""), "", Verdict::ForTeacher, 0, false},
        {"true/false, one letter", Question(1, "A", QuestionType::TrueFalse), "A", Verdict::Correct, 1, false},
        {"true/false, both letters", Question(1, "A", QuestionType::TrueFalse), "AB", Verdict::Wrong, 0, true},
    };
    for (const Case& c : cases) {
        // Marks go through NormaliseMarks before grading, as they would from a sheet. The cases
        // can therefore be written in any case or order.
        const QuestionOutcome outcome = GradeQuestion(c.question, NormaliseMarks(c.marked));
        // The actual verdict is printed by name so a failing case shows what came back.
        EXPECT_EQ(c.verdict, outcome.verdict) << c.what << ": " << VerdictName(outcome.verdict);
        EXPECT_EQ(c.points, outcome.points) << c.what;
        EXPECT_EQ(c.severalMarks, outcome.severalMarks) << c.what;
    }
}

TEST(Grading, MarksAreNormalised)
{
    // Normalising upper-cases letters, drops spaces, sorts and removes repeats ("CAc" becomes
    // "AC"). All blanks give "" and "?" is kept as it is.
    EXPECT_EQ("ACE", NormaliseMarks("e c a"));
    EXPECT_EQ("AC", NormaliseMarks("CAc"));
    EXPECT_EQ("", NormaliseMarks("   "));
    EXPECT_EQ("?", NormaliseMarks("?"));
}

TEST(Grading, SheetMapsItsVersionAndAddsTheSubjectiveScore)
{
    // Master 1..3; version B prints them as 3, 1, 2.
    QuizKey quiz;
    // Version B entries: master 1 at sheet 3, master 2 at sheet 1, master 3 at sheet 2. Master 3
    // is worth 4 points.
    quiz.versionCount = 2;
    quiz.questions = {Question(1, "A"), Question(2, "B"), Question(3, "C")};
    quiz.questions[0].versionNumbers[1] = 3;
    quiz.questions[1].versionNumbers[1] = 1;
    quiz.questions[2].versionNumbers[1] = 2;
    quiz.questions[2].points = 4;
    // The essay is question 4 on both versions.
    QuestionKey essay = Question(4, "", QuestionType::Essay);
    essay.versionNumbers[1] = 4;
    quiz.questions.push_back(essay);

    SheetAnswers sheet;
    // A lower-case version letter is accepted as version B.
    sheet.version = 'b';
    // Answers are keyed by sheet number. On version B: sheet 3 "AD" grades master 1 (key A), which
    // is wrong with several marks. Sheet 1 "B" grades master 2, correct for 1 point. Sheet 2 "C"
    // grades master 3, correct for 4 points. The subjective score 7 is added to the total.
    sheet.answers = {{1, "B"}, {2, "C"}, {3, "AD"}, {4, ""}};
    sheet.subjectiveScore = 7;
    const SheetGrade grade = GradeSheet(quiz, sheet);
    ASSERT_EQ(4u, grade.questions.size());
    EXPECT_EQ(Verdict::Wrong, grade.questions[0].verdict);  // master 1 is sheet question 3: AD
    EXPECT_EQ(3, grade.questions[0].sheetNumber);
    EXPECT_TRUE(grade.questions[0].severalMarks);
    EXPECT_EQ(Verdict::Correct, grade.questions[1].verdict);
    EXPECT_EQ(Verdict::Correct, grade.questions[2].verdict);
    EXPECT_EQ(1 + 4 + 7, grade.total);
    // The essay is listed for the teacher rather than scored.
    EXPECT_EQ(std::vector<int32_t>{4}, grade.forTeacher);
    ASSERT_EQ(1u, grade.reviewReasons.size());
    // The review reason names the sheet number 3, not master 1.
    EXPECT_EQ("question 3 has more than one mark", grade.reviewReasons[0]);

    // The same marks on version A are graded by the master order.
    sheet.version = 'A';
    // On version A, sheet 1 "B" meets key A, sheet 2 "C" meets key B and sheet 3 "AD" meets key C,
    // all wrong. Only the subjective 7 remains.
    const SheetGrade a = GradeSheet(quiz, sheet);
    EXPECT_EQ(Verdict::Wrong, a.questions[0].verdict);
    EXPECT_EQ(Verdict::Wrong, a.questions[1].verdict);
    EXPECT_EQ(7, a.total);

    // Blank answers are no reason for review; a version the quiz lacks is.
    SheetAnswers blank;
    blank.version = 'A';
    // A sheet with no answers at all raises no review reason.
    EXPECT_TRUE(GradeSheet(quiz, blank).reviewReasons.empty());
    // Version C is beyond the quiz's two versions. It gives one review reason, and every question
    // is graded blank.
    blank.version = 'C';
    const SheetGrade unknown = GradeSheet(quiz, blank);
    ASSERT_EQ(1u, unknown.reviewReasons.size());
    EXPECT_EQ(Verdict::Blank, unknown.questions[0].verdict);
}

TEST(Grading, QuestionOrderTakesTheLastMatch)
{
    // Version B's number 3 is claimed by both master 2 and master 3.
    QuizKey quiz;
    quiz.versionCount = 2;
    quiz.questions = {Question(1, "A"), Question(2, "B"), Question(3, "C")};
    quiz.questions[0].versionNumbers[1] = 2;
    quiz.questions[1].versionNumbers[1] = 3;
    quiz.questions[2].versionNumbers[1] = 3;
    // MasterNumber returns the later master, 3. An unprinted number (9) or an unknown version (Z)
    // gives 0.
    EXPECT_EQ(3, quiz.MasterNumber('b', 3));
    EXPECT_EQ(0, quiz.MasterNumber('B', 9));
    EXPECT_EQ(0, quiz.MasterNumber('Z', 1));
    // Each sheet number used on version B appears once.
    EXPECT_EQ((std::vector<int32_t>{2, 3}), quiz.NumbersOnVersion('B'));
    // Where each master question sits is the inverse of that rule: master 2,
    // which lost number 3 to master 3, is on no place of version B's sheet.
    EXPECT_EQ((std::map<int32_t, int32_t>{{1, 2}, {3, 3}}), quiz.SheetNumbers('B'));
    // Version A keeps the master order, and version letters are matched regardless of case.
    EXPECT_EQ((std::map<int32_t, int32_t>{{1, 1}, {2, 2}, {3, 3}}), quiz.SheetNumbers('a'));
    EXPECT_TRUE(quiz.SheetNumbers('Z').empty());
    // Without possiblePoints the sum of the question points (3 × 1) is returned; once it is set to
    // 10, that value is returned instead.
    EXPECT_EQ(3, quiz.PossiblePoints());
    quiz.possiblePoints = 10;
    EXPECT_EQ(10, quiz.PossiblePoints());
}

}  // namespace
