// The quiz web service's SOAP operations over a QuizStore: the one
// implementation of the service side, served by tsquizd and by the tests'
// loopback double.
//
// Handle() takes the SOAPAction and the operation element of one request
// and returns the status and envelope to send. Every request is checked
// before it is served:
//   - the SOAPAction is the operation's namespace in double quotes, and the
//     operation element is in that namespace (declared on it or on any
//     ancestor, with a prefix or as the default);
//   - the first child is <request user_name=".." password=".."/> naming a
//     known account;
//   - the operation's own children have the elements and attributes the
//     client writes (in any attribute order; further attributes are kept
//     where the element is stored, ignored elsewhere).
// A request that breaks a shape is answered with a SOAP fault (status 500,
// faultcode SOAP-ENV:Client, a faultstring saying what was wrong) and
// changes nothing; unknown credentials and missing data are application
// errors in the response element (error_code / error_text, see below).
//
// Operations: validateUser, getCourseList, getCourse, putCourse,
// getQuizList, getQuiz, putQuiz, getResults, putResults.
//   - putCourse creates the course or replaces its name and class list; a
//     student sent again keeps what the client does not send (initial,
//     phone, comments).
//   - getQuizList lists the quizzes of the user's own courses as <quiz id
//     name course_id possible_points versions question_count/>.
//   - putQuiz holds <course id> with one <quiz id name question_count
//     possible_points versions> whose question_count matches its questions;
//     each question has the attributes the client writes and at most one
//     <version> child with attributes among A to E. It replaces the quiz
//     with its identifier.
//   - putResults holds <course id><quiz id> with <results> and
//     <student_answer> elements as the client writes them, for students of
//     the course only (another is an application error and the whole
//     request is refused); it replaces the students it sends and keeps the
//     others. getResults answers each
//     student's results element followed by its answers.
#pragma once

#include "quizservice/LoginGuard.h"
#include "quizservice/PasswordCheck.h"
#include "quizservice/QuizStore.h"
#include "quizservice/StoreProvider.h"

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tsquiz {

// An error the service reports in its response element.
struct ApplicationError : std::runtime_error {
    ApplicationError(long code, const std::string& text) : std::runtime_error(text), code(code) {}
    long code;
};

// A request the service cannot read: answered with a SOAP fault.
struct RequestFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum ServiceErrorCode : long {
    kInvalidLogin = 1,     // "Invalid user name or password"
    kCourseNotFound = 2,   // "Course <id> not found"
    kNotYourCourse = 3,    // "Course <id> belongs to another user"
    kQuizNotFound = 4,     // "Quiz <id> not found in course <id>"
    kStudentNotFound = 5,  // "Student <id> not found in course <id>"
};

// What an operation handler sees: the checked request. The request ends
// with the handler, which may move its elements away instead of copying them.
struct OperationRequest {
    const std::string& user;            // the account, credentials checked
    XmlElement& element;                // the operation element
    std::vector<XmlElement*> children;  // its children after <request>
};

class QuizService {
public:
    struct Reply {
        int status = 200;
        std::string body;  // a whole SOAP envelope
    };
    // Returns the inner XML of a successful response element, or throws
    // ApplicationError / RequestFault.
    using Handler = std::function<std::string(QuizStore&, const OperationRequest&)>;

    // Requests served one at a time on one store.
    explicit QuizService(QuizStore& store);
    // Requests served side by side, each on a store of its own from `stores`.
    explicit QuizService(StoreProvider& stores);

    // Operations and the checks below are set up before the first request.
    void AddOperation(const std::string& name, const std::string& urn, Handler handler);

    // A further check of each request's operation element, run after the
    // namespace is checked; it throws RequestFault to refuse the request.
    using RequestCheck = std::function<void(const XmlElement& operation)>;
    void SetRequestCheck(RequestCheck check);

    // Serves one request; `operation` is empty when the body did not parse
    // as a SOAP envelope. Requests with a `client` address have their failed
    // logins counted (LoginGuard); the password hash runs outside the store.
    Reply Handle(std::string_view soapAction, std::optional<XmlElement> operation, std::string_view client = {});
    // ... from the whole request body; `client` names the address it came from.
    Reply HandleBody(std::string_view soapAction, std::string_view body, std::string_view client = {});

    // Runs `work` on a store lent as to a request.
    template <typename Work>
    auto With(Work&& work)
    {
        const StoreLease store = stores_.Acquire();
        return work(*store);
    }

    // Where the service reports failed and refused logins, one line each
    // (none by default).
    using Log = std::function<void(const std::string& line)>;
    void SetLog(Log log) { log_ = std::move(log); }
    // How many slow password hashes have run.
    std::uint64_t PasswordHashesRun() const { return passwords_.HashesRun(); }

    // The faultstrings of the faults sent so far, oldest first (the last 100).
    std::vector<std::string> Faults() const;

    static std::string Envelope(std::string_view bodyXml);
    static std::string Fault(const std::string& code, const std::string& text);

private:
    struct Operation {
        std::string urn;
        Handler handler;
        bool writes;  // a put operation: its transaction takes the write lock at once
    };

    void AddOperations();
    // The request's account, its password checked: throws ApplicationError.
    std::string Login(const XmlElement& operation, std::string_view client);

    std::unique_ptr<SharedStore> shared_;  // when serving one store
    StoreProvider& stores_;
    std::map<std::string, Operation> operations_;
    RequestCheck requestCheck_;
    Log log_;
    PasswordCheck passwords_;
    LoginGuard guard_;
    mutable std::mutex faultsMutex_;
    std::vector<std::string> faults_;
};

// Fault texts quote names from the request: each is cut to this many bytes,
// and the service keeps the last kKeptFaults of them.
constexpr std::size_t kMaxFaultText = 240;
constexpr std::size_t kKeptFaults = 100;
std::string BoundedFaultText(std::string_view text);

// The per-student entries of a results request's quiz element (each
// results element with its answers as children), checked: throws
// RequestFault. With `clientShapes` every attribute the client writes must
// be there; otherwise only the student's identifier.
std::vector<XmlElement> ResultEntries(XmlElement&& quiz, bool clientShapes = true);
std::vector<XmlElement> ResultEntries(const XmlElement& quiz, bool clientShapes = true);

// Shape checks for handlers; each throws RequestFault naming the element.
void RequireHasAttributes(const XmlElement& element, std::initializer_list<std::string_view> names);
void RequireChildren(const OperationRequest& request, std::initializer_list<std::string_view> names);
void RequireNoChildren(const XmlElement& element);
void RequireOnlyChildren(const XmlElement& element, std::string_view name);

} // namespace tsquiz
