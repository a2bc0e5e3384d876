// Course and student records: the XML they read and write, lookups, and the
// course operations against the in-memory quiz service.
#include "tests/records/RecordTestFixture.h"

#include "common/Exceptions.h"
#include "records/Course.h"
#include "service/xml/XmlElements.h"
#include "tests/support/StatefulQuizService.h"

#include <functional>

namespace {

using Tessaly::Course;
using Tessaly::Student;
using tstest::PeerReply;
using tstest::QuizServiceDouble;
using tstest::ServedStudent;
using tstest::StatefulQuizService;

// Parses the text and returns its document element, the root element of the parsed document; the
// getter fills an IXMLDOMElement pointer, so the node's out slot is cast to that type. A leading
// comment is never the document element, which is why "<!--x--><student/>" still yields the
// student element.
XmlStuff::NodePtr FirstElement(const std::string& xml)
{
    XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(xml);
    XmlStuff::NodePtr element;
    document->get_documentElement(reinterpret_cast<IXMLDOMElement**>(element.Out()));
    return element;
}

// Joins the course's student ids with commas in held order and gives "" for a course with no
// students, so each test can compare a whole list at once, e.g. "k1,a,b".
std::string Ids(const Course& course)
{
    std::string ids;
    for (std::size_t i = 0; i < course.StudentCount(); ++i)
        ids += (i ? "," : "") + course.StudentAt(i)->Id;
    return ids;
}

// Builds a shared student record with only the id and the two names set; every other field keeps
// the value a default Student has.
Tessaly::StudentPtr MakeStudent(std::string id, std::string first = "", std::string last = "")
{
    Ptr<Student> student = MakePtr<Student>();
    student->Id = std::move(id);
    student->FirstName = std::move(first);
    student->LastName = std::move(last);
    return student;
}

class CourseRecordTest : public PipelineTest {};

// FromXmlNode takes id and name from the course element and appends only student elements that are
// direct children, after the students already held. Other children are skipped, as the note is,
// and so are students nested deeper, as the one inside group is. The read stops at the first
// failing student and keeps what it read before it. A course element without an id fails before
// anything changes, so Id, Name and k1 stay.
TEST_F(CourseRecordTest, ReadsCoursesAndTheirDirectStudentChildren)
{
    struct Case {
        const char* xml;
        std::string failure;
        std::string id, name, students;  // what the course holds afterwards
    };
    const Case cases[] = {
        {R"(<course id="C1"/>)", "", "C1", "", "k1"},
        {R"(<course name="Algebra"><student id="s1"/></course>)", "Attribute id not found in element course", "old",
         "Old", "k1"},
        {R"(<course id="C1" name="Algebra"><student id="a"/><note/><student id="b"/>)"
         R"(<group><student id="deep"/></group><student id="c"/></course>)",
         "", "C1", "Algebra", "k1,a,b,c"},
        // A failure part-way keeps what was read before it.
        {R"(<course id="C2" name="Bio"><student id="a"/><student id="b"/><student first_name="X"/>)"
         R"(<student id="d"/></course>)",
         "Attribute id not found in element student", "C2", "Bio", "k1,a,b"},
    };
    // Each case starts from Id "old", Name "Old" and student k1, so the expectations show which
    // fields the read replaced; in the first case the absent name attribute still sets Name to "".
    for (const Case& c : cases) {
        Course course;
        course.Id = "old";
        course.Name = "Old";
        course.AddStudent(MakeStudent("k1"));  // students already held stay in front
        EXPECT_EQ(Failure([&] { course.FromXmlNode(FirstElement(c.xml)); }), c.failure) << c.xml;
        EXPECT_EQ(course.Id, c.id) << c.xml;
        EXPECT_EQ(course.Name, c.name) << c.xml;
        EXPECT_EQ(Ids(course), c.students) << c.xml;
    }
    Course course;
    // A null node fails with the platform pointer error code instead of reading nothing.
    EXPECT_EQ(Failure([&] { course.FromXmlNode({}); }), "platform:80004003");
    // The student element that follows the comment is read and fails on its missing id, with the
    // same message a student inside a course gives.
    Student student;
    EXPECT_EQ(Failure([&] { student.FromXmlNode(FirstElement("<!--x--><student/>")); }),
              "Attribute id not found in element student");
}

// An absent optional attribute keeps the field's earlier value, and a present one replaces it even
// when it is empty. Entities are decoded, so "a &amp; b" becomes "a & b". Unknown attributes and
// child elements are ignored, and CourseId is never touched by the read.
TEST_F(CourseRecordTest, OptionalStudentAttributesReplaceTheirFieldOnlyWhenPresent)
{
    struct Case {
        const char* xml;
        const char* first;
        const char* initial;
        const char* phone;
        const char* comments;
    };
    const Case cases[] = {
        {R"(<student id="s1"/>)", "", "I", "P", "C"},  // absent: kept
        {R"(<student id="s1" first_name="Ann" initial="" phone1="" comments=""/>)", "Ann", "", "", ""},
        {R"(<student id="s1" initial="Q" phone1="555" comments="a &amp; b" extra="x"><x/></student>)", "", "Q", "555",
         "a & b"},
    };
    // Each field is preset to a value no case writes, so a kept value can be told apart from a
    // replaced one.
    for (const Case& c : cases) {
        Student student;
        student.FirstName = "Old";
        student.Initial = "I";
        student.PhoneNumber = "P";
        student.Comments = "C";
        student.CourseId = "C9";
        student.FromXmlNode(FirstElement(c.xml));
        EXPECT_EQ(student.Id, "s1") << c.xml;
        EXPECT_EQ(student.FirstName, c.first) << c.xml;
        EXPECT_EQ(student.Initial, c.initial) << c.xml;
        EXPECT_EQ(student.PhoneNumber, c.phone) << c.xml;
        EXPECT_EQ(student.Comments, c.comments) << c.xml;
        EXPECT_EQ(student.CourseId, "C9") << c.xml;
    }
}

// ToXmlNode writes only the course's id and name. ToXmlNodeDeep adds one student element per
// student with id, last_name and first_name in that order, writing empty names as empty attributes
// and leaving out initial, phone, comments and course id. The Windows-1252 byte comes back
// unchanged in the serialised text.
TEST_F(CourseRecordTest, WritesIdLastNameFirstNameOnlyInThatOrder)
{
    Course course;
    course.Id = "C1";
    course.Name = "Algebra & Co";
    Ptr<Student> full = MakePtr<Student>();
    full->Id = "S1";
    full->FirstName = "Zo\xEB";  // Windows-1252
    full->LastName = "Lee";
    full->Initial = "Q";
    full->PhoneNumber = "555";
    full->Comments = "note";
    full->CourseId = "C1";
    course.AddStudent(full);
    course.AddStudent(MakeStudent("S2"));

    EXPECT_EQ(XmlStuff::XmlOf(course.ToXmlNode({})), R"(<course id="C1" name="Algebra &amp; Co"/>)");
    EXPECT_EQ(XmlStuff::XmlOf(course.ToXmlNodeDeep({})),
              "<course id=\"C1\" name=\"Algebra &amp; Co\"><student id=\"S1\" last_name=\"Lee\" first_name=\"Zo\xEB\"/>"
              "<student id=\"S2\" last_name=\"\" first_name=\"\"/></course>");
    // A student has no children to write, so its deep and shallow forms are the same text.
    Student alone = *full;
    EXPECT_EQ(XmlStuff::XmlOf(alone.ToXmlNodeDeep({})), XmlStuff::XmlOf(alone.ToXmlNode({})));
}

// FindStudent folds only ASCII letters and returns the first match in held order, so "s01" finds
// the record named "first". The bytes 0xC9 and 0xE9 are not folded, and a shorter id such as "s0"
// finds nothing. A copied course holds the same record pointers as the course it was copied from.
TEST_F(CourseRecordTest, FindStudentIgnoresAsciiCaseAndTakesTheFirstMatch)
{
    Course course;
    course.AddStudent(MakeStudent("S01", "first"));
    course.AddStudent(MakeStudent("s01", "second"));
    course.AddStudent(MakeStudent("\xC9l", "accented"));
    EXPECT_EQ(course.FindStudent("s01")->FirstName, "first");
    EXPECT_EQ(course.FindStudentPosition("S01"), 0u);
    EXPECT_FALSE(course.FindStudent("\xE9l"));  // only ASCII letters fold
    EXPECT_FALSE(course.FindStudent("s0"));
    Course copy = course;
    EXPECT_EQ(copy.StudentAt(0).Get(), course.StudentAt(0).Get());  // copies share the records
}

// Each test gets a fresh in-memory service with one account and course C1, which holds S1 with
// every field filled and S2 with names only.
class CourseServiceTest : public PipelineTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddCourse("teacher", "C1", "Algebra",
                                   {{"S1", "Ann", "Lee", "Q", "555-1", "front row"}, {"S2", "Bo", "Kim", "", "", ""}});
    }
    // Credentials point at this test's service URL; any password other than "secret" makes the
    // service refuse the login.
    Tessaly::UserCredentials Teacher(std::string password = "secret") const
    {
        return {"teacher", std::move(password), stateful.Url()};
    }

    StatefulQuizService stateful;
};

