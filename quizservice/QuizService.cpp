/*
 * Serves the quiz service's SOAP requests. Handle finds the operation by its local name and checks
 * that both the SOAPAction and the element's namespace match its URN. Login then checks the
 * credentials: the hash comes from a briefly leased store and is verified with no lease held,
 * while a guard pauses a client address and user after failed attempts. Handle then leases a
 * store, begins a writing transaction for "put" operations or a reading one otherwise, runs the
 * handler and commits. An ApplicationError rolls back and becomes a 200 reply with its code. A
 * RequestFault becomes a client fault, kept in a bounded list, and other failures become server
 * faults.
 */
#include "quizservice/QuizService.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tsquiz {

namespace {

// Each operation's namespace: Handle requires both the SOAPAction header, in quotes, and the
// operation element's namespace to equal it.
const char* const kUserUrn = "urn:tessalyUser";
const char* const kCourseListUrn = "urn:tessalyCourseList";
const char* const kCourseUrn = "urn:tessalyCourse";
const char* const kQuizListUrn = "urn:tessalyQuizList";
const char* const kQuizUrn = "urn:tessalyQuiz";
const char* const kResultsUrn = "urn:tessalyResults";

// The SOAPAction header must carry the URN inside double quotes, so it is compared against this
// form.
std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Space-separated, with "none" for an empty list, to match RequireChildren's text for the children
// sent: {"course"} gives "course" and {} gives "none".
std::string Join(std::initializer_list<std::string_view> names)
{
    std::string joined;
    for (std::string_view name : names)
        joined += (joined.empty() ? "" : " ") + std::string(name);
    return joined.empty() ? "none" : joined;
}

// Only the part after the first colon is kept: "ns1:getCourse" gives "getCourse", and a name
// without a colon is returned whole.
std::string LocalName(const std::string& qualifiedName)
{
    const auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// The fixed head and tail shared by normal replies and faults.
const char* const kEnvelopeHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body>";
const char* const kEnvelopeTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

// Written once into one string: a reply can be tens of megabytes.
std::string ResponseEnvelope(const std::string& operation, const std::string& urn, long code, const std::string& text,
                             const std::string& inner)
{
    std::string envelope;
    // Reserves the inner XML plus 512 bytes for the wrapper, so the appends below seldom
    // reallocate.
    envelope.reserve(inner.size() + 512);
    envelope += kEnvelopeHead;
    envelope += "<ns1:";
    envelope += operation;
    envelope += "Response xmlns:ns1=\"";
    // The URN and error text are escaped because error texts carry request values such as ids;
    // inner is appended as it is, so handlers must return escaped, well-formed XML.
    AppendXmlEscaped(envelope, urn);
    envelope += "\"><response error_code=\"";
    envelope += std::to_string(code);
    envelope += "\" error_text=\"";
    AppendXmlEscaped(envelope, text);
    envelope += "\">";
    envelope += inner;
    envelope += "</response></ns1:";
    envelope += operation;
    envelope += "Response>";
    envelope += kEnvelopeTail;
    return envelope;
}

// The request's <request user_name password/>, first, checked.
const XmlElement& Credentials(const XmlElement& element)
{
    // The credentials must be the first child; Handle passes only the children after it to the
    // handler.
    if (element.children.empty() || element.children.front().name != "request")
        throw RequestFault(element.name + ": the first child must be <request>");
    const XmlElement& request = element.children.front();
    // Presence is checked here, so Login may dereference both attributes.
    RequireHasAttributes(request, {"user_name", "password"});
    RequireNoChildren(request);
    return request;
}

// A user name as a log line may show it: printable, short.
std::string Loggable(const std::string& text)
{
    std::string shown;
    // Keeps at most 64 bytes, turning control characters, DEL and quotes into '?' so a name can't
    // break the log line; bytes from 0x80 up pass unchanged.
    for (const char c : text.substr(0, 64))
        shown += static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F ? '?' : c;
    return "\"" + shown + "\"" + (text.size() > 64 ? "..." : "");
}

ServedCourse OwnCourse(QuizStore& store, const std::string& user, const std::string& id)
{
    // Both a missing course and another user's course are ApplicationErrors, so the client gets an
    // error_code reply and the transaction is rolled back, not a fault.
    std::optional<ServedCourse> course = store.LoadCourse(id);
    if (!course)
        throw ApplicationError(kCourseNotFound, "Course " + id + " not found");
    if (course->owner != user)
        throw ApplicationError(kNotYourCourse, "Course " + id + " belongs to another user");
    return std::move(*course);
}

std::string StudentXml(const ServedStudent& student)
{
    // id and both names are always written; the optional attributes appear only when non-empty, so
    // an empty stored value and an absent one look the same.
    std::string xml = "<student id=\"" + XmlEscape(student.id) + "\" first_name=\"" + XmlEscape(student.firstName) +
                      "\" last_name=\"" + XmlEscape(student.lastName) + "\"";
    if (!student.initial.empty())
        xml += " initial=\"" + XmlEscape(student.initial) + "\"";
    if (!student.phone.empty())
        xml += " phone1=\"" + XmlEscape(student.phone) + "\"";
    if (!student.comments.empty())
        xml += " comments=\"" + XmlEscape(student.comments) + "\"";
    return xml + "/>";
}

std::string CourseXml(const ServedCourse& course, bool withStudents)
{
    std::string xml = "<course id=\"" + XmlEscape(course.id) + "\" name=\"" + XmlEscape(course.name) + "\"";
    // The list form is self-closing; only getCourse asks for the students.
    if (!withStudents)
        return xml + "/>";
    xml += ">";
    for (const ServedStudent& student : course.students)
        xml += StudentXml(student);
    return xml + "</course>";
}

void AddCourseOperations(QuizService& service)
{
    // The login in Handle has already run, so an empty reply with code 0 tells the client the
    // credentials are valid; any argument child is a fault.
    service.AddOperation("validateUser", kUserUrn, [](QuizStore&, const OperationRequest& request) {
        RequireChildren(request, {});
        return std::string();
    });

    service.AddOperation("getCourseList", kCourseListUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {});
        std::string inner;
        for (const ServedCourse& course : store.ListCourses(request.user))
            inner += CourseXml(course, false);
        return inner;
    });

