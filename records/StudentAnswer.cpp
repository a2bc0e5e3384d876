#include "records/StudentAnswer.h"

#include "records/RecordXml.h"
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
    const XmlStuff::ElementPtr element = XmlStuff::AsElement(node);
    StudentId = XmlStuff::GetAttributeText(element, "student_id");
    Version = RecordXml::TextOr(element, "version", "A");
    MasterQuestion = RecordXml::IntOr(element, "number", 0);
    Answer = RecordXml::TextOr(element, "answer", "");
    Points = RecordXml::IntOr(element, "points", 0);
    VersionQuestion = RecordXml::IntOr(element, "version_question_number", MasterQuestion);
}

} // namespace Tessaly
