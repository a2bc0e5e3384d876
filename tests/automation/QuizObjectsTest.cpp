// TsQuestion, TsQuiz and TsQuizList through their interfaces, created by the
// registered module, against the in-memory quiz service.
#include "tests/automation/AutomationTestFixture.h"

#include "tests/support/QuizOperations.h"
#include "tests/support/StatefulQuizService.h"

namespace {

using tstest::PeerReply;
using tstest::QuizServiceDouble;
using tstest::StatefulQuizService;

// Before each test, the fixture builds a fresh in-memory service with one account, course C1 and
// quiz Q1, plus a user whose server URL points at that service.
class QuizObjectsTest : public AutomationTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddCourse("teacher", "C1", "Biology");
        // Q1 has two one-point questions, which agrees with its question_count and
        // possible_points. Both questions use and_or "and".
        tstest::AddQuiz(stateful.Model(), "C1",
                        "<quiz id=\"Q1\" name=\"Cells\" question_count=\"2\" possible_points=\"2\" versions=\"2\">"
                        "<question number=\"1\" text=\"one\" type=\"1\" points=\"1\" answer=\"A\" "
                        "automatic_credit=\"false\" and_or=\"and\"/>"
                        "<question number=\"2\" text=\"two\" type=\"1\" points=\"1\" answer=\"B\" "
                        "automatic_credit=\"false\" and_or=\"and\"/></quiz>");
        // The setters' results are not checked here. A test that needs the credentials would fail
        // later at its service call.
        user = Create<ITsUser>(CLSID_TsUser);
        user->put_UserName(Text("teacher").Get());
        user->put_Password(Text("secret").Get());
        user->put_ServerURL(Text(stateful.Url()).Get());
    }

    // Text and answer are both set to the given string, so reading either one later shows which
    // question came back.
    static ComPtr<ITsQuestion> NewQuestion(const char* text)
    {
        auto question = Create<ITsQuestion>(CLSID_TsQuestion);
        question->put_QuestionType(TSQTE_ESSAY);
        question->put_QuestionText(Text(text).Get());
        question->put_Answer(Text(text).Get());
        return question;
    }
    // The failure is reported through EXPECT_EQ and not ASSERT, so the test goes on with whatever
    // text was read.
    static std::string TextOf(ITsQuestion* question)
    {
        BStr value;
        EXPECT_EQ(question->get_QuestionText(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    static std::string AnswerOf(ITsQuestion* question)
    {
        BStr value;
        EXPECT_EQ(question->get_Answer(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    // Starting at -1 means a get that writes nothing shows as -1 and not as an empty quiz.
    static LONG CountOf(ITsQuiz* quiz)
    {
        LONG count = -1;
        EXPECT_EQ(quiz->get_QuestionCount(&count), S_OK);
        return count;
    }
    // Reads the number for each version from A to E and appends each one with a trailing space.
    // For example, master number 5 with no versions set gives "5 5 5 5 5 ".
    static std::string Versions(ITsQuestion* question)
    {
        std::string numbers;
        for (const char* version : {"A", "B", "C", "D", "E"}) {
            INT number = 0;
            EXPECT_EQ(question->get_VersionQuestion(Text(version).Get(), &number), S_OK);
            numbers += std::to_string(number) + " ";
        }
        return numbers;
    }
    // Expects the last member to have failed with this description on the class.
    static void ExpectFailure(const char* source, const GUID& iid, const std::string& description)
    {
        // TakeErrorInfo takes the error info left by the last failing call, so each check sees
        // only the failure just before it.
        const ErrorDetails error = TakeErrorInfo();
        EXPECT_EQ(error.source, source);
        EXPECT_EQ(error.guid, iid);
        EXPECT_EQ(error.description, description);
    }

    StatefulQuizService stateful;
    ComPtr<ITsUser> user;
};

// AddQuestion stores a copy of its argument. get_Question returns a new copy on every call, and
// changes to that copy never reach the quiz.
TEST_F(QuizObjectsTest, TheQuizTakesAndHandsOutCopies)
{
    auto quiz = Create<ITsQuiz>(CLSID_TsQuiz);
    auto question = NewQuestion("first");
    EXPECT_EQ(quiz->AddQuestion(question.Get()), S_OK);
    // The same object is added twice. Changing its answer afterwards leaves both stored copies
    // with "first".
    EXPECT_EQ(quiz->AddQuestion(question.Get()), S_OK);
    question->put_Answer(Text("changed").Get());
    EXPECT_EQ(CountOf(quiz.Get()), 2);

    ComPtr<ITsQuestion> handedOut;
    ASSERT_EQ(quiz->get_Question(1, handedOut.Out()), S_OK);
    EXPECT_EQ(AnswerOf(handedOut.Get()), "first");
    handedOut->put_Answer(Text("changed too").Get());
    ComPtr<ITsQuestion> again;
    ASSERT_EQ(quiz->get_Question(1, again.Out()), S_OK);
    EXPECT_EQ(AnswerOf(again.Get()), "first");
    // The two reads of index 1 give two different objects, and neither one changed the stored
    // answer.
    EXPECT_NE(again.Get(), handedOut.Get());

    struct Case {
        LONG index;
        std::string description;
    };
    // With two questions the valid range is 0 to 1. Both 2 and -1 return DISP_E_EXCEPTION, leave
    // the out pointer null, and report TsQuiz as the source.
    for (const Case& c : {Case{2, "Index 2 is not in the list's range [0 to 1]."},
                          Case{-1, "Index -1 is not in the list's range [0 to 1]."}}) {
        ComPtr<ITsQuestion> none;
        EXPECT_EQ(quiz->get_Question(c.index, none.Out()), DISP_E_EXCEPTION);
        EXPECT_FALSE(none);
        ExpectFailure("TessalyLib.TsQuiz.1", IID_ITsQuiz, c.description);
    }
    ComPtr<ITsQuestion> none;
    // An empty quiz fails with its own message, not the range message.
    EXPECT_EQ(Create<ITsQuiz>(CLSID_TsQuiz)->get_Question(0, none.Out()), DISP_E_EXCEPTION);
    ExpectFailure("TessalyLib.TsQuiz.1", IID_ITsQuiz, "Index 0 is not in the list. The list is empty");

    // Arguments that are not this library's question fail and add nothing.
    EXPECT_EQ(quiz->AddQuestion(nullptr), E_POINTER);
    // A null question returns E_POINTER rather than DISP_E_EXCEPTION but still sets error info.
    // The count stays at 2.
    ExpectFailure("TessalyLib.TsQuiz.1", IID_ITsQuiz, "No TsQuestion object was given");
    EXPECT_EQ(CountOf(quiz.Get()), 2);

    // FindQuestion hands out a copy of the first match, or fails.
    auto second = NewQuestion("second");
    // The quiz now holds first, first, second and third, with master numbers 0, 0, 2 and 0.
    // FindQuestion(0) therefore returns a copy of the earliest match, "first", and FindQuestion(5)
    // matches nothing.
    second->put_MasterQuestion(2);
    quiz->AddQuestion(second.Get());
    quiz->AddQuestion(NewQuestion("third").Get());  // master number 0, like the first two
    ComPtr<ITsQuestion> found;
    ASSERT_EQ(quiz->FindQuestion(0, found.Out()), S_OK);
    EXPECT_EQ(TextOf(found.Get()), "first");
    ComPtr<ITsQuestion> missing;
    EXPECT_EQ(quiz->FindQuestion(5, missing.Out()), DISP_E_EXCEPTION);
    EXPECT_FALSE(missing);
    ExpectFailure("TessalyLib.TsQuiz.1", IID_ITsQuiz, "Question with master number 5 not found");
}

// A version's question number follows the master number until a version is set. Version letters
// are matched regardless of case, and the quiz maps a version and number back to a master number.
TEST_F(QuizObjectsTest, QuestionNumbersOnTheVersions)
{
    auto question = Create<ITsQuestion>(CLSID_TsQuestion);
    question->put_MasterQuestion(5);
    EXPECT_EQ(Versions(question.Get()), "5 5 5 5 5 ");
    // "c" sets version C. After that, the other versions keep showing 5 even when the master
    // number changes to 6, as the next check shows.
    question->put_VersionQuestion(Text("c").Get(), 2);
    question->put_MasterQuestion(6);
    EXPECT_EQ(Versions(question.Get()), "5 5 2 5 5 ");

    // An empty text, a letter past E and a digit are all refused, and the message repeats the text
    // that was given.
    for (const char* version : {"", "G", "1"}) {
        EXPECT_EQ(question->put_VersionQuestion(Text(version).Get(), 9), DISP_E_EXCEPTION) << version;
        ExpectFailure("TessalyLib.TsQuestion.1", IID_ITsQuestion,
                      "Attempt to use version: " + std::string(version) + ". Only A, B, C, D or E are allowed.");
    }
    INT number = -7;
    // A null version fails, and it leaves every stored version number as it was.
    EXPECT_EQ(question->get_VersionQuestion(nullptr, &number), DISP_E_EXCEPTION);
    EXPECT_EQ(Versions(question.Get()), "5 5 2 5 5 ");

    auto quiz = Create<ITsQuiz>(CLSID_TsQuiz);
    // A count of 9 is stored and read back as given, even though only five version letters are
    // accepted.
    quiz->put_VersionCount(9);
    LONG count = 0;
    quiz->get_VersionCount(&count);
    EXPECT_EQ(count, 9);
    quiz->AddQuestion(question.Get());
    LONG master = -1;
    // "Charlie" is accepted where "Z" is not. Asked with 2, the number this question has in
    // version C, the call returns its master number 6.
    EXPECT_EQ(quiz->get_QuestionOrder(Text("Charlie").Get(), 2, &master), S_OK);
    EXPECT_EQ(master, 6);
    EXPECT_EQ(quiz->get_QuestionOrder(Text("Z").Get(), 2, &master), DISP_E_EXCEPTION);
    // On failure the out value is set to 0 and does not keep the 6 from the earlier call.
    EXPECT_EQ(master, 0) << "the result is 0 whenever the member fails";
}

TEST_F(QuizObjectsTest, AndOrOperatorOnlyKnowsOr)
{
    auto question = Create<ITsQuestion>(CLSID_TsQuestion);
    question->put_QuestionType(TSQTE_TRUE_FALSE);
    question->put_Answer(Text("a").Get());
    struct Case {
        LONG put;
        AndOrOperatorEnum read;
        LONG code;
    };
    // Only the value 2 reads back as OR. Any other value, whether 7, 1 or -2, reads as AND. With
    // answer "a" the answer code is 1 each time, and OR adds bit 0x08000000 to it.
    for (const Case& c : {Case{7, TSAOOE_AND, 1}, Case{2, TSAOOE_OR, 1 | 0x08000000}, Case{1, TSAOOE_AND, 1},
                          Case{-2, TSAOOE_AND, 1}}) {
        question->put_AndOrOperator(static_cast<AndOrOperatorEnum>(c.put));
        AndOrOperatorEnum read{};
        question->get_AndOrOperator(&read);
        LONG code = 0;
        question->get_AnswerCode(&code);
        EXPECT_EQ(read, c.read) << c.put;
        EXPECT_EQ(code, c.code) << c.put;
    }
}

TEST_F(QuizObjectsTest, AListQuizWithoutACourseIsAskedForUnderAnEmptyCourse)
{
    // The overridden getQuizList names one quiz without any course element around it.
    stateful.Override("getQuizList",
                      PeerReply::Ok(QuizServiceDouble::Response(0, "OK", "<quiz id=\"Q1\" name=\"No course\"/>")));
    auto list = Create<ITsQuizList>(CLSID_TsQuizList);
    ComPtr<ITsServiceResponse> response;
    // Loading the list also loads each quiz by a getQuiz call. The outline of that call shows it
    // was sent with an empty course id.
    ASSERT_EQ(list->InitFromTsService(user.Get(), response.Out()), S_OK);
    ComPtr<ITsQuiz> quiz;
    ASSERT_EQ(list->get_Quiz(0, quiz.Out()), S_OK);
    BStr id;
    quiz->get_Id(id.Out());
    // The quiz handed out has an empty id and no questions, because that is what the empty-course
    // getQuiz call returned.
    EXPECT_EQ(Utf8(id.Get()), "");
    EXPECT_EQ(CountOf(quiz.Get()), 0);
    EXPECT_EQ(stateful.LastCall().Outline(),
              "ns1:getQuiz{xmlns:ns1=urn:tessalyQuiz}(request{user_name=teacher password=secret} "
              "course{id=}(quiz{id=Q1}))");

    // A null user fails without touching the list or its saved user.
    ComPtr<ITsServiceResponse> none;
    // A null user returns E_POINTER and hands out no response. The list keeps its one quiz, and
    // get_Quiz still works with the user saved by the earlier load.
    EXPECT_EQ(list->InitFromTsService(nullptr, none.Out()), E_POINTER);
    EXPECT_FALSE(none);
    LONG count = 0;
    list->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list->get_Quiz(0, quiz.Out()), S_OK);
}

TEST_F(QuizObjectsTest, AnUnreadableReplyFailsTheLoadAndKeepsWhatWasRead)
{
    struct Case {
        const char* what;
        std::string inner;
        HRESULT code;
        std::string description;
        std::string id;
        LONG questions;
    };
    // In every case the question added beforehand is gone. The id is kept only when the reply's
    // quiz has none. "bad and_or" takes Q7 and the first question before failing on the second.
    // "number not a number" fails with a type mismatch, and its description is not checked.
    const Case cases[] = {
        {"quiz without id", "<course id=\"C1\"><quiz name=\"x\"><question/></quiz></course>", DISP_E_EXCEPTION,
         "Attribute id not found in element quiz", "kept", 0},
        {"bad and_or", "<course id=\"C1\"><quiz id=\"Q7\"><question/><question and_or=\"nand\"/></quiz></course>",
         DISP_E_EXCEPTION, "Attempt to set AndOr to: nand. Only AND or OR are allowed.", "Q7", 1},
        {"number not a number", "<course id=\"C1\"><quiz id=\"Q8\"><question number=\"x\"/></quiz></course>",
         DISP_E_TYPEMISMATCH, "", "Q8", 0},
    };
    for (const Case& c : cases) {
        stateful.Override("getQuiz", PeerReply::Ok(QuizServiceDouble::Response(0, "OK", c.inner)));
        auto quiz = Create<ITsQuiz>(CLSID_TsQuiz);
        // The id and one question are set first, so the test can see what a failed load replaces
        // and what it keeps.
        quiz->put_Id(Text("kept").Get());
        quiz->AddQuestion(NewQuestion("removed by the load").Get());
        ComPtr<ITsServiceResponse> response;
        EXPECT_EQ(quiz->InitFromTsService(user.Get(), Text("C1").Get(), Text("Q1").Get(), response.Out()), c.code)
            << c.what;
        const ErrorDetails error = TakeErrorInfo();
        EXPECT_EQ(error.source, "TessalyLib.TsQuiz.1") << c.what;
        // An empty expected description, as in the type-mismatch case, means only the source of
        // the error is checked.
        if (!c.description.empty()) {
            EXPECT_EQ(error.description, c.description) << c.what;
        }
        ASSERT_TRUE(response) << c.what;
        // The response already holds the service's success code 0 when the parse fails, so it is
        // still handed out.
        EXPECT_EQ(Read(response.Get()).errorCode, 0) << c.what << ": the response was handed out before";
        BStr id;
        quiz->get_Id(id.Out());
        EXPECT_EQ(Utf8(id.Get()), c.id) << c.what;
        EXPECT_EQ(CountOf(quiz.Get()), c.questions) << c.what;
    }
}

} // namespace
