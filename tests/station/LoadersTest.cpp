// The station's loaders against the real modules: quiz keys read late-bound
// from TessalyLib quiz objects, and what the scanner's form objects say they
// read, checked against such a quiz.
#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/CodePage.h"
#include "station/grading/FormCheck.h"
#include "station/grading/FormReadoutLoader.h"
#include "station/grading/QuizLoader.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace station;

namespace {

// Converts UTF-8 to a wide-string variant, so non-ASCII text such as "Zwölf?" reaches the objects
// intact.
Variant Text(const std::string& utf8) { return Variant::FromString(Utf8ToWide(utf8)); }

std::string ExampleForm(const std::string& name)
{
    // Reads an example form definition from the source tree in binary, so its bytes pass through
    // unchanged.
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/examples/forms/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StationLoaders : public ::testing::Test {
protected:
    // Each test registers the three modules into its own registry before any object is created by
    // ProgID.
    void SetUp() override
    {
        ASSERT_TRUE(registry_.Register(TS_XMLDOM_MODULE));
        ASSERT_TRUE(registry_.Register(TS_TESSALYLIB_MODULE));
        ASSERT_TRUE(registry_.Register(TS_SCANNER_MODULE));
    }

    // Creation failure is recorded with EXPECT, and the test goes on with whatever object came
    // back.
    static ComPtr<IDispatch> Create(const char16_t* progId)
    {
        ComPtr<IDispatch> object;
        EXPECT_EQ(S_OK, automation::CreateObject(progId, object));
        return object;
    }

    // Sets a property. The optional args index it, as VersionQuestion is indexed by a version
    // letter.
    static void Put(IDispatch* object, const char16_t* member, const Variant& value,
                    std::initializer_list<Variant> args = {})
    {
        std::vector<Variant> arguments(args.begin(), args.end());
        ASSERT_EQ(S_OK, automation::Put(object, member, arguments, value));
    }

    // Invokes a member through automation::Get and discards its result.
    static void Call(IDispatch* object, const char16_t* member, std::initializer_list<Variant> args)
    {
        std::vector<Variant> arguments(args.begin(), args.end());
        Variant ignored;
        ASSERT_EQ(S_OK, automation::Get(object, member, arguments, ignored));
    }

    // A question built through the question object's own members.
    static ComPtr<IDispatch> Question(int32_t master, QuestionType type, const char* answer)
    {
        // The QuestionType value is passed as the object's numeric question type.
        ComPtr<IDispatch> q = Create(u"TessalyLib.TsQuestion");
        Put(q.Get(), u"QuestionType", Variant::FromLong(static_cast<LONG>(type)));
        Put(q.Get(), u"MasterQuestion", Variant::FromLong(master));
        Put(q.Get(), u"Answer", Text(answer));
        return q;
    }

    // A quiz Q7 on course C1 with two versions. Master m is printed on version B as questions + 1
    // - m; with 2 questions, master 1 is at 2 and master 2 at 1.
    ComPtr<IDispatch> Quiz(int32_t questions)
    {
        ComPtr<IDispatch> quiz = Create(u"TessalyLib.TsQuiz");
        Put(quiz.Get(), u"Id", Text("Q7"));
        Put(quiz.Get(), u"CourseId", Text("C1"));
        Put(quiz.Get(), u"Title", Text("Fractions"));
        Put(quiz.Get(), u"VersionCount", Variant::FromLong(2));
        for (int32_t m = 1; m <= questions; ++m) {
            ComPtr<IDispatch> q = Question(m, QuestionType::MultipleChoice, "B");
            // The version letter "B" is the property's index, and the value is the sheet number.
            Put(q.Get(), u"VersionQuestion", Variant::FromLong(questions + 1 - m), {Text("B")});
            Call(quiz.Get(), u"AddQuestion", {Variant::FromDispatch(q.Get())});
        }
        return quiz;
    }

    tstest::TestRegistry registry_;
};

TEST_F(StationLoaders, QuizKeysComeFromTheQuizObjects)
{
    ComPtr<IDispatch> quiz = Quiz(2);
    ComPtr<IDispatch> orQuestion = Question(3, QuestionType::MultipleChoice, "ca");
    // AndOrOperator 2 loads as orOperator and ScoreMode 3 as ProvisionalZero. The lower-case
    // answer "ca" comes back as key "AC".
    Put(orQuestion.Get(), u"AndOrOperator", Variant::FromLong(2));
    Put(orQuestion.Get(), u"Points", Variant::FromLong(4));
    Put(orQuestion.Get(), u"PenaltyPoints", Variant::FromLong(1));
    Put(orQuestion.Get(), u"ScoreMode", Variant::FromLong(3));
    Put(orQuestion.Get(), u"QuestionText", Text("Zwölf?"));
    Call(quiz.Get(), u"AddQuestion", {Variant::FromDispatch(orQuestion.Get())});
    Call(quiz.Get(), u"AddQuestion", {Variant::FromDispatch(Question(4, QuestionType::Essay, "why").Get())});

    const QuizKey key = LoadQuizKey(quiz.Get());
    EXPECT_EQ("Q7", key.id);
    EXPECT_EQ("C1", key.courseId);
    EXPECT_EQ("Fractions", key.title);
    EXPECT_EQ(2, key.versionCount);
    ASSERT_EQ(4u, key.questions.size());
    EXPECT_EQ("B", key.questions[0].key);
    // versionNumbers[0] is version A and [1] is version B.
    EXPECT_EQ(2, key.questions[0].versionNumbers[1]);
    EXPECT_EQ(1, key.questions[0].versionNumbers[0]);
    // The loaded key maps version B's sheet 2 back to master 1.
    EXPECT_EQ(1, key.MasterNumber('B', 2));

    const QuestionKey& q3 = key.questions[2];
    EXPECT_EQ(3, q3.master);
    EXPECT_EQ("AC", q3.key);
    EXPECT_TRUE(q3.orOperator);
    EXPECT_EQ(4, q3.points);
    EXPECT_EQ(1, q3.penalty);
    EXPECT_EQ(ScoreMode::ProvisionalZero, q3.scoreMode);
    EXPECT_EQ("Zwölf?", q3.text);
    EXPECT_EQ(QuestionType::Essay, key.questions[3].type);

    // An object that is no quiz: the failing member is named.
    ComPtr<IDispatch> notQuiz = Create(u"TsScannerLib.TsScannerData");
    try {
        LoadQuizKey(notQuiz.Get());
        FAIL() << "no error";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string::npos, std::string(failure.what()).find("Id failed")) << failure.what();
    }
}

TEST_F(StationLoaders, FormsAreCheckedAgainstTheQuizByTheirDescription)
{
    ComPtr<IDispatch> form = Create(u"Tsscannerlib.TsScannerForm");
    // The form is described by the exam50.form definition. It then reports 50 five-choice
    // questions read with one mark each, plus id, version and subjective-score fields.
    Call(form.Get(), u"InitFromFormDefinition", {Text(ExampleForm("exam50.form"))});
    const FormReadout exam = ReadFormReadout(form.Get());
    EXPECT_TRUE(exam.hasStudentId);
    EXPECT_TRUE(exam.hasVersion);
    EXPECT_TRUE(exam.hasSubjectiveScore);
    EXPECT_EQ("ABCDEFGHIJ", exam.versionLetters);
    ASSERT_EQ(50u, exam.questions.size());
    EXPECT_EQ("ABCDE", exam.questions.at(50).choices);
    EXPECT_TRUE(exam.questions.at(50).singleMark);

    // This form object needs no definition. It reports 25 questions, read as allowing several
    // marks.
    ComPtr<IDispatch> fixed = Create(u"TsScannerLib.TsScannerForm25S");
    const FormReadout sheet25 = ReadFormReadout(fixed.Get());
    ASSERT_EQ(25u, sheet25.questions.size());
    EXPECT_FALSE(sheet25.questions.at(1).singleMark);

    // Against 30 questions the 50-question form fits. The 25-question form misses questions 26 to
    // 30, giving five misfits that start at 26.
    const QuizKey quiz30 = LoadQuizKey(Quiz(30).Get());
    EXPECT_TRUE(CheckFormAgainstQuiz(exam, quiz30).empty());
    const std::vector<std::string> misfits = CheckFormAgainstQuiz(sheet25, quiz30);
    ASSERT_EQ(5u, misfits.size());
    EXPECT_EQ("the form does not read question 26", misfits[0]);

    // An object without a description is refused, not guessed at.
    ComPtr<IDispatch> grid = Create(u"TsScannerLib.TsScannerData");
    // A scanner data object carries no form description, so reading it throws.
    EXPECT_THROW(ReadFormReadout(grid.Get()), std::runtime_error);
}

}  // namespace
