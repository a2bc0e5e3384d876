#include "quizservice/QuizService.h"

#include <algorithm>

namespace tsquiz {

namespace {

const char* const kUserUrn = "urn:tessalyUser";
const char* const kCourseListUrn = "urn:tessalyCourseList";
const char* const kCourseUrn = "urn:tessalyCourse";
const char* const kQuizListUrn = "urn:tessalyQuizList";
const char* const kQuizUrn = "urn:tessalyQuiz";
const char* const kResultsUrn = "urn:tessalyResults";

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string NamesOf(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string names;
    for (const auto& [name, value] : attributes) {
        if (name.rfind("xmlns", 0) == 0)
            continue;
        names += names.empty() ? name : " " + name;
    }
    return names.empty() ? "none" : names;
}

std::string Join(std::initializer_list<std::string_view> names)
{
    std::string joined;
    for (std::string_view name : names)
        joined += (joined.empty() ? "" : " ") + std::string(name);
    return joined.empty() ? "none" : joined;
}

std::string Prefix(const std::string& qualifiedName)
{
    const auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? std::string() : qualifiedName.substr(0, colon);
}

std::string LocalName(const std::string& qualifiedName)
{
    const auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

std::string ResponseEnvelope(const std::string& operation, const std::string& urn, long code, const std::string& text,
                             const std::string& inner)
{
    return QuizService::Envelope("<ns1:" + operation + "Response xmlns:ns1=\"" + XmlEscape(urn) +
                                 "\"><response error_code=\"" + std::to_string(code) + "\" error_text=\"" +
                                 XmlEscape(text) + "\">" + inner + "</response></ns1:" + operation + "Response>");
}

// The checked account of a request: <request user_name password/> first.
std::string CheckCredentials(QuizStore& store, const XmlElement& element)
{
    if (element.children.empty() || element.children.front().name != "request")
        throw RequestFault(element.name + ": the first child must be <request>");
    const XmlElement& request = element.children.front();
    RequireAttributes(request, {"user_name", "password"});
    RequireNoChildren(request);
    const std::string user = *request.Attribute("user_name");
    if (!store.CheckLogin(user, *request.Attribute("password")))
        throw ApplicationError(kInvalidLogin, "Invalid user name or password");
    return user;
}

ServedCourse OwnCourse(QuizStore& store, const std::string& user, const std::string& id)
{
    std::optional<ServedCourse> course = store.LoadCourse(id);
    if (!course)
        throw ApplicationError(kCourseNotFound, "Course " + id + " not found");
    if (course->owner != user)
        throw ApplicationError(kNotYourCourse, "Course " + id + " belongs to another user");
    return std::move(*course);
}

std::string StudentXml(const ServedStudent& student)
{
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
    if (!withStudents)
        return xml + "/>";
    xml += ">";
    for (const ServedStudent& student : course.students)
        xml += StudentXml(student);
    return xml + "</course>";
}

void AddCourseOperations(QuizService& service)
{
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
        const XmlElement& wanted = *request.children.front();
        RequireAttributes(wanted, {"id"});
        RequireNoChildren(wanted);
        return CourseXml(OwnCourse(store, request.user, *wanted.Attribute("id")), true);
    });

