#include "tests/support/QuizServiceModel.h"

#include <algorithm>

namespace tstest {

namespace {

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
    return QuizServiceDouble::Envelope("<ns1:" + operation + "Response xmlns:ns1=\"" + XmlEscape(urn) +
                                       "\"><response error_code=\"" + std::to_string(code) + "\" error_text=\"" +
                                       XmlEscape(text) + "\">" + inner + "</response></ns1:" + operation +
                                       "Response>");
}

// The checked account of a request: <request user_name password/> first.
std::string CheckCredentials(const ServiceStore& store, const XmlElementView& element)
{
    if (element.children.empty() || element.children.front().name != "request")
        throw RequestFault(element.name + ": the first child must be <request>");
    const XmlElementView& request = element.children.front();
    RequireAttributes(request, {"user_name", "password"});
    RequireNoChildren(request);
    const std::string user = *request.Attribute("user_name");
    const auto account = store.passwords.find(user);
    if (account == store.passwords.end() || account->second != *request.Attribute("password"))
        throw ApplicationError(kInvalidLogin, "Invalid user name or password");
    return user;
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

void AddCourseOperations(QuizServiceModel& model)
{
    model.AddOperation("validateUser", "urn:tessalyUser", [](ServiceStore&, const OperationRequest& request) {
        RequireChildren(request, {});
        return std::string();
    });

    model.AddOperation("getCourseList", "urn:tessalyCourseList",
                       [](ServiceStore& store, const OperationRequest& request) {
                           RequireChildren(request, {});
                           std::string inner;
                           for (const ServedCourse& course : store.courses)
                               if (course.owner == request.user)
                                   inner += CourseXml(course, false);
                           return inner;
                       });

    model.AddOperation("getCourse", "urn:tessalyCourse", [](ServiceStore& store, const OperationRequest& request) {
        RequireChildren(request, {"course"});
        const XmlElementView& wanted = *request.children.front();
        RequireAttributes(wanted, {"id"});
        RequireNoChildren(wanted);
        return CourseXml(OwnCourse(store, request.user, *wanted.Attribute("id")), true);
    });

    // Creates the course or replaces its name and class list. A student
    // sent again keeps what the client does not send (initial, phone,
    // comments).
    model.AddOperation("putCourse", "urn:tessalyCourse", [](ServiceStore& store, const OperationRequest& request) {
        RequireChildren(request, {"course"});
        const XmlElementView& sent = *request.children.front();
        RequireAttributes(sent, {"id", "name"});
        RequireOnlyChildren(sent, "student");
        std::vector<ServedStudent> students;
        for (const XmlElementView& element : sent.children) {
            RequireAttributes(element, {"id", "last_name", "first_name"});
            RequireNoChildren(element);
            students.push_back({*element.Attribute("id"), *element.Attribute("first_name"),
                                *element.Attribute("last_name"), {}, {}, {}});
        }
        const std::string id = *sent.Attribute("id");
        ServedCourse* course = store.FindCourse(id);
        if (!course) {
            store.courses.push_back({id, {}, request.user, {}});
            course = &store.courses.back();
        } else if (course->owner != request.user) {
            throw ApplicationError(kNotYourCourse, "Course " + id + " belongs to another user");
        }
        for (ServedStudent& student : students) {
            const auto known = std::find_if(course->students.begin(), course->students.end(),
                                            [&](const ServedStudent& old) { return old.id == student.id; });
            if (known != course->students.end()) {
                student.initial = known->initial;
                student.phone = known->phone;
                student.comments = known->comments;
            }
        }
        course->name = *sent.Attribute("name");
        course->students = std::move(students);
        return std::string();
    });
}

} // namespace

ServedCourse& OwnCourse(ServiceStore& store, const std::string& user, const std::string& id)
{
    ServedCourse* course = store.FindCourse(id);
    if (!course)
        throw ApplicationError(kCourseNotFound, "Course " + id + " not found");
    if (course->owner != user)
        throw ApplicationError(kNotYourCourse, "Course " + id + " belongs to another user");
    return *course;
}

ServedCourse* ServiceStore::FindCourse(std::string_view id)
{
    for (ServedCourse& course : courses)
        if (course.id == id)
            return &course;
    return nullptr;
}

ServedQuiz* ServiceStore::FindQuiz(std::string_view courseId, std::string_view quizId)
{
    for (ServedQuiz& quiz : quizzes)
        if (quiz.courseId == courseId && quiz.quiz.Attribute("id") == quizId)
            return &quiz;
    return nullptr;
}

ServedResults* ServiceStore::FindResults(std::string_view courseId, std::string_view quizId)
{
    for (ServedResults& entry : results)
        if (entry.courseId == courseId && entry.quizId == quizId)
            return &entry;
    return nullptr;
}

QuizServiceModel::QuizServiceModel() { AddCourseOperations(*this); }

void QuizServiceModel::AddOperation(const std::string& name, const std::string& urn, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.insert_or_assign(name, Operation{urn, std::move(handler)});
}

QuizServiceModel::Reply QuizServiceModel::Handle(std::string_view soapAction,
                                                 const std::optional<XmlElementView>& operation)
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
        try {
            OperationRequest request{CheckCredentials(store_, *operation), *operation, {}};
            for (std::size_t i = 1; i < operation->children.size(); ++i)
                request.children.push_back(&operation->children[i]);
            const std::string inner = served.handler(store_, request);
            return {200, ResponseEnvelope(name, served.urn, 0, "OK", inner)};
        } catch (const ApplicationError& e) {
            return {200, ResponseEnvelope(name, served.urn, e.code, e.what(), {})};
        }
    } catch (const RequestFault& e) {
        faults_.push_back(e.what());
        return {500, Fault("SOAP-ENV:Client", e.what())};
    }
}

