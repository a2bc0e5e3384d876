/*
 * Converts a Student to and from its "student" element, and fills one from a course loaded through
 * the service. Writing sets three attributes. Reading also takes three optional ones that are
 * never written back.
 */
#include "records/Student.h"

#include "records/Course.h"
#include "service/xml/XmlElements.h"

namespace Tessaly {

XmlStuff::ElementPtr Student::Element(XmlStuff::DocumentPtr document) const
{
    // A caller with no document still gets an element, owned by a fresh document.
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, "student");
    XmlStuff::SetAttribute(element, "id", Id);
    XmlStuff::SetAttribute(element, "last_name", LastName);
    XmlStuff::SetAttribute(element, "first_name", FirstName);
    return element;
}

void Student::FromXmlNode(XmlStuff::NodePtr node)
{
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(node);
    // No default is given here, so a missing "id" throws from the toolkit, while the two names
    // fall back to empty.
    Id = XmlStuff::GetAttributeText(element, "id");
    FirstName = XmlStuff::GetAttributeText(element, "first_name", "");
    LastName = XmlStuff::GetAttributeText(element, "last_name", "");
    // An absent optional attribute leaves its field untouched, so a reused Student keeps its
    // earlier values for these three.
    for (auto [name, field] : {std::pair{"initial", &Initial}, {"phone1", &PhoneNumber}, {"comments", &Comments}})
        if (auto value = XmlStuff::GetAttributeTextIfPresent(element, name))
            *field = std::move(*value);
}

ServiceResult Student::InitFromService(const UserCredentials& user, const std::string& courseId,
                                       const std::string& studentId)
{
    Course course;
    ServiceResult result = course.InitFromService(user, courseId);
    // A failed course load returns before anything is assigned, so this student stays as it was.
    if (result.ErrorCode != 0)
        return result;
    const StudentPtr found = course.FindStudent(studentId);
    if (!found)
        return ServiceResult{StudentNotFoundCode, "Student with Id=" + studentId + " not found", {}};
    *this = *found;
    return result;
}

} // namespace Tessaly
