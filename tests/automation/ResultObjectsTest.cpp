// TsQuizResults and TsStudentQuizResult through their interfaces, created by
// the registered module, against the in-memory quiz service.
#include "tests/automation/AutomationTestFixture.h"

#include "platform/values/Variant.h"
#include "tests/support/QuizOperations.h"
#include "tests/support/ResultOperations.h"
#include "tests/support/StatefulQuizService.h"

#include <atomic>
#include <thread>

namespace {

using tstest::PeerReply;
using tstest::QuizServiceDouble;
using tstest::StatefulQuizService;

// Course C1 has one student, S1 Ann Lee. Q1 has no questions and two result entries: S1 with two
// answers first, and s12, who is not in the course, second.
class ResultObjectsTest : public AutomationTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddCourse("teacher", "C1", "Biology", {{"S1", "Ann", "Lee", "", "", ""}});
        tstest::AddQuiz(stateful.Model(), "C1",
                        "<quiz id=\"Q1\" name=\"Cells\" question_count=\"0\" possible_points=\"0\" versions=\"1\"/>");
        tstest::AddResults(stateful.Model(), "C1", "Q1",
                           "<results student_id=\"S1\" correct_answer_count=\"1\" total_points=\"2\" percentage=\"50\" "
                           "elapsed_time_seconds=\"60\"/>"
                           "<student_answer student_id=\"S1\" number=\"1\" answer=\"A\" points=\"2\" version=\"A\"/>"
                           "<student_answer student_id=\"S1\" number=\"2\" answer=\"B\" points=\"0\" version=\"A\"/>"
                           "<results student_id=\"s12\" correct_answer_count=\"0\" total_points=\"0\" percentage=\"0\" "
                           "elapsed_time_seconds=\"0\"/>");
        user = Create<ITsUser>(CLSID_TsUser);
        user->put_UserName(Text("teacher").Get());
        user->put_Password(Text("secret").Get());
        user->put_ServerURL(Text(stateful.Url()).Get());
    }

    // Loads C1/Q1 through the fixture's user. Both the HRESULT and the returned response must show
    // success, otherwise the response's error text is printed.
    ComPtr<ITsQuizResults> Loaded()
    {
        auto results = Create<ITsQuizResults>(CLSID_TsQuizResults);
        ComPtr<ITsServiceResponse> response;
        EXPECT_EQ(results->InitFromTsService(user.Get(), Text("C1").Get(), Text("Q1").Get(), response.Out()), S_OK);
        EXPECT_TRUE(Read(response.Get()).isSuccess) << Read(response.Get()).errorText;
        return results;
    }
    // The index goes through unchanged, so either a student id string or a position can be used.
    static ComPtr<ITsStudentQuizResult> Entry(ITsQuizResults* results, const VARIANT& index)
    {
        ComPtr<ITsStudentQuizResult> entry;
        EXPECT_EQ(results->get_StudentQuizResult(index, entry.Out()), S_OK);
        return entry;
    }
    static std::string StudentId(ITsStudentQuizResult* result)
    {
        BStr value;
        EXPECT_EQ(result->get_StudentId(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    static std::string Answer(ITsStudentQuizResult* result, LONG master)
    {
        BStr value;
        EXPECT_EQ(result->get_Answer(master, value.Out()), S_OK);
        return Utf8(value.Get());
    }

    StatefulQuizService stateful;
    ComPtr<ITsUser> user;
};

// get_StudentQuizResult accepts a string as a student id and several numeric VARIANT types as a
// position, takes Null, and refuses out-of-range positions and unknown ids with TsQuizResults
// error info.
TEST_F(ResultObjectsTest, AResultIndexResolvesAsEveryIndexOfTheLibrary)
{
    auto results = Loaded();
    LONG one = 1;
    Variant byReference;
    byReference.vt = VT_I4 | VT_BYREF;
    byReference.plVal = &one;
    Variant small;
    small.vt = VT_I2;  // a script's small integer literal
    small.iVal = 1;
    struct Case {
        const char* what;
        Variant index;
        std::string id;       // of the result handed out
        std::string failure;  // or the description of the failure
    };
    // "S12" finds "s12" because ids are matched regardless of case. VT_I4, VT_I2 and VT_I4 by
    // reference all count as position 1, and 0.6 rounds to 1. Null succeeds with a result whose
    // student id is empty. 2 is past the two entries, and "1" as a string is looked up as an id
    // and not used as a position.
    const Case cases[] = {
        {"identifier ignoring case", Variant::FromString(u"S12"), "s12", ""},
        {"32-bit position", Variant::FromLong(1), "s12", ""},
        {"16-bit position", small, "s12", ""},
        {"position by reference", byReference, "s12", ""},
        {"real rounds", Variant::FromDouble(0.6), "s12", ""},
        {"Null takes none", Variant::Null(), "", ""},
        {"past the end", Variant::FromLong(2), "", "Index 2 is not in the list's range [0 to 1]."},
        {"digits are an identifier", Variant::FromString(u"1"), "", "No results found for student with Id: 1."},
    };
    for (const Case& c : cases) {
        ComPtr<ITsStudentQuizResult> entry;
        const HRESULT hr = results->get_StudentQuizResult(c.index, entry.Out());
        if (c.failure.empty()) {
            ASSERT_EQ(hr, S_OK) << c.what;
            EXPECT_EQ(StudentId(entry.Get()), c.id) << c.what;
            continue;
        }
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_FALSE(entry) << c.what;
        const ErrorDetails error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.failure) << c.what;
        EXPECT_EQ(error.source, "TessalyLib.TsQuizResults.1") << c.what;
        EXPECT_EQ(error.guid, IID_ITsQuizResults) << c.what;
    }
    // A result set that was never loaded has no entries, so even position 0 fails, with the
    // empty-list message.
    auto empty = Create<ITsQuizResults>(CLSID_TsQuizResults);
    ComPtr<ITsStudentQuizResult> none;
    EXPECT_EQ(empty->get_StudentQuizResult(Variant::FromLong(0), none.Out()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorInfo().description, "Index 0 is not in the list. The list is empty");
}

// Copies handed out share the answers that already exist, but not answers added later or other
// fields.
TEST_F(ResultObjectsTest, ResultsHandedOutOrAddedShareTheirAnswersNotTheirOtherFields)
{
    auto results = Loaded();
    auto first = Entry(results.Get(), Variant::FromLong(0));
    // Answer 2 already existed in the loaded entry, so the change shows through the next copy.
    // Answer 7 is new and stays only on this copy.
    ASSERT_EQ(first->put_Answer(2, Text("changed").Get()), S_OK);
    ASSERT_EQ(first->put_Answer(7, Text("only here").Get()), S_OK);
    ASSERT_EQ(first->put_TotalPoints(99), S_OK);
    auto again = Entry(results.Get(), Variant::FromLong(0));
    EXPECT_EQ(Answer(again.Get(), 2), "changed");
    BStr text;
    EXPECT_EQ(again->get_Answer(7, text.Out()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorInfo().description, "No answer found for master question: 7");
    LONG points = 0;
    again->get_TotalPoints(&points);
    // TotalPoints is not shared: the second copy still reads the loaded 2, not 99.
    EXPECT_EQ(points, 2);

    auto sheet = Create<ITsStudentQuizResult>(CLSID_TsStudentQuizResult);
    sheet->put_Answer(1, Text("C").Get());
    sheet->put_StudentId(Text("S3").Get());
    // Adding the sheet shares its answers with the stored entry, but not its student id.
    ASSERT_EQ(results->AddStudentQuizResult(sheet.Get()), S_OK);
    sheet->put_Answer(1, Text("D").Get());
    sheet->put_StudentId(Text("moved").Get());
    // The entry is still found under "s3" although the sheet's id was later changed to "moved".
    // Its answer 1 reads "D", the value put after it was added.
    auto added = Entry(results.Get(), Variant::FromString(u"s3"));
    EXPECT_EQ(Answer(added.Get(), 1), "D");
    EXPECT_EQ(results->AddStudentQuizResult(nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorInfo().description, "No TsStudentQuizResult object was given");
}

// get_Student loads the student through the user of the result set that handed the result out. A
// result made directly by the host has no such user and fails.
TEST_F(ResultObjectsTest, StudentNeedsTheUserOfTheSetItCameFrom)
{
    auto results = Loaded();
    ComPtr<ITsStudent> student;
    ASSERT_EQ(Entry(results.Get(), Variant::FromString(u"S1"))->get_Student(student.Out()), S_OK);
    BStr name;
    student->get_FirstName(name.Out());
    EXPECT_EQ(Utf8(name.Get()), "Ann");

    // Not in the course: an empty student, and success.
    ComPtr<ITsStudent> missing;
    // Position 1 is s12, who is not in course C1, so the call succeeds with an empty student.
    ASSERT_EQ(Entry(results.Get(), Variant::FromLong(1))->get_Student(missing.Out()), S_OK);
    BStr id;
    missing->get_Id(id.Out());
    EXPECT_EQ(Utf8(id.Get()), "");

    // Made by the host: no credentials, so no call with empty ones.
    const std::size_t calls = stateful.CallCount();
    auto own = Create<ITsStudentQuizResult>(CLSID_TsStudentQuizResult);
    own->put_StudentId(Text("S1").Get());
    own->put_CourseId(Text("C1").Get());
    ComPtr<ITsStudent> none;
    EXPECT_EQ(own->get_Student(none.Out()), DISP_E_EXCEPTION);
    EXPECT_FALSE(none);
    const ErrorDetails error = TakeErrorInfo();
    EXPECT_EQ(error.description, "This result has no user to load its student with: only a result taken from a "
                                 "result set loaded with InitFromTsService has one");
    EXPECT_EQ(error.source, "TessalyLib.StudentQuizResult.1");
    EXPECT_EQ(stateful.CallCount(), calls);
}

// Both copies of entry 0 share answer 1. Two threads write it 3000 times each while also putting
// the version and reading answer 2, and the go flag makes them start together.
TEST_F(ResultObjectsTest, TwoObjectsWritingSharedAnswersOnTwoThreads)
{
    auto results = Loaded();
    auto one = Entry(results.Get(), Variant::FromLong(0));
    auto two = Entry(results.Get(), Variant::FromLong(0));
    const BStr first = Text(std::string(300, 'x'));
    const BStr second = Text(std::string(400, 'y'));
    std::atomic<bool> go{false};
    auto write = [&go](ITsStudentQuizResult* result, BSTR text) {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 3000; ++i) {
            result->put_Answer(1, text);
            result->put_Version(text);
            BStr read;
            result->get_Answer(2, read.Out());
        }
    };
    std::thread a(write, one.Get(), first.Get());
    std::thread b(write, two.Get(), second.Get());
    go = true;
    a.join();
    b.join();
    const std::string final = Answer(Entry(results.Get(), Variant::FromLong(0)).Get(), 1);
    // The last write must be one of the two whole texts. A mix of the two, or a cut-off text,
    // would match neither the 300-character nor the 400-character string.
    EXPECT_TRUE(final == std::string(300, 'x') || final == std::string(400, 'y'));
}

// A load takes the course and quiz ids from the reply, here CX and QX, not from the ids it was
// asked for or the old "old".
TEST_F(ResultObjectsTest, ALoadTakesTheRepliesIdentifiersAndAFailedOneKeepsThem)
{
    auto results = Create<ITsQuizResults>(CLSID_TsQuizResults);
    results->put_CourseId(Text("old").Get());
    stateful.Override("getResults", PeerReply::Ok(QuizServiceDouble::Response(
                                        0, "OK", "<course id=\"CX\"><quiz id=\"QX\"><results student_id=\"A\"/>"
                                                 "</quiz></course>")));
    ComPtr<ITsServiceResponse> response;
    ASSERT_EQ(results->InitFromTsService(user.Get(), Text("C1").Get(), Text("Q1").Get(), response.Out()), S_OK);
    BStr courseId, quizId;
    results->get_CourseId(courseId.Out());
    results->get_QuizId(quizId.Out());
    EXPECT_EQ(Utf8(courseId.Get()) + "/" + Utf8(quizId.Get()), "CX/QX");

    stateful.ClearOverride("getResults");
    // Without the override, the service does not know Q9. The HRESULT is still S_OK, and the
    // failure shows only in the response as code 4.
    ASSERT_EQ(results->InitFromTsService(user.Get(), Text("C1").Get(), Text("Q9").Get(), response.Out()), S_OK);
    const Outcome outcome = Read(response.Get());
    EXPECT_EQ(outcome.errorCode, 4);
    EXPECT_EQ(outcome.errorText, "Quiz Q9 not found in course C1");
    LONG count = -1;
    results->get_Count(&count);
    // The failed load empties the entries but leaves the course id from the previous load, CX.
    EXPECT_EQ(count, 0);
    results->get_CourseId(courseId.Out());
    EXPECT_EQ(Utf8(courseId.Get()), "CX");
}

} // namespace