    service.AddOperation("getCourse", kCourseUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {"course"});
        // RequireChildren matched exactly one name, so front() exists.
        const XmlElement& wanted = *request.children.front();
        RequireHasAttributes(wanted, {"id"});
        RequireNoChildren(wanted);
        return CourseXml(OwnCourse(store, request.user, *wanted.Attribute("id")), true);
    });

    service.AddOperation("putCourse", kCourseUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {"course"});
        const XmlElement& sent = *request.children.front();
        RequireHasAttributes(sent, {"id", "name"});
        RequireOnlyChildren(sent, "student");
        // The owner is the logged-in user, never a value from the request.
        ServedCourse course{*sent.Attribute("id"), *sent.Attribute("name"), request.user, {}};
        for (const XmlElement& element : sent.children) {
            // Only id and names come from the client; initial, phone and comments start empty and
            // are carried over below from the stored student with the same id.
            RequireHasAttributes(element, {"id", "last_name", "first_name"});
            RequireNoChildren(element);
            course.students.push_back({*element.Attribute("id"), *element.Attribute("first_name"),
                                       *element.Attribute("last_name"), {}, {}, {}});
        }
        // A new id creates a course for this user; an existing course must already be theirs.
        if (const std::optional<ServedCourse> old = store.LoadCourse(course.id)) {
            if (old->owner != request.user)
                throw ApplicationError(kNotYourCourse, "Course " + course.id + " belongs to another user");
            // The first student of the stored list with each id, found by hashing: a class list can be long.
            std::unordered_map<std::string_view, const ServedStudent*> kept;
            for (const ServedStudent& student : old->students)
                kept.emplace(student.id, &student);
            // Sent students that are not stored keep empty extras; stored students that were not
            // sent are gone, since the saved list is exactly the sent one.
            for (ServedStudent& student : course.students) {
                const auto known = kept.find(student.id);
                if (known != kept.end()) {
                    student.initial = known->second->initial;
                    student.phone = known->second->phone;
                    student.comments = known->second->comments;
                }
            }
        }
        store.SaveCourse(course);
        return std::string();
    });
}

// An attribute of the stored quiz, written back for the list.
std::string ListAttribute(const XmlElement& quiz, const char* name)
{
    // A missing attribute is left out of the list entry instead of written empty.
    const auto value = quiz.Attribute(name);
    return value ? std::string(" ") + name + "=\"" + XmlEscape(*value) + "\"" : std::string();
}

