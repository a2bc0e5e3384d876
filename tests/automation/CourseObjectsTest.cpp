// TsStudent, TsCourse and TsCourseList through their interfaces, created by
// the registered module, against the in-memory quiz service.
#include "tests/automation/AutomationTestFixture.h"

#include "platform/values/Variant.h"
#include "tests/support/StatefulQuizService.h"

#include <optional>

namespace {

using tstest::PeerReply;
using tstest::QuizServiceDouble;
using tstest::StatefulQuizService;

// Each test starts from a model with the account teacher/secret, which owns C1 with two students,
// C2 with none and C3 with one. The model also holds X1, a course of another account. A TsUser
// points at the stateful service's URL with the teacher's credentials.
class CourseObjectsTest : public AutomationTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddCourse("teacher", "C1", "Algebra",
                                   {{"S1", "Ann", "Lee", "Q", "555-1", ""}, {"S2", "Bo", "Kim", "", "", ""}});
        stateful.Model().AddCourse("teacher", "C2", "Biology");
        stateful.Model().AddCourse("teacher", "C3", "Chemistry", {{"S7", "Cy", "Ng", "", "", ""}});
        stateful.Model().AddCourse("someone", "X1", "Not mine");
        user = Create<ITsUser>(CLSID_TsUser);
        user->put_UserName(Text("teacher").Get());
        user->put_Password(Text("secret").Get());
        user->put_ServerURL(Text(stateful.Url()).Get());
    }

    static ComPtr<ITsStudent> NewStudent(const char* id, const char* first = "")
    {
        auto student = Create<ITsStudent>(CLSID_TsStudent);
        student->put_Id(Text(id).Get());
        student->put_FirstName(Text(first).Get());
        return student;
    }
    // Takes a pointer to any string getter of ITsStudent, so one helper reads Id, FirstName,
    // LastName, Initial or CourseId.
    static std::string Field(ITsStudent* student, HRESULT (ITsStudent::*get)(BSTR*))
    {
        BStr value;
        EXPECT_EQ((student->*get)(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    static std::string Id(ITsCourse* course)
    {
        BStr value;
        EXPECT_EQ(course->get_Id(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    static std::string Title(ITsCourse* course)
    {
        BStr value;
        EXPECT_EQ(course->get_Title(value.Out()), S_OK);
        return Utf8(value.Get());
    }
    static LONG Count(ITsCourse* course)
    {
        // Starts at -1, so a getter that fails without writing shows up as a wrong count rather
        // than a plausible zero.
        LONG count = -1;
        EXPECT_EQ(course->get_StudentCount(&count), S_OK);
        return count;
    }
    // A failed call or response is recorded as a test failure, but the course is still returned,
    // so the caller goes on.
    ComPtr<ITsCourse> Loaded(const char* id)
    {
        auto course = Create<ITsCourse>(CLSID_TsCourse);
        ComPtr<ITsServiceResponse> response;
        EXPECT_EQ(course->InitFromTsService(user.Get(), Text(id).Get(), response.Out()), S_OK);
        EXPECT_TRUE(Read(response.Get()).isSuccess);
        return course;
    }

    // Override, ClearOverride, CallCount and LastCall act on this service, and Model changes the
    // data it answers from.
    StatefulQuizService stateful;
    ComPtr<ITsUser> user;
};

TEST_F(CourseObjectsTest, StudentIndexesAndTheirMessages)
{
    auto course = Loaded("C1");
    // The added student has the all-digit id "2", so the string "2" can be told apart from
    // position 2; the course now holds S1, S2 and 2.
    course->AddStudent(NewStudent("2", "by identifier").Get());
    struct Case {
        const char* what;
        Variant index;
        std::string id;       // of the student handed out
        std::string failure;  // or the description of the failure
    };
    // Worked against the three students: the string "s2" matches S2 ignoring case, and long 1 is
    // position 1, also S2. The string "2" is matched as an identifier, while the real 1.6 rounds
    // to position 2, again student 2. Null succeeds with an empty id. Positions 3 and -1 fall
    // outside [0 to 2], and "s3" names no student.
    const Case cases[] = {
        {"identifier ignoring case", Variant::FromString(u"s2"), "S2", ""},
        {"position", Variant::FromLong(1), "S2", ""},
        {"digits are an identifier", Variant::FromString(u"2"), "2", ""},
        {"real rounds", Variant::FromDouble(1.6), "2", ""},
        {"Null takes none", Variant::Null(), "", ""},
        {"past the end", Variant::FromLong(3), "", "Index 3 is not in the list's range [0 to 2]."},
        {"negative", Variant::FromLong(-1), "", "Index -1 is not in the list's range [0 to 2]."},
        {"unknown identifier", Variant::FromString(u"s3"), "", "Student s3 not found in course."},
    };
    for (const Case& c : cases) {
        ComPtr<ITsStudent> student;
        const HRESULT hr = course->get_Student(c.index, student.Out());
        // An empty failure text marks a case that must succeed; ASSERT ends the test before Field
        // could be called on a null student.
        if (c.failure.empty()) {
            ASSERT_EQ(hr, S_OK) << c.what;
            EXPECT_EQ(Field(student.Get(), &ITsStudent::get_Id), c.id) << c.what;
            continue;
        }
        // Each failing index returns DISP_E_EXCEPTION and leaves the out pointer null. Its error
        // information carries the course's ProgID as source and ITsCourse as GUID.
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_FALSE(student) << c.what;
        // GetErrorInfo also clears the thread's error object, so each case reads only what its own
        // call left.
        const ErrorDetails error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.failure) << c.what;
        EXPECT_EQ(error.source, "TessalyLib.TsCourse.1") << c.what;
        EXPECT_EQ(error.guid, IID_ITsCourse) << c.what;
    }
    // A course never loaded has no students; its message differs from the range message of a
    // non-empty list.
    auto empty = Create<ITsCourse>(CLSID_TsCourse);
    ComPtr<ITsStudent> none;
    EXPECT_EQ(empty->get_Student(Variant::FromLong(0), none.Out()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorInfo().description, "Index 0 is not in the list. The list is empty");
}

// Adding the same object twice gives two entries. Later changes to the original or to a handed-out
// copy never reach the course.
TEST_F(CourseObjectsTest, EveryObjectHandsOutAndTakesCopies)
{
    auto course = Create<ITsCourse>(CLSID_TsCourse);
    course->put_Id(Text("C9").Get());
    auto student = NewStudent("S5", "Eve");
    ASSERT_EQ(course->AddStudent(student.Get()), S_OK);
    ASSERT_EQ(course->AddStudent(student.Get()), S_OK);
    // Changed after both adds, so the course's entries keep Eve.
    student->put_FirstName(Text("Changed").Get());
    EXPECT_EQ(Count(course.Get()), 2);

    // Each handed-out copy is renamed Mallory, yet the lookup by s5 below still reads Eve.
    for (LONG i = 0; i < 2; ++i) {
        ComPtr<ITsStudent> copy;
        ASSERT_EQ(course->get_Student(Variant::FromLong(i), copy.Out()), S_OK);
        EXPECT_EQ(Field(copy.Get(), &ITsStudent::get_FirstName), "Eve");
        EXPECT_EQ(Field(copy.Get(), &ITsStudent::get_CourseId), "");  // not set to the course's id
        copy->put_FirstName(Text("Mallory").Get());
    }
    ComPtr<ITsStudent> again;
    course->get_Student(Variant::FromString(u"s5"), again.Out());
    EXPECT_EQ(Field(again.Get(), &ITsStudent::get_FirstName), "Eve");

    // A null argument is refused and changes nothing.
    EXPECT_EQ(course->AddStudent(nullptr), E_POINTER);
    // The null case leaves error information too, although it returns E_POINTER rather than
    // DISP_E_EXCEPTION.
    EXPECT_EQ(TakeErrorInfo().description, "No TsStudent object was given");
    EXPECT_EQ(Count(course.Get()), 2);
}

TEST_F(CourseObjectsTest, AddedStudentsAreSavedAndComeBackOnTheNextLoad)
{
    auto course = Loaded("C1");
    auto student = NewStudent("S3", "Zoë");
    student->put_LastName(Text("Ñúñez").Get());
    student->put_Initial(Text("Z").Get());
    student->put_PhoneNumber(Text("555-3").Get());
    course->AddStudent(student.Get());
    ComPtr<ITsServiceResponse> response;
    // The save sends the whole course: the two students from the load plus the added one, with
    // non-ASCII names unchanged in the outline.
    ASSERT_EQ(course->SaveToTsService(user.Get(), response.Out()), S_OK);
    EXPECT_TRUE(Read(response.Get()).isSuccess);
    // Initials and phone numbers are not sent.
    EXPECT_EQ(stateful.LastCall().Outline(),
              "ns1:putCourse{xmlns:ns1=urn:tessalyCourse}(request{user_name=teacher password=secret} "
              "course{id=C1 name=Algebra}(student{id=S1 last_name=Lee first_name=Ann} "
              "student{id=S2 last_name=Kim first_name=Bo} student{id=S3 last_name=Ñúñez first_name=Zoë}))");

    // A fresh load proves the model kept the saved student; its initial comes back empty because
    // it was never sent.
    auto fresh = Loaded("C1");
    ASSERT_EQ(Count(fresh.Get()), 3);
    ComPtr<ITsStudent> added;
    ASSERT_EQ(fresh->get_Student(Variant::FromString(u"S3"), added.Out()), S_OK);
    EXPECT_EQ(Field(added.Get(), &ITsStudent::get_LastName), "Ñúñez");
    EXPECT_EQ(Field(added.Get(), &ITsStudent::get_Initial), "");
}

TEST_F(CourseObjectsTest, ServiceFailuresArriveInTheResponseAndALoadKeepsIdAndTitle)
{
    struct Case {
        const char* what;
        std::optional<PeerReply> reply;  // none: the model answers
        const char* password;
        LONG code;
        std::string text;  // a prefix
    };
    // Wrong credentials give the service's application error, code 1. A reply delayed 1500 ms
    // against a 300 ms time-out, an HTTP 500 fault and a fault sent with status 200 each give code
    // -1. Only the start of each text is compared.
    const Case cases[] = {
        {"application error", std::nullopt, "wrong", 1, "Invalid user name or password"},
        {"time-out", PeerReply::Ok(QuizServiceDouble::Response(0)).After(std::chrono::milliseconds(1500)), "secret",
         -1, "Connection timeout accessing "},
        {"fault", PeerReply::Status(500, tstest::QuizServiceModel::Fault("SOAP-ENV:Server", "Down")), "secret", -1,
         "Error internal server error accessing "},
        {"fault with status 200", PeerReply::Ok(tstest::QuizServiceModel::Fault("SOAP-ENV:Server", "Down")), "secret",
         -1, "Down"},
    };
    auto service = Create<ITsService>(CLSID_TsService);
    service->put_TimeoutMs(300);
    for (const Case& c : cases) {
        // Without a reply the override is cleared, so the model itself answers and checks the
        // password.
        if (c.reply)
            stateful.Override("getCourse", *c.reply);
        else
            stateful.ClearOverride("getCourse");
        user->put_Password(Text(c.password).Get());
        auto course = Create<ITsCourse>(CLSID_TsCourse);
        course->put_Id(Text("C1").Get());
        course->put_Title(Text("Mine").Get());
        course->AddStudent(NewStudent("S1").Get());
        ComPtr<ITsServiceResponse> response;
        // A service failure does not fail the member: the call returns S_OK and the failure
        // travels in the response.
        ASSERT_EQ(course->InitFromTsService(user.Get(), Text("C1").Get(), response.Out()), S_OK) << c.what;
        const Outcome outcome = Read(response.Get());
        EXPECT_FALSE(outcome.isSuccess) << c.what;
        EXPECT_EQ(outcome.errorCode, c.code) << c.what;
        EXPECT_EQ(outcome.errorText.substr(0, c.text.size()), c.text) << c.what;
        // The id and title set before the load survive every failure. The student added beforehand
        // is gone, so the count is 0.
        EXPECT_EQ(Id(course.Get()) + "/" + Title(course.Get()), "C1/Mine") << c.what;
        EXPECT_EQ(Count(course.Get()), 0) << c.what;
    }
}

TEST_F(CourseObjectsTest, BadRepliesFailTheMemberAndKeepWhatWasRead)
{
    struct Case {
        const char* what;
        std::string reply;
        HRESULT code;
        std::string description;
        std::string id;
        LONG students;
    };
    // In the first case, the course's id C8 replaces C1 and student a is kept; the second student,
    // lacking an id, stops the read at one student. In the second case, the reply holds no course,
    // which gives E_POINTER and leaves C1 with no students.
    const Case cases[] = {
        {"student without id",
         QuizServiceDouble::Response(0, "OK", R"(<course id="C8" name="New"><student id="a"/><student/></course>)"),
         DISP_E_EXCEPTION, "Attribute id not found in element student", "C8", 1},
        {"no course", QuizServiceDouble::Response(0, "OK"), E_POINTER, "A pointer that is not valid was given.", "C1", 0},
    };
    for (const Case& c : cases) {
        // Every load in this test gets this canned reply instead of the model's answer.
        stateful.Override("getCourse", PeerReply::Ok(c.reply));
        auto course = Create<ITsCourse>(CLSID_TsCourse);
        course->put_Id(Text("C1").Get());
        ComPtr<ITsServiceResponse> response;
        EXPECT_EQ(course->InitFromTsService(user.Get(), Text("C1").Get(), response.Out()), c.code) << c.what;
        const ErrorDetails error = TakeErrorInfo();
        EXPECT_EQ(error.description, c.description) << c.what;
        EXPECT_EQ(error.source, "TessalyLib.TsCourse.1") << c.what;
        EXPECT_EQ(Id(course.Get()), c.id) << c.what;
        EXPECT_EQ(Count(course.Get()), c.students) << c.what;
    }
}

// The list's own load brings ids and titles only. A course's students are fetched when get_Course
// hands the course out, as the getCourse counts show.
TEST_F(CourseObjectsTest, ACourseListReadsItselfAndLoadsEachCourseItHandsOut)
{
    auto list = Create<ITsCourseList>(CLSID_TsCourseList);
    ComPtr<ITsServiceResponse> response;
    ASSERT_EQ(list->InitFromTsService(user.Get(), response.Out()), S_OK);
    ASSERT_EQ(list->InitFromTsService(user.Get(), response.Out()), S_OK);  // the second load replaces the first
    EXPECT_TRUE(Read(response.Get()).isSuccess);
    LONG count = 0;
    list->get_Count(&count);
    // Three, not four: X1 belongs to another account.
    EXPECT_EQ(count, 3);
    BStr title;
    ASSERT_EQ(list->get_CourseTitle(2, title.Out()), S_OK);
    EXPECT_EQ(Utf8(title.Get()), "Chemistry");
    // The same range message as a course's student index, here over three courses.
    EXPECT_EQ(list->get_CourseId(3, title.Out()), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorInfo().description, "Index 3 is not in the list's range [0 to 2].");
    EXPECT_EQ(stateful.CallCount("getCourse"), 0u);

    // Asking twice for position 2 calls getCourse twice, so no loaded course is kept between
    // calls; each copy holds C3's one student.
    for (int call = 1; call <= 2; ++call) {
        ComPtr<ITsCourse> course;
        ASSERT_EQ(list->get_Course(Variant::FromLong(2), course.Out()), S_OK);
        EXPECT_EQ(Count(course.Get()), 1);
        EXPECT_EQ(stateful.CallCount("getCourse"), static_cast<size_t>(call));
    }
    ComPtr<ITsCourse> course;
    // Identifiers match ignoring case here too: c1 finds C1.
    ASSERT_EQ(list->get_Course(Variant::FromString(u"c1"), course.Out()), S_OK);
    EXPECT_EQ(Title(course.Get()), "Algebra");
    EXPECT_EQ(list->get_Course(Variant::FromString(u"x1"), course.Out()), DISP_E_EXCEPTION);
    const ErrorDetails error = TakeErrorInfo();
    EXPECT_EQ(error.description, "Course x1 not found in course list.");
    EXPECT_EQ(error.source, "TessalyLib.TsCourseList.1");
    ASSERT_EQ(list->get_Course(Variant::Null(), course.Out()), S_OK);
    EXPECT_EQ(Id(course.Get()), "");
    // Two calls for position 2 plus one more across the lookups by c1, x1 and Null.
    EXPECT_EQ(stateful.CallCount("getCourse"), 3u);

    // The service refuses the reload: the course of the list, without students.
    stateful.Model().With([](tstest::ServiceStore& store) { store.courses.erase(store.courses.begin()); });
    ASSERT_EQ(list->get_Course(Variant::FromLong(0), course.Out()), S_OK);
    EXPECT_EQ(Id(course.Get()) + "/" + Title(course.Get()), "C1/Algebra");
    EXPECT_EQ(Count(course.Get()), 0);

    // A failed load leaves the list empty.
    user->put_Password(Text("wrong").Get());
    // Code 1 is the same application error for a wrong password as in the course failure cases.
    ASSERT_EQ(list->InitFromTsService(user.Get(), response.Out()), S_OK);
    EXPECT_EQ(Read(response.Get()).errorCode, 1);
    list->get_Count(&count);
    EXPECT_EQ(count, 0);
}

} // namespace
