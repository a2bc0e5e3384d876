/*
 * Builds each operation's body as a ns1-prefixed element in its URN namespace, with the request
 * header first and the operation's children after it. The body is posted through CallService with
 * the URN as SOAP action. On a zero code with a parsed reply, the response element, or a child of
 * it, is handed to the record's FromXmlNode. The list operations clear the list first and append
 * one record per matching child of response. Children are added by callbacks that run while
 * BuildBody still holds the body's document, so they create their elements in that same document.
 */
#include "service/pipeline/ServiceOperations.h"

#include "service/pipeline/Request.h"
#include "service/pipeline/ServiceCall.h"
#include "service/pipeline/ServiceDom.h"

#include <functional>

namespace Tessaly {

namespace {

// Appends the operation's own children after the request element.
using AddChildren = std::function<void(const XmlStuff::DocumentPtr&, const XmlStuff::ElementPtr& operation)>;

// <ns1:NAME xmlns:ns1="URN"><request .../>children</ns1:NAME>, serialised.
std::string BuildBody(const char* operation, const char* urn, const UserCredentials& user,
                      const AddChildren& addChildren = {})
{
    XmlStuff::DocumentPtr document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = Dom::CreateElement(document, std::string("ns1:") + operation);
    // The prefix is declared as an ordinary attribute, so the serialised body binds ns1 to the
    // operation's URN, e.g. xmlns:ns1="urn:tessalyCourse".
    Dom::SetAttribute(element, "xmlns:ns1", urn);
    Request request(user);
    // The request header goes in first, so the operation's own children always follow it.
    Dom::AppendChild(element, request.ToXmlNode(document));
    if (addChildren)
        addChildren(document, element);
    // Only the operation element is serialised, not its document, so the body carries no XML
    // declaration.
    return Dom::XmlOf(element);
}

XmlStuff::ElementPtr IdElement(const XmlStuff::DocumentPtr& document, const char* name, const std::string& id)
{
    XmlStuff::ElementPtr element = Dom::CreateElement(document, name);
    Dom::SetAttribute(element, "id", id);
    return element;
}

// <course id=courseId><quiz id=quizId/></course>
AddChildren CourseAndQuiz(const std::string& courseId, const std::string& quizId)
{
    // The lambda holds references to both ids; it must run within the BuildBody call it is passed
    // to, while the caller's strings still exist.
    return [&courseId, &quizId](const XmlStuff::DocumentPtr& document, const XmlStuff::ElementPtr& operation) {
        XmlStuff::ElementPtr course = IdElement(document, "course", courseId);
        Dom::AppendChild(course, IdElement(document, "quiz", quizId));
        Dom::AppendChild(operation, course);
    };
}

AddChildren DeepRecord(XmlStuff::XmlSerializer& record)
{
    return [&record](const XmlStuff::DocumentPtr& document, const XmlStuff::ElementPtr& operation) {
        // The record builds its deep element in the body's document, so the element can be
        // appended to the operation directly.
        Dom::AppendChild(operation, record.ToXmlNodeDeep(document));
    };
}

// The reply's response element when the exchange succeeded, else empty.
XmlStuff::NodePtr SuccessfulResponse(const ServiceResult& result)
{
    // A non-zero code, whether the pipeline's own or the service's error_code, or a missing reply
    // skips filling and leaves the record untouched.
    if (result.ErrorCode != 0 || !result.Reply)
        return {};
    // The search covers the whole reply, so the first response element in document order is taken
    // however deeply it is nested.
    return Dom::SelectSingle(result.Reply, "//response");
}

ServiceResult LoadList(const UserCredentials& user, RecordList& list, const char* operation, const char* urn,
                       const char* elementName)
{
    // The list is emptied before the call, so a failed exchange leaves it empty rather than
    // holding old records.
    list.Clear();
    // The URN doubles as the SOAPAction.
    ServiceResult result = CallService(user, urn, BuildBody(operation, urn, user));
    if (XmlStuff::NodePtr response = SuccessfulResponse(result)) {
        // elementName is a relative path, so only direct children of response match: "course"
        // takes each course element under response, in document order.
        for (const XmlStuff::NodePtr& node : Dom::SelectAll(response, elementName))
            list.AppendFilled([&node](XmlStuff::XmlSerializer& record) { record.FromXmlNode(node); });
    }
    return result;
}

} // namespace

ServiceResult ValidateUser(const UserCredentials& user)
{
    // Only the service's verdict on the credentials is returned; nothing is read from the reply.
    return CallService(user, UserUrn, BuildBody("validateUser", UserUrn, user));
}

ServiceResult GetCourseList(const UserCredentials& user, RecordList& courses)
{
    return LoadList(user, courses, "getCourseList", CourseListUrn, "course");
}

ServiceResult GetCourse(const UserCredentials& user, const std::string& courseId, XmlStuff::XmlSerializer& course)
{
    // getCourse carries a single course element with the id, while getQuiz and getResults nest a
    // quiz element inside it.
    const std::string body = BuildBody("getCourse", CourseUrn, user,
                                       [&courseId](const XmlStuff::DocumentPtr& document,
                                                   const XmlStuff::ElementPtr& operation) {
                                           Dom::AppendChild(operation, IdElement(document, "course", courseId));
                                       });
    ServiceResult result = CallService(user, CourseUrn, body);
    if (XmlStuff::NodePtr response = SuccessfulResponse(result))
        course.FromXmlNode(Dom::SelectSingle(response, "course"));
    return result;
}

ServiceResult PutCourse(const UserCredentials& user, XmlStuff::XmlSerializer& course)
{
    return CallService(user, CourseUrn, BuildBody("putCourse", CourseUrn, user, DeepRecord(course)));
}

ServiceResult GetQuizList(const UserCredentials& user, RecordList& quizzes)
{
    return LoadList(user, quizzes, "getQuizList", QuizListUrn, "quiz");
}

ServiceResult GetQuiz(const UserCredentials& user, const std::string& courseId, const std::string& quizId,
                      XmlStuff::XmlSerializer& quiz)
{
    ServiceResult result = CallService(user, QuizUrn, BuildBody("getQuiz", QuizUrn, user, CourseAndQuiz(courseId, quizId)));
    if (XmlStuff::NodePtr response = SuccessfulResponse(result))
        quiz.FromXmlNode(response);
    return result;
}

ServiceResult PutQuiz(const UserCredentials& user, const std::string& courseId, XmlStuff::XmlSerializer& quiz)
{
    // [&] captures courseId and quiz by reference; the lambda is used only inside this BuildBody
    // call.
    const std::string body = BuildBody("putQuiz", QuizUrn, user,
                                       [&](const XmlStuff::DocumentPtr& document,
                                           const XmlStuff::ElementPtr& operation) {
                                           XmlStuff::ElementPtr course = IdElement(document, "course", courseId);
                                           // The quiz's deep element goes inside the course
                                           // element, so the service receives the quiz under the
                                           // given course id.
                                           Dom::AppendChild(course, quiz.ToXmlNodeDeep(document));
                                           Dom::AppendChild(operation, course);
                                       });
    return CallService(user, QuizUrn, body);
}

ServiceResult GetResults(const UserCredentials& user, const std::string& courseId, const std::string& quizId,
                         XmlStuff::XmlSerializer& results)
{
    ServiceResult result =
        CallService(user, ResultsUrn, BuildBody("getResults", ResultsUrn, user, CourseAndQuiz(courseId, quizId)));
    // As with GetQuiz, the record is given the whole response element.
    if (XmlStuff::NodePtr response = SuccessfulResponse(result))
        results.FromXmlNode(response);
    return result;
}

ServiceResult PutResults(const UserCredentials& user, XmlStuff::XmlSerializer& results)
{
    // The result set is sent whole as its deep element; nothing is read back from the reply.
    return CallService(user, ResultsUrn, BuildBody("putResults", ResultsUrn, user, DeepRecord(results)));
}

} // namespace Tessaly
