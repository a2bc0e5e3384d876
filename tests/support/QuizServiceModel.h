// The quiz web service's behaviour, kept in memory: accounts, courses with
// their students, quizzes (with their questions and versions) and quiz
// results (with their answers), and the SOAP operations over them.
//
// It knows nothing of HTTP or of the test framework: Handle() takes the
// SOAPAction and the parsed operation element of one request and returns
// the status and envelope to send, so the same model can serve a loopback
// test peer today and a local service process later.
//
// Every request is checked before it is served:
//   - the SOAPAction is the operation's namespace in double quotes, and the
//     operation element is in that namespace;
//   - the first child is <request user_name=".." password=".."/> (those two
//     attributes, in that order) naming a known account;
//   - the operation's own children have the shapes the client writes.
// A request that breaks a shape is answered with a SOAP fault (status 500,
// faultcode SOAP-ENV:Client, a faultstring saying what was wrong); unknown
// credentials and missing data are application errors in the response
// element (error_code / error_text, see the codes below).
//
// Operations are a table: AddOperation() lets further record kinds bring
// theirs (getQuiz, putResults, ...) without touching this file. The course
// operations (validateUser, getCourseList, getCourse, putCourse) are built in.
#pragma once

#include "tests/support/QuizServiceDouble.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tstest {

// Texts are UTF-8, as on the wire.
struct ServedStudent {
    std::string id;
    std::string firstName;
    std::string lastName;
    std::string initial;
    std::string phone;
    std::string comments;
};

struct ServedCourse {
    std::string id;
    std::string name;
    std::string owner;  // the account whose course list shows it
    std::vector<ServedStudent> students;
};

// Quizzes and results are kept as the elements the client stored (the quiz
// element with its question and version children; the results with their
// answers), under the course and quiz they belong to.
struct ServedQuiz {
    std::string courseId;
    XmlElementView quiz;
};

struct ServedResults {
    std::string courseId;
    std::string quizId;
    std::vector<XmlElementView> entries;
};

struct ServiceStore {
    std::map<std::string, std::string> passwords;  // account -> password
    std::vector<ServedCourse> courses;              // in the order created
    std::vector<ServedQuiz> quizzes;
    std::vector<ServedResults> results;

    ServedCourse* FindCourse(std::string_view id);
    ServedQuiz* FindQuiz(std::string_view courseId, std::string_view quizId);
    ServedResults* FindResults(std::string_view courseId, std::string_view quizId);
};

// An error the service reports in its response element.
struct ApplicationError : std::runtime_error {
    ApplicationError(long code, const std::string& text) : std::runtime_error(text), code(code) {}
    long code;
};

// A request the service cannot read: answered with a SOAP fault.
struct RequestFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The error codes the service reports.
enum ServiceErrorCode : long {
    kInvalidLogin = 1,     // "Invalid user name or password"
    kCourseNotFound = 2,   // "Course <id> not found"
    kNotYourCourse = 3,    // "Course <id> belongs to another user"
    kQuizNotFound = 4,     // "Quiz <id> not found in course <id>"
};

// The course of that identifier when it belongs to `user`; ApplicationError
// kCourseNotFound or kNotYourCourse otherwise.
ServedCourse& OwnCourse(ServiceStore& store, const std::string& user, const std::string& id);

// What an operation handler sees: the checked request.
struct OperationRequest {
    const std::string& user;                     // the account, credentials checked
    const XmlElementView& element;               // the operation element
    std::vector<const XmlElementView*> children; // its children after <request>
};

class QuizServiceModel {
public:
    struct Reply {
        int status = 200;
        std::string body;  // a whole SOAP envelope
    };
    // Returns the inner XML of a successful response element (UTF-8, escaped
    // with XmlEscape), or throws ApplicationError / RequestFault.
    using Handler = std::function<std::string(ServiceStore&, const OperationRequest&)>;

    QuizServiceModel();

    // An operation and the namespace (also its SOAPAction) it belongs to.
    void AddOperation(const std::string& name, const std::string& urn, Handler handler);

    // Serves one request; `operation` is empty when the body did not parse
    // as a SOAP envelope. Thread-safe.
    Reply Handle(std::string_view soapAction, const std::optional<XmlElementView>& operation);

    // Reads or changes the data under the model's lock.
    template <typename Work>
    auto With(Work&& work)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return work(store_);
    }

    // Set-up shortcuts.
    void AddAccount(const std::string& user, const std::string& password);
    void AddCourse(const std::string& owner, const std::string& id, const std::string& name,
                   std::vector<ServedStudent> students = {});
    std::optional<ServedCourse> Course(const std::string& id);

    // The faultstrings of the faults sent so far, oldest first.
    std::vector<std::string> Faults() const;

    static std::string Fault(const std::string& code, const std::string& text);

private:
    struct Operation {
        std::string urn;
        Handler handler;
    };

    mutable std::mutex mutex_;
    ServiceStore store_;
    std::map<std::string, Operation> operations_;
    std::vector<std::string> faults_;
};

// Text escaped for an attribute value or element content.
std::string XmlEscape(std::string_view text);
// The element written back as XML text (attributes in order, children, text).
std::string XmlTextOf(const XmlElementView& element);

// Shape checks for handlers; each throws RequestFault naming the element.
// The element's attributes are exactly these, in this order.
void RequireAttributes(const XmlElementView& element, std::initializer_list<std::string_view> names);
// The element has these attributes (in any order, others allowed).
void RequireHasAttributes(const XmlElementView& element, std::initializer_list<std::string_view> names);
// The request holds exactly these children after <request>, by name.
void RequireChildren(const OperationRequest& request, std::initializer_list<std::string_view> names);
// The element has no child elements.
void RequireNoChildren(const XmlElementView& element);
// Every child element of the element has this name.
void RequireOnlyChildren(const XmlElementView& element, std::string_view name);

} // namespace tstest