// On success the student takes the service's fields, including the id as the service stores it
// ("S1" for the "s1" asked), and CourseId becomes "". An id that is not in the course gives -5
// with a message and leaves the student unchanged, and so does a refused login (code 1).
TEST_F(CourseServiceTest, LoadsAStudentOfACourseOrLeavesItUnchanged)
{
    struct Case {
        const char* what;
        std::string password, studentId;
        int code;
        std::string text;
        std::string id, initial, courseId;  // the student afterwards
    };
    const Case cases[] = {
        {"found", "secret", "s1", 0, "OK", "S1", "Q", ""},
        {"not in the course", "secret", "s9", -5, "Student with Id=s9 not found", "old", "I", "C7"},
        {"load failed", "wrong", "S1", 1, "Invalid user name or password", "old", "I", "C7"},
    };
    for (const Case& c : cases) {
        Student student;
        student.Id = "old";
        student.Initial = "I";
        student.CourseId = "C7";
        const Tessaly::ServiceResult result = student.InitFromService(Teacher(c.password), "C1", c.studentId);
        EXPECT_EQ(result.ErrorCode, c.code) << c.what;
        EXPECT_EQ(result.ErrorText, c.text) << c.what;
        EXPECT_EQ(student.Id, c.id) << c.what;
        EXPECT_EQ(student.Initial, c.initial) << c.what;
        EXPECT_EQ(student.CourseId, c.courseId) << c.what;
        // Only the not-found result, -5, comes without a reply; the other results carry the
        // service's reply.
        EXPECT_EQ(result.ErrorCode == -5, !result.Reply) << c.what;
    }
}