void CheckQuestion(const XmlElement& question)
{
    // Only presence is checked; no value is parsed here.
    RequireHasAttributes(question, {"number", "text", "type", "points", "answer", "automatic_credit", "and_or"});
    RequireOnlyChildren(question, "version");
    // A question holds zero or one <version>.
    if (question.children.size() > 1)
        throw RequestFault("<question> holds more than one <version>");
    for (const XmlElement& version : question.children) {
        RequireNoChildren(version);
        for (const auto& [name, value] : version.attributes) {
            // Each version attribute name must be one letter from A to E: "F" or "AB" is a fault.
            if (name.size() != 1 || name[0] < 'A' || name[0] > 'E')
                throw RequestFault("<version> has the attribute " + name + "; only A to E are known");
        }
    }
}

void CheckQuiz(const XmlElement& quiz)
{
    RequireHasAttributes(quiz, {"id", "name", "question_count", "possible_points", "versions"});
    RequireOnlyChildren(quiz, "question");
    // Compared as text with the decimal count: "3" matches three questions, but "03" does not.
    if (*quiz.Attribute("question_count") != std::to_string(quiz.children.size()))
        throw RequestFault("<quiz> says question_count " + *quiz.Attribute("question_count") + " and holds " +
                           std::to_string(quiz.children.size()) + " questions");
    for (const XmlElement& question : quiz.children)
        CheckQuestion(question);
}

// The request's <course id> holding exactly one <quiz>; the user's own course.
struct CourseAndQuiz {
    ServedCourse course;
    XmlElement& quiz;
};

CourseAndQuiz CourseQuizRequest(QuizStore& store, const OperationRequest& request)
{
    RequireChildren(request, {"course"});
    // request.children holds non-const pointers, so the quiz can later be moved out by putResults.
    XmlElement& course = *request.children.front();
    RequireHasAttributes(course, {"id"});
    RequireOnlyChildren(course, "quiz");
    if (course.children.size() != 1)
        throw RequestFault("<course> must hold one <quiz>");
    // Ownership is checked before any quiz lookup, so for another user's course the reply is
    // kNotYourCourse, whatever quiz is named.
    return {OwnCourse(store, request.user, *course.Attribute("id")), course.children.front()};
}

void AddQuizOperations(QuizService& service)
{
    service.AddOperation("getQuizList", kQuizListUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {});
        std::string inner;
        for (const ServedQuiz& served : store.ListQuizzes(request.user)) {
            // course_id comes from the store, not from the quiz element, and the attributes are
            // written in a fixed order.
            inner += "<quiz" + ListAttribute(served.quiz, "id") + ListAttribute(served.quiz, "name") +
                     " course_id=\"" + XmlEscape(served.courseId) + "\"" +
                     ListAttribute(served.quiz, "possible_points") + ListAttribute(served.quiz, "versions") +
                     ListAttribute(served.quiz, "question_count") + "/>";
        }
        return inner;
    });

    service.AddOperation("getQuiz", kQuizUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz wanted = CourseQuizRequest(store, request);
        RequireHasAttributes(wanted.quiz, {"id"});
        RequireNoChildren(wanted.quiz);
        const std::string quizId = *wanted.quiz.Attribute("id");
        const std::optional<XmlElement> served = store.LoadQuiz(wanted.course.id, quizId);
        if (!served)
            throw ApplicationError(kQuizNotFound, "Quiz " + quizId + " not found in course " + wanted.course.id);
        // The stored quiz is serialised inside its course element.
        return "<course id=\"" + XmlEscape(wanted.course.id) + "\">" + XmlTextOf(*served) + "</course>";
    });

    service.AddOperation("putQuiz", kQuizUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz sent = CourseQuizRequest(store, request);
        // A RequestFault here reaches Handle's catch-all, which rolls back before the client fault
        // is sent.
        CheckQuiz(sent.quiz);
        store.SaveQuiz(sent.course.id, sent.quiz);
        return std::string();
    });
}

// The results request's course and quiz: the user's own course and a quiz it has.
CourseAndQuiz ResultsRequest(QuizStore& store, const OperationRequest& request)
{
    CourseAndQuiz found = CourseQuizRequest(store, request);
    RequireHasAttributes(found.quiz, {"id"});
    const std::string quizId = *found.quiz.Attribute("id");
    // The quiz must already exist in the course before results are read or stored; the loaded quiz
    // is only tested.
    if (!store.LoadQuiz(found.course.id, quizId))
        throw ApplicationError(kQuizNotFound, "Quiz " + quizId + " not found in course " + found.course.id);
    return found;
}

