#include "records/StudentAnswer.h"

#include "service/xml/XmlElements.h"

namespace Tessaly {

XmlStuff::ElementPtr StudentAnswer::Element(XmlStuff::DocumentPtr document, const std::string& studentId) const
{
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, "student_answer");
    XmlStuff::SetAttribute(element, "student_id", studentId);
    XmlStuff::SetAttributeInt(element, "number", MasterQuestion);
    XmlStuff::SetAttribute(element, "answer", Answer);
    XmlStuff::SetAttributeInt(element, "points", Points);
    XmlStuff::SetAttribute(element, "version", Version);
    return element;
}

void StudentAnswer::FromXmlNode(XmlStuff::NodePtr node)
{
    FromElement(XmlStuff::AsElement(node), AttributeNames());
}

void StudentAnswer::FromElement(const XmlStuff::ElementPtr& element, const AttributeNames& names)
{
    FromElement(element, names, RecordXml::Text(element, names.studentId));
}

void StudentAnswer::FromElement(const XmlStuff::ElementPtr& element, const AttributeNames& names,
                                std::string studentId)
{
    StudentId = std::move(studentId);
    Version = RecordXml::TextOr(element, names.version, "A");
    MasterQuestion = RecordXml::IntOr(element, names.number, 0);
    Answer = RecordXml::TextOr(element, names.answer, "");
    Points = RecordXml::IntOr(element, names.points, 0);
    VersionQuestion = RecordXml::IntOr(element, names.versionQuestion, MasterQuestion);
}

} // namespace Tessaly
