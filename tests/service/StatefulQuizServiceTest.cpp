// The in-memory quiz service the record and object tests run against: it
// checks credentials and request shapes, and keeps what a client stores.
#include "tests/service/PipelineTestFixture.h"

#include "service/inet/InetException.h"
#include "service/inet/InetStuff.h"
#include "service/pipeline/ServiceDom.h"
#include "service/pipeline/ServiceOperations.h"
#include "tests/support/StatefulQuizService.h"

namespace {

using tstest::StatefulQuizService;

// A course record of the test's own: <course id name> with the given deep
// children; FromXmlNode keeps the element's XML.
class CourseLike final : public XmlStuff::XmlSerializer {
public:
    CourseLike(std::string id, std::vector<std::string> childNames = {})
        : id_(std::move(id)), childNames_(std::move(childNames)) {}
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override
    {
        XmlStuff::ElementPtr element = Tessaly::Dom::CreateElement(document, "course");
        Tessaly::Dom::SetAttribute(element, "id", id_);
        Tessaly::Dom::SetAttribute(element, "name", "Algebra");
        return element;
    }
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override
    {
        XmlStuff::ElementPtr element = ToXmlNode(document);
        for (const std::string& name : childNames_) {
            XmlStuff::ElementPtr child = Tessaly::Dom::CreateElement(document, name);
            Tessaly::Dom::SetAttribute(child, "id", "S1");
            Tessaly::Dom::SetAttribute(child, "last_name", "Lee");
            Tessaly::Dom::SetAttribute(child, "first_name", "Ann");
            Tessaly::Dom::AppendChild(element, child);
        }
        return element;
    }
    void FromXmlNode(XmlStuff::NodePtr node) override { xml = Tessaly::Dom::XmlOf(Tessaly::Dom::AsElement(node)); }

    std::string xml;

private:
    std::string id_;
    std::vector<std::string> childNames_;
};

class StatefulQuizServiceTest : public PipelineTest {
protected:
    void SetUp() override
    {
        stateful.Model().AddAccount("teacher", "secret");
        stateful.Model().AddAccount("other", "pw");
        stateful.Model().AddCourse("teacher", "C1", "Algebra",
                                   {{"S1", "Ann", "Lee", "Q", "555-1", "front row"}});
        stateful.Model().AddCourse("other", "C2", "Biology");
    }
    Tessaly::UserCredentials As(std::string name, std::string password) const
    {
        return {std::move(name), std::move(password), stateful.Url()};
    }

    StatefulQuizService stateful;
};

TEST_F(StatefulQuizServiceTest, ChecksCredentialsAndOwnership)
{
    struct Case {
        const char* what;
        Tessaly::UserCredentials user;
        std::string course;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"own course", As("teacher", "secret"), "C1", 0, "OK"},
        {"wrong password", As("teacher", "Secret"), "C1", 1, "Invalid user name or password"},
        {"unknown user", As("nobody", "secret"), "C1", 1, "Invalid user name or password"},
        {"another user's course", As("teacher", "secret"), "C2", 3, "Course C2 belongs to another user"},
        {"no such course", As("teacher", "secret"), "C7", 2, "Course C7 not found"},
    };
    for (const Case& c : cases) {
        CourseLike course("");
        const Tessaly::ServiceResult result = Tessaly::GetCourse(c.user, c.course, course);
        EXPECT_EQ(result.ErrorCode, c.code) << c.what;
        EXPECT_EQ(result.ErrorText, c.text) << c.what;
    }
    CourseLike course("");
    Tessaly::GetCourse(As("teacher", "secret"), "C1", course);
    EXPECT_EQ(course.xml, "<course id=\"C1\" name=\"Algebra\"><student id=\"S1\" first_name=\"Ann\" last_name=\"Lee\" "
                          "initial=\"Q\" phone1=\"555-1\" comments=\"front row\"/></course>");
}

TEST_F(StatefulQuizServiceTest, KeepsAStoredCourseAndWhatTheClientDoesNotSend)
{
    CourseLike sent("C1", {"student", "student"});
    EXPECT_EQ(Tessaly::PutCourse(As("teacher", "secret"), sent).ErrorCode, 0);
    const auto stored = stateful.Model().Course("C1");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->students.size(), 2u);
    EXPECT_EQ(stored->students[1].id, "S1");
    EXPECT_EQ(stored->students[1].phone, "555-1");  // kept: the client does not send it

    CourseLike created("C5", {});
    EXPECT_EQ(Tessaly::PutCourse(As("other", "pw"), created).ErrorCode, 0);
    EXPECT_EQ(stateful.Model().Course("C5")->owner, "other");
}

TEST_F(StatefulQuizServiceTest, AnswersABadRequestWithAFault)
{
    CourseLike wrongChild("C1", {"pupil"});
    const Tessaly::ServiceResult result = Tessaly::PutCourse(As("teacher", "secret"), wrongChild);
    EXPECT_EQ(result.ErrorCode, -1);
    EXPECT_EQ(result.ErrorText, "Error internal server error accessing " + stateful.Url());

    const std::string body = "<ns1:getCourse xmlns:ns1=\"urn:tessalyCourse\"><request password=\"secret\" "
                             "user_name=\"teacher\"/><course id=\"C1\"/></ns1:getCourse>";
    EXPECT_THROW(InetStuff::PostSoapRequest(stateful.Url(), "urn:tessalyCourse", body, 5000), InetStuff::InetException);
    EXPECT_THROW(InetStuff::PostSoapRequest(stateful.Url(), "urn:tessalyQuiz", body, 5000), InetStuff::InetException);
    EXPECT_EQ(stateful.Model().Faults(),
              (std::vector<std::string>{
                  "<course> may only hold <student> (got <pupil>)",
                  "<request> must have the attributes user_name password, in this order (got password user_name)",
                  "SOAPAction \"urn:tessalyQuiz\" does not name \"urn:tessalyCourse\""}));
    EXPECT_EQ(stateful.CallCount("putCourse"), 1u);
    EXPECT_EQ(stateful.CallCount(), 3u);
}

} // namespace