void AddResultOperations(QuizService& service)
{
    service.AddOperation("getResults", kResultsUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz wanted = ResultsRequest(store, request);
        // getResults takes an empty <quiz>; putResults takes its results as children.
        RequireNoChildren(wanted.quiz);
        const std::string& courseId = wanted.course.id;
        const std::string quizId = *wanted.quiz.Attribute("id");
        std::string xml = "<course id=\"" + XmlEscape(courseId) + "\"><quiz id=\"" + XmlEscape(quizId) + "\">";
        // The store appends the stored entries directly into the reply string.
        store.AppendResultsXml(xml, courseId, quizId);
        xml += "</quiz></course>";
        return xml;
    });

    service.AddOperation("putResults", kResultsUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz sent = ResultsRequest(store, request);
        // Copied before the quiz's children are moved out below.
        const std::string quizId = *sent.quiz.Attribute("id");
        // The request ends here: its elements are moved, not copied.
        const std::vector<XmlElement> entries = ResultEntries(std::move(sent.quiz));
        // The views point into sent.course, which outlives the set.
        std::unordered_set<std::string_view> students;
        for (const ServedStudent& student : sent.course.students)
            students.insert(student.id);
        // One unknown student rejects the whole request with kStudentNotFound, and the rollback in
        // Handle saves nothing.
        for (const XmlElement& entry : entries) {
            const std::string studentId = *entry.Attribute("student_id");
            if (!students.count(studentId))
                throw ApplicationError(kStudentNotFound,
                                       "Student " + studentId + " not found in course " + sent.course.id);
        }
        store.SaveResults(sent.course.id, quizId, entries);
        return std::string();
    });
}

} // namespace

// Works in three passes. The first gives each distinct student_id a slot, in first-seen order, and
// records its results elements. The second moves each student_answer into its student's slot and
// needs a results element for that student. The third moves in the results elements. For results
// A, results B, answer A, results A again, there are two entries: the first results element of A,
// with the later A attributes and the answer as its child, then B.
std::vector<XmlElement> ResultEntries(XmlElement&& quiz, bool clientShapes)
{
    std::vector<XmlElement> sent;  // one per student, in the order first sent
    std::unordered_map<std::string, std::size_t> position;
    struct Scores {
        XmlElement* element;
        std::size_t entry;
        bool first;  // a student's first results element; a later one only replaces the attributes
    };
    std::vector<Scores> scores;
    for (XmlElement& element : quiz.children) {
        if (element.name != "results")
            continue;
        if (clientShapes)
            RequireHasAttributes(element, {"student_id", "correct_answer_count", "total_points", "percentage",
                                           "elapsed_time_seconds"});
        else
            RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        // A repeated id finds its existing slot, so added is true only the first time.
        const auto [known, added] = position.emplace(*element.Attribute("student_id"), sent.size());
        if (added)
            sent.emplace_back();
        // The pointers into quiz.children stay valid because that vector is not resized in any
        // pass.
        scores.push_back({&element, known->second, added});
    }
    for (XmlElement& element : quiz.children) {
        if (element.name == "results")
            continue;
        if (element.name != "student_answer")
            throw RequestFault("<quiz> may only hold <results> and <student_answer> (got <" + element.name + ">)");
        if (clientShapes)
            RequireHasAttributes(element, {"student_id", "number", "answer", "points", "version"});
        else
            RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        const std::string id = *element.Attribute("student_id");
        const auto owner = position.find(id);
        if (owner == position.end())
            throw RequestFault("<student_answer> of student \"" + id + "\" without a <results> element");
        // Answers keep their request order within each student.
        sent[owner->second].children.push_back(std::move(element));
    }
    // The results elements go last: moving one earlier would hide its name from the answers' pass.
    for (const Scores& score : scores) {
        XmlElement& entry = sent[score.entry];
        if (score.first) {
            // The answers are set aside because the moved results element brings its own children,
            // which RequireNoChildren left empty.
            std::vector<XmlElement> answers = std::move(entry.children);
            entry = std::move(*score.element);
            entry.children = std::move(answers);
        } else {
            // A later results element for the same student replaces all the attributes but keeps
            // the name and the answers.
            entry.attributes = std::move(score.element->attributes);
        }
    }
    return sent;
}

