/*
 * Implements the course record: a case-insensitive linear search of the student list, writing and
 * reading the course as XML, and loading and saving through the service operations. FindStudent
 * builds on FindStudentPosition. ToXmlNodeDeep reuses ToXmlNode and adds each student's element.
 * InitFromService clears the list before GetCourse fills this object.
 */
#include "records/Course.h"

#include "platform/values/TextCase.h"
#include "service/pipeline/ServiceOperations.h"
#include "service/xml/XmlElements.h"

namespace Tessaly {

StudentPtr Course::FindStudent(const std::string& id) const
{
    // An empty optional becomes an empty Ptr; a found position indexes the list directly.
    const auto position = FindStudentPosition(id);
    return position ? students_[*position] : StudentPtr();
}

std::optional<std::size_t> Course::FindStudentPosition(const std::string& id) const
{
    for (std::size_t i = 0; i < students_.size(); ++i)
        if (EqualsAsciiNoCase(students_[i]->Id, id))
            return i;
    return std::nullopt;
}

XmlStuff::ElementPtr Course::ToXmlNode(XmlStuff::DocumentPtr document)
{
    // A null document is replaced so that CreateElement always gets one.
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, "course");
    XmlStuff::SetAttribute(element, "id", Id);
    XmlStuff::SetAttribute(element, "name", Name);
    return element;
}

XmlStuff::ElementPtr Course::ToXmlNodeDeep(XmlStuff::DocumentPtr document)
{
    // The document is made here, before ToXmlNode, so the course element and every student element
    // belong to one document; passing null on would let ToXmlNode create a different one.
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = ToXmlNode(document);
    for (const StudentPtr& student : students_)
        XmlStuff::AppendChild(element, student->Element(document));
    return element;
}

void Course::FromXmlNode(XmlStuff::NodePtr node)
{
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(node);
    Id = XmlStuff::GetAttributeText(element, "id");
    Name = XmlStuff::GetAttributeText(element, "name", "");
    for (const XmlStuff::NodePtr& child : XmlStuff::SelectAll(node, "student")) {
        Ptr<Student> student = MakePtr<Student>();
        student->FromXmlNode(child);
        students_.push_back(std::move(student));
    }
}

ServiceResult Course::InitFromService(const UserCredentials& user, const std::string& courseId)
{
    // Clearing first means a failed GetCourse leaves no old students behind; GetCourse writes into
    // this object.
    RemoveAllStudents();
    return GetCourse(user, courseId, *this);
}

ServiceResult Course::SaveToService(const UserCredentials& user)
{
    return PutCourse(user, *this);
}

} // namespace Tessaly