// A failed load clears the students but keeps Id and Name. The service matches course ids exactly,
// so "c1" fails with 2, while FindStudent folds case. A successful load replaces the name and
// fills the students in the service's order with all their fields.
TEST_F(CourseServiceTest, AFailedLoadKeepsIdAndNameWithoutStudents)
{
    Course course;
    course.Id = "C1";
    course.Name = "Mine";
    course.AddStudent(MakeStudent("X"));
    const Tessaly::ServiceResult result = course.InitFromService(Teacher("wrong"), "C1");
    EXPECT_EQ(result.ErrorCode, 1);
    EXPECT_EQ(course.Id, "C1");
    EXPECT_EQ(course.Name, "Mine");
    EXPECT_EQ(course.StudentCount(), 0u);

    EXPECT_EQ(course.InitFromService(Teacher(), "c1").ErrorCode, 2);  // the service compares exactly
    EXPECT_EQ(course.InitFromService(Teacher(), "C1").ErrorCode, 0);
    EXPECT_EQ(course.Name, "Algebra");
    EXPECT_EQ(Ids(course), "S1,S2");
    EXPECT_EQ(course.StudentAt(0)->PhoneNumber, "555-1");
}

// Saving sends the name and each student's names converted from the code page to UTF-8, e.g. 0xD1
// 0xFA 0xF1 as C3 91 C3 BA C3 B1, and loading converts them back. The initial is not sent, so S1
// keeps the service's "Q".
TEST_F(CourseServiceTest, SavedStudentsComeBackWithTheirCodePageLetters)
{
    Course course;
    course.InitFromService(Teacher(), "C1");
    course.Name = "Alg\xE8" "bre";
    course.AddStudent(MakeStudent("S3", "Zo\xEB", "\xD1\xFA\xF1" "ez"));
    course.AddStudent(MakeStudent("S4", "?ukasz", "\x80uro"));  // '?' is what a letter outside the code page became
    const Tessaly::ServiceResult saved = course.SaveToService(Teacher());
    EXPECT_EQ(saved.ErrorCode, 0) << saved.ErrorText;
    EXPECT_EQ(stateful.Model().Course("C1")->students.at(2).lastName, "\xC3\x91\xC3\xBA\xC3\xB1" "ez");  // UTF-8 on the wire

    Course loaded;
    loaded.InitFromService(Teacher(), "C1");
    EXPECT_EQ(loaded.Name, "Alg\xE8" "bre");
    EXPECT_EQ(Ids(loaded), "S1,S2,S3,S4");
    EXPECT_EQ(loaded.StudentAt(2)->FirstName, "Zo\xEB");
    EXPECT_EQ(loaded.StudentAt(2)->LastName, "\xD1\xFA\xF1" "ez");
    EXPECT_EQ(loaded.StudentAt(3)->LastName, "\x80uro");
    EXPECT_EQ(loaded.StudentAt(0)->Initial, "Q");  // kept by the service: never sent

    // A name the code page cannot hold, stored by another client, loads as '?'.
    stateful.Model().With([](tstest::ServiceStore& store) { store.FindCourse("C1")->students[0].firstName = "\xC5\x81" "ukasz"; });
    // The store now holds a first name whose letter has no code-page byte, and the reload shows it
    // as '?'.
    loaded.InitFromService(Teacher(), "C1");
    EXPECT_EQ(loaded.StudentAt(0)->FirstName, "?ukasz");
}