std::vector<XmlElement> ResultEntries(const XmlElement& quiz, bool clientShapes)
{
    // The copy lets a const caller use the moving overload and leaves the caller's element
    // unchanged.
    return ResultEntries(XmlElement(quiz), clientShapes);
}

// shared_ owns a SharedStore wrapping the one store, and stores_ refers to it, so shared_ must be
// declared before stores_ to be initialised first.
QuizService::QuizService(QuizStore& store) : shared_(std::make_unique<SharedStore>(store)), stores_(*shared_)
{
    AddOperations();
}

// With a provider, shared_ stays empty and the provider lends the stores.
QuizService::QuizService(StoreProvider& stores) : stores_(stores) { AddOperations(); }

void QuizService::AddOperations()
{
    AddCourseOperations(*this);
    AddQuizOperations(*this);
    AddResultOperations(*this);
}

void QuizService::SetRequestCheck(RequestCheck check) { requestCheck_ = std::move(check); }

void QuizService::AddOperation(const std::string& name, const std::string& urn, Handler handler)
{
    // A later registration under the same name replaces the earlier one. rfind at 0 is a prefix
    // test, so only names beginning with "put" count as writes and get Begin instead of
    // BeginReading.
    operations_.insert_or_assign(name, Operation{urn, std::move(handler), name.rfind("put", 0) == 0});
}

std::string QuizService::Login(const XmlElement& operation, std::string_view client)
{
    const XmlElement& request = Credentials(operation);
    const std::string user = *request.Attribute("user_name");
    const std::string address(client);
    // An empty client address turns the guard off: no pause check and no counting.
    const bool guarded = !address.empty();
    // A paused address and user is refused before the store or the hash is touched, with the same
    // error as a wrong password.
    if (guarded && !guard_.MayTry(address, user)) {
        if (log_)
            log_("login refused for " + Loggable(user) + " from " + address + " without a password check: paused after " +
                 std::to_string(guard_.Failures(address, user)) + " failed attempts");
        throw ApplicationError(kInvalidLogin, "Invalid user name or password");
    }
    std::optional<std::string> stored;
    {
        // One statement: a transaction of its own.
        const StoreLease store = stores_.Acquire();
        stored = store->PasswordHashOf(user);
    }
    // The slow hash, with no store lent and no lock held.
    if (passwords_.Verify(user, stored, *request.Attribute("password"))) {
        if (guarded)
            guard_.Succeeded(address, user);
        return user;
    }
    if (guarded) {
        guard_.Failed(address, user);
        if (log_)
            log_("login failed for " + Loggable(user) + " from " + address + " after a password check");
    }
    throw ApplicationError(kInvalidLogin, "Invalid user name or password");
}

QuizService::Reply QuizService::HandleBody(std::string_view soapAction, std::string_view body, std::string_view client)
{
    return Handle(soapAction, ParseSoapOperation(body), client);
}