    service.AddOperation("putCourse", kCourseUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {"course"});
        const XmlElement& sent = *request.children.front();
        RequireAttributes(sent, {"id", "name"});
        RequireOnlyChildren(sent, "student");
        ServedCourse course{*sent.Attribute("id"), *sent.Attribute("name"), request.user, {}};
        for (const XmlElement& element : sent.children) {
            RequireAttributes(element, {"id", "last_name", "first_name"});
            RequireNoChildren(element);
            course.students.push_back({*element.Attribute("id"), *element.Attribute("first_name"),
                                       *element.Attribute("last_name"), {}, {}, {}});
        }
        if (const std::optional<ServedCourse> old = store.LoadCourse(course.id)) {
            if (old->owner != request.user)
                throw ApplicationError(kNotYourCourse, "Course " + course.id + " belongs to another user");
            for (ServedStudent& student : course.students) {
                const auto known = std::find_if(old->students.begin(), old->students.end(),
                                                [&](const ServedStudent& kept) { return kept.id == student.id; });
                if (known != old->students.end()) {
                    student.initial = known->initial;
                    student.phone = known->phone;
                    student.comments = known->comments;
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
    const auto value = quiz.Attribute(name);
    return value ? std::string(" ") + name + "=\"" + XmlEscape(*value) + "\"" : std::string();
}

void CheckQuestion(const XmlElement& question)
{
    RequireHasAttributes(question, {"number", "text", "type", "points", "answer", "automatic_credit", "and_or"});
    RequireOnlyChildren(question, "version");
    if (question.children.size() > 1)
        throw RequestFault("<question> holds more than one <version>");
    for (const XmlElement& version : question.children) {
        RequireNoChildren(version);
        for (const auto& [name, value] : version.attributes) {
            if (name.size() != 1 || name[0] < 'A' || name[0] > 'E')
                throw RequestFault("<version> has the attribute " + name + "; only A to E are known");
        }
    }
}

void CheckQuiz(const XmlElement& quiz)
{
    RequireAttributes(quiz, {"id", "name", "question_count", "possible_points", "versions"});
    RequireOnlyChildren(quiz, "question");
    if (*quiz.Attribute("question_count") != std::to_string(quiz.children.size()))
        throw RequestFault("<quiz> says question_count " + *quiz.Attribute("question_count") + " and holds " +
                           std::to_string(quiz.children.size()) + " questions");
    for (const XmlElement& question : quiz.children)
        CheckQuestion(question);
}

// The request's <course id> holding exactly one <quiz>; the user's own course.
struct CourseAndQuiz {
    std::string courseId;
    const XmlElement& quiz;
};

CourseAndQuiz CourseQuizRequest(QuizStore& store, const OperationRequest& request)
{
    RequireChildren(request, {"course"});
    const XmlElement& course = *request.children.front();
    RequireAttributes(course, {"id"});
    RequireOnlyChildren(course, "quiz");
    if (course.children.size() != 1)
        throw RequestFault("<course> must hold one <quiz>");
    CourseAndQuiz found{*course.Attribute("id"), course.children.front()};
    OwnCourse(store, request.user, found.courseId);
    return found;
}

void AddQuizOperations(QuizService& service)
{
    service.AddOperation("getQuizList", kQuizListUrn, [](QuizStore& store, const OperationRequest& request) {
        RequireChildren(request, {});
        std::string inner;
        for (const ServedQuiz& served : store.ListQuizzes(request.user)) {
            inner += "<quiz" + ListAttribute(served.quiz, "id") + ListAttribute(served.quiz, "name") +
                     " course_id=\"" + XmlEscape(served.courseId) + "\"" +
                     ListAttribute(served.quiz, "possible_points") + ListAttribute(served.quiz, "versions") +
                     ListAttribute(served.quiz, "question_count") + "/>";
        }
        return inner;
    });

    service.AddOperation("getQuiz", kQuizUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz wanted = CourseQuizRequest(store, request);
        RequireAttributes(wanted.quiz, {"id"});
        RequireNoChildren(wanted.quiz);
        const std::string quizId = *wanted.quiz.Attribute("id");
        const std::optional<XmlElement> served = store.LoadQuiz(wanted.courseId, quizId);
        if (!served)
            throw ApplicationError(kQuizNotFound, "Quiz " + quizId + " not found in course " + wanted.courseId);
        return "<course id=\"" + XmlEscape(wanted.courseId) + "\">" + XmlTextOf(*served) + "</course>";
    });

    service.AddOperation("putQuiz", kQuizUrn, [](QuizStore& store, const OperationRequest& request) {
        const CourseAndQuiz sent = CourseQuizRequest(store, request);
        CheckQuiz(sent.quiz);
        store.SaveQuiz(sent.courseId, sent.quiz);
        return std::string();
    });
}

// The results request's course and quiz: the user's own course and a quiz it has.
std::pair<std::string, std::string> ResultsRequest(QuizStore& store, const OperationRequest& request)
{
    const CourseAndQuiz found = CourseQuizRequest(store, request);
    RequireAttributes(found.quiz, {"id"});
    const std::string quizId = *found.quiz.Attribute("id");
    if (!store.LoadQuiz(found.courseId, quizId))
        throw ApplicationError(kQuizNotFound, "Quiz " + quizId + " not found in course " + found.courseId);
    return {found.courseId, quizId};
}

void AddResultOperations(QuizService& service)
{
    service.AddOperation("getResults", kResultsUrn, [](QuizStore& store, const OperationRequest& request) {
        const auto [courseId, quizId] = ResultsRequest(store, request);
        RequireNoChildren(request.children.front()->children.front());
        std::string xml = "<course id=\"" + XmlEscape(courseId) + "\"><quiz id=\"" + XmlEscape(quizId) + "\">";
        for (const XmlElement& entry : store.LoadResults(courseId, quizId)) {
            XmlElement scores = entry;
            scores.children.clear();
            xml += XmlTextOf(scores);
            for (const XmlElement& answer : entry.children)
                xml += XmlTextOf(answer);
        }
        return xml + "</quiz></course>";
    });

    service.AddOperation("putResults", kResultsUrn, [](QuizStore& store, const OperationRequest& request) {
        const auto [courseId, quizId] = ResultsRequest(store, request);
        store.SaveResults(courseId, quizId, ResultEntries(request.children.front()->children.front()));
        return std::string();
    });
}

} // namespace

std::vector<XmlElement> ResultEntries(const XmlElement& quiz, bool clientShapes)
{
    std::vector<XmlElement> sent;  // one per student, in the order first sent
    std::map<std::string, std::size_t> position;
    for (const XmlElement& element : quiz.children) {
        if (element.name != "results")
            continue;
        if (clientShapes)
            RequireAttributes(element, {"student_id", "correct_answer_count", "total_points", "percentage",
                                        "elapsed_time_seconds"});
        RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        const std::string id = *element.Attribute("student_id");
        if (position.emplace(id, sent.size()).second)
            sent.push_back(element);
        else
            sent[position[id]].attributes = element.attributes;
    }
    for (const XmlElement& element : quiz.children) {
        if (element.name == "results")
            continue;
        if (element.name != "student_answer")
            throw RequestFault("<quiz> may only hold <results> and <student_answer> (got <" + element.name + ">)");
        if (clientShapes)
            RequireAttributes(element, {"student_id", "number", "answer", "points", "version"});
        RequireHasAttributes(element, {"student_id"});
        RequireNoChildren(element);
        const std::string id = *element.Attribute("student_id");
        const auto owner = position.find(id);
        if (owner == position.end())
            throw RequestFault("<student_answer> of student \"" + id + "\" without a <results> element");
        sent[owner->second].children.push_back(element);
    }
    return sent;
}

QuizService::QuizService(QuizStore& store) : store_(store)
{
    AddCourseOperations(*this);
    AddQuizOperations(*this);
    AddResultOperations(*this);
}

void QuizService::AddOperation(const std::string& name, const std::string& urn, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.insert_or_assign(name, Operation{urn, std::move(handler)});
}

QuizService::Reply QuizService::HandleBody(std::string_view soapAction, std::string_view body)
{
    return Handle(soapAction, ParseSoapOperation(body));
}

QuizService::Reply QuizService::Handle(std::string_view soapAction, const std::optional<XmlElement>& operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        if (!operation)
            throw RequestFault("The request is not a SOAP envelope with an operation in its body");
        const std::string name = LocalName(operation->name);
        const auto found = operations_.find(name);
        if (found == operations_.end())
            throw RequestFault("Unknown operation " + name);
        const Operation& served = found->second;
        if (soapAction != Quoted(served.urn))
            throw RequestFault("SOAPAction " + std::string(soapAction) + " does not name " + Quoted(served.urn));
        const std::string prefix = Prefix(operation->name);
        const auto ns = operation->Attribute(prefix.empty() ? "xmlns" : "xmlns:" + prefix);
        if (ns != served.urn)
            throw RequestFault(operation->name + " is not in the namespace " + served.urn);
        store_.Begin();
        try {
            std::string inner;
            try {
                OperationRequest request{CheckCredentials(store_, *operation), *operation, {}};
                for (std::size_t i = 1; i < operation->children.size(); ++i)
                    request.children.push_back(&operation->children[i]);
                inner = served.handler(store_, request);
            } catch (const ApplicationError& e) {
                store_.Rollback();
                return {200, ResponseEnvelope(name, served.urn, e.code, e.what(), {})};
            }
            store_.Commit();
            return {200, ResponseEnvelope(name, served.urn, 0, "OK", inner)};
        } catch (...) {
            store_.Rollback();
            throw;
        }
    } catch (const RequestFault& e) {
        if (faults_.size() >= 100)
            faults_.erase(faults_.begin());
        faults_.push_back(e.what());
        return {500, Fault("SOAP-ENV:Client", e.what())};
    } catch (const StoreError& e) {
        return {500, Fault("SOAP-ENV:Server", std::string("The service could not store the data: ") + e.what())};
    }
}

std::vector<std::string> QuizService::Faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

std::string QuizService::Envelope(std::string_view bodyXml)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body>";
    text.append(bodyXml);
    text += "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    return text;
}

std::string QuizService::Fault(const std::string& code, const std::string& text)
{
    return Envelope("<SOAP-ENV:Fault><faultcode>" + XmlEscape(code) + "</faultcode><faultstring>" + XmlEscape(text) +
                    "</faultstring></SOAP-ENV:Fault>");
}

void RequireAttributes(const XmlElement& element, std::initializer_list<std::string_view> names)
{
    const std::string got = NamesOf(element.attributes);
    if (got != Join(names))
        throw RequestFault("<" + element.name + "> must have the attributes " + Join(names) + ", in this order (got " +
                           got + ")");
}

void RequireHasAttributes(const XmlElement& element, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (!element.Attribute(name))
            throw RequestFault("<" + element.name + "> lacks the attribute " + std::string(name));
}

void RequireChildren(const OperationRequest& request, std::initializer_list<std::string_view> names)
{
    std::string got;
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
    for (const XmlElement& child : element.children)
        if (child.name != name)
            throw RequestFault("<" + element.name + "> may only hold <" + std::string(name) + "> (got <" + child.name +
                               ">)");
}

} // namespace tsquiz