void QuizServiceModel::AddAccount(const std::string& user, const std::string& password)
{
    With([&](ServiceStore& store) { store.passwords[user] = password; });
}

void QuizServiceModel::AddCourse(const std::string& owner, const std::string& id, const std::string& name,
                                 std::vector<ServedStudent> students)
{
    With([&](ServiceStore& store) {
        store.courses.push_back({id, name, owner, std::move(students)});
    });
}

std::optional<ServedCourse> QuizServiceModel::Course(const std::string& id)
{
    return With([&](ServiceStore& store) -> std::optional<ServedCourse> {
        if (const ServedCourse* course = store.FindCourse(id))
            return *course;
        return std::nullopt;
    });
}

std::vector<std::string> QuizServiceModel::Faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

std::string QuizServiceModel::Fault(const std::string& code, const std::string& text)
{
    return QuizServiceDouble::Envelope("<SOAP-ENV:Fault><faultcode>" + XmlEscape(code) + "</faultcode><faultstring>" +
                                       XmlEscape(text) + "</faultstring></SOAP-ENV:Fault>");
}

std::string XmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // Kept as they are in attribute values, which a parser would otherwise normalise to blanks.
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        case '\t': escaped += "&#9;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string XmlTextOf(const XmlElementView& element)
{
    std::string xml = "<" + element.name;
    for (const auto& [name, value] : element.attributes)
        xml += " " + name + "=\"" + XmlEscape(value) + "\"";
    if (element.children.empty() && element.text.empty())
        return xml + "/>";
    xml += ">" + XmlEscape(element.text);
    for (const XmlElementView& child : element.children)
        xml += XmlTextOf(child);
    return xml + "</" + element.name + ">";
}

void RequireAttributes(const XmlElementView& element, std::initializer_list<std::string_view> names)
{
    const std::string got = NamesOf(element.attributes);
    if (got != Join(names))
        throw RequestFault("<" + element.name + "> must have the attributes " + Join(names) + ", in this order (got " +
                           got + ")");
}

void RequireHasAttributes(const XmlElementView& element, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (!element.Attribute(name))
            throw RequestFault("<" + element.name + "> lacks the attribute " + std::string(name));
}

void RequireChildren(const OperationRequest& request, std::initializer_list<std::string_view> names)
{
    std::string got;
    for (const XmlElementView* child : request.children)
        got += (got.empty() ? "" : " ") + child->name;
    if (got.empty())
        got = "none";
    if (got != Join(names))
        throw RequestFault(request.element.name + " must hold request and then " + Join(names) + " (got " + got + ")");
}

void RequireNoChildren(const XmlElementView& element)
{
    if (!element.children.empty())
        throw RequestFault("<" + element.name + "> must be empty (got <" + element.children.front().name + ">)");
}

void RequireOnlyChildren(const XmlElementView& element, std::string_view name)
{
    for (const XmlElementView& child : element.children)
        if (child.name != name)
            throw RequestFault("<" + element.name + "> may only hold <" + std::string(name) + "> (got <" + child.name +
                               ">)");
}

} // namespace tstest