QuizService::Reply QuizService::Handle(std::string_view soapAction, std::optional<XmlElement> operation,
                                       std::string_view client)
{
    try {
        if (!operation)
            throw RequestFault("The request is not a SOAP envelope with an operation in its body");
        // The prefix is dropped here; the namespace is checked on its own below.
        const std::string name = LocalName(operation->name);
        const auto found = operations_.find(name);
        if (found == operations_.end())
            throw RequestFault("Unknown operation " + name);
        const Operation& served = found->second;
        // Exact match, quotes included: a SOAPAction of urn:tessalyCourse without quotes is a
        // fault.
        if (soapAction != Quoted(served.urn))
            throw RequestFault("SOAPAction " + std::string(soapAction) + " does not name " + Quoted(served.urn));
        if (operation->namespaceUri != served.urn)
            throw RequestFault(operation->name + " is not in the namespace " + served.urn);
        // Runs before login; it rejects a request by throwing.
        if (requestCheck_)
            requestCheck_(*operation);
        std::string user;
        try {
            // A failed login gets a 200 reply with its code before any transaction begins.
            user = Login(*operation, client);
        } catch (const ApplicationError& e) {
            return {200, ResponseEnvelope(name, served.urn, e.code, e.what(), {})};
        }
        const StoreLease store = stores_.Acquire();
        if (served.writes)
            store->Begin();
        else
            store->BeginReading();
        try {
            std::string inner;
            try {
                OperationRequest request{user, *operation, {}};
                // Child 0 is the <request> credentials, so handlers see only the arguments.
                for (std::size_t i = 1; i < operation->children.size(); ++i)
                    request.children.push_back(&operation->children[i]);
                inner = served.handler(*store, request);
            } catch (const ApplicationError& e) {
                // Rolls back, then replies 200 with the error's code; Commit is never reached.
                store->Rollback();
                return {200, ResponseEnvelope(name, served.urn, e.code, e.what(), {})};
            }
            store->Commit();
            return {200, ResponseEnvelope(name, served.urn, 0, "OK", inner)};
        } catch (...) {
            store->Rollback();
            throw;
        }
    } catch (const RequestFault& e) {
        const std::string text = BoundedFaultText(e.what());
        std::lock_guard<std::mutex> lock(faultsMutex_);
        // Keeps at most kKeptFaults texts, dropping the oldest; the mutex is shared with Faults.
        if (faults_.size() >= kKeptFaults)
            faults_.erase(faults_.begin());
        faults_.push_back(text);
        return {500, Fault("SOAP-ENV:Client", text)};
    } catch (const StoreError& e) {
        // Store, memory and other failures are server faults and are not kept in faults_.
        return {500, Fault("SOAP-ENV:Server", std::string("The service could not store the data: ") + e.what())};
    } catch (const std::bad_alloc&) {
        return {500, Fault("SOAP-ENV:Server", "The service ran out of memory for this request")};
    } catch (...) {
        return {500, Fault("SOAP-ENV:Server", "The service failed on this request")};
    }
}

std::vector<std::string> QuizService::Faults() const
{
    std::lock_guard<std::mutex> lock(faultsMutex_);
    // Returns a copy made under the lock.
    return faults_;
}

std::string QuizService::Envelope(std::string_view bodyXml)
{
    std::string text = kEnvelopeHead;
    text.append(bodyXml);
    text += kEnvelopeTail;
    return text;
}

std::string QuizService::Fault(const std::string& code, const std::string& text)
{
    // The text is bounded here as well, so any caller's fault stays short; code and text are both
    // escaped.
    return Envelope("<SOAP-ENV:Fault><faultcode>" + XmlEscape(code) + "</faultcode><faultstring>" +
                    XmlEscape(BoundedFaultText(text)) + "</faultstring></SOAP-ENV:Fault>");
}

std::string BoundedFaultText(std::string_view text)
{
    if (text.size() <= kMaxFaultText)
        return std::string(text);
    // Cut before a UTF-8 continuation byte, never inside a character.
    std::size_t end = kMaxFaultText;
    // Steps back while text[end] is a continuation byte (10xxxxxx), so the cut falls at the start
    // of a character: when the limit lands on the second byte of a two-byte character, the whole
    // character is dropped. The result can be up to kMaxFaultText plus 3 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

void RequireHasAttributes(const XmlElement& element, std::initializer_list<std::string_view> names)
{
    // Stops at the first missing name, in list order.
    for (std::string_view name : names)
        if (!element.Attribute(name))
            throw RequestFault("<" + element.name + "> lacks the attribute " + std::string(name));
}

void RequireChildren(const OperationRequest& request, std::initializer_list<std::string_view> names)
{
    std::string got;
    // Order and count both matter: for {"course"}, two <course> children give "course course" and
    // fail.
    for (const XmlElement* child : request.children)
        got += (got.empty() ? "" : " ") + child->name;
    if (got.empty())
        got = "none";
    if (got != Join(names))
        throw RequestFault(request.element.name + " must hold request and then " + Join(names) + " (got " + got + ")");
}

void RequireNoChildren(const XmlElement& element)
{
    if (!element.children.empty())
        throw RequestFault("<" + element.name + "> must be empty (got <" + element.children.front().name + ">)");
}

void RequireOnlyChildren(const XmlElement& element, std::string_view name)
{
    // An element with no children passes; counts are checked by the callers.
    for (const XmlElement& child : element.children)
        if (child.name != name)
            throw RequestFault("<" + element.name + "> may only hold <" + std::string(name) + "> (got <" + child.name +
                               ">)");
}

} // namespace tsquiz