// A reply whose course lacks an id, or that holds no course element, makes InitFromService throw;
// an application error code in the reply is returned as ErrorCode instead. In every case the held
// students are cleared and Id stays "C1".
TEST_F(CourseServiceTest, BadRepliesFailTheReadOrArriveInTheResult)
{
    const std::string url = stateful.Url();
    struct Case {
        const char* what;
        std::string reply;
        std::string failure;
        int code;
    };
    const Case cases[] = {
        {"course without id", QuizServiceDouble::Response(0, "OK", R"(<course name="X"><student id="a"/></course>)"),
         "Attribute id not found in element course", 0},
        {"no course", QuizServiceDouble::Response(0, "OK", "<courses/>"), "platform:80004003", 0},
        {"application error", QuizServiceDouble::Response(9, "Closed", "<course id=\"Z\"/>"), "", 9},
    };
    for (const Case& c : cases) {
        stateful.Override("getCourse", PeerReply::Ok(c.reply));
        Course course;
        course.Id = "C1";
        course.AddStudent(MakeStudent("x"));
        // -99 stays only when the call threw before its result was assigned, so the code is
        // checked only for cases expected not to throw.
        int code = -99;
        EXPECT_EQ(Failure([&] { code = course.InitFromService(Teacher(), "C1").ErrorCode; }), c.failure) << c.what;
        if (c.failure.empty()) {
            EXPECT_EQ(code, c.code) << c.what;
        }
        EXPECT_EQ(course.Id, "C1") << c.what;
        EXPECT_EQ(course.StudentCount(), 0u) << c.what;
    }
}

// Loads 10000 students in service order, so position 9999 is the last one, and FindStudent still
// folds case at this size ("s5000" finds S5000).
TEST_F(CourseServiceTest, LoadsACourseOfTenThousandStudents)
{
    std::vector<ServedStudent> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back({"S" + std::to_string(i), "First" + std::to_string(i), "Last", "", "", ""});
    stateful.Model().AddCourse("teacher", "BIG", "Lecture", std::move(many));
    Course course;
    ASSERT_EQ(course.InitFromService(Teacher(), "BIG").ErrorCode, 0);
    ASSERT_EQ(course.StudentCount(), 10000u);
    EXPECT_EQ(course.StudentAt(9999)->FirstName, "First9999");
    EXPECT_EQ(course.FindStudent("s5000")->FirstName, "First5000");
}

} // namespace
