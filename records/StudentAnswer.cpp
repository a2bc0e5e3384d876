/*
 * Writes and reads one "student_answer" element. Element and AppendElement write the same five
 * attributes in the same order, one as a free element and one through a ChildWriter. Both use
 * names built once in function-local statics. Reading runs FromXmlNode, then FromElement with
 * names, then FromElement with an id already read; bulk loaders enter at the last step with their
 * own AttributeNames.
 */
#include "records/StudentAnswer.h"

#include "service/xml/XmlElements.h"

namespace Tessaly {

namespace {

// A result set writes these names once per answer of every student.
const XmlStuff::XmlName& ElementName()
{
    // A function-local static is built once, on first use, and C++ makes that first construction
    // thread-safe.
    static const XmlStuff::XmlName name("student_answer");
    return name;
}

const StudentAnswer::AttributeNames& Names()
{
    static const StudentAnswer::AttributeNames names;
    return names;
}

} // namespace

XmlStuff::ElementPtr StudentAnswer::Element(XmlStuff::DocumentPtr document, const std::string& studentId) const
{
    if (!document)
        document = XmlStuff::CreateDocument();
    const AttributeNames& names = Names();
    XmlStuff::ElementPtr element = XmlStuff::CreateElement(document, ElementName());
    // The id comes from the parameter, not from StudentId, so a result can write under its current
    // identifier.
    XmlStuff::SetAttribute(element, names.studentId, studentId);
    XmlStuff::SetAttributeInt(element, names.number, MasterQuestion);
    XmlStuff::SetAttribute(element, names.answer, Answer);
    XmlStuff::SetAttributeInt(element, names.points, Points);
    XmlStuff::SetAttribute(element, names.version, Version);
    return element;
}

void StudentAnswer::AppendElement(XmlStuff::ChildWriter& writer, const std::string& studentId) const
{
    using XmlStuff::XmlAttribute;
    const AttributeNames& names = Names();
    writer.Append(ElementName(), {XmlAttribute::Text(names.studentId, studentId),
                                  XmlAttribute::Int(names.number, MasterQuestion),
                                  XmlAttribute::Text(names.answer, Answer), XmlAttribute::Int(names.points, Points),
                                  XmlAttribute::Text(names.version, Version)});
}

void StudentAnswer::FromXmlNode(XmlStuff::NodePtr node)
{
    // A single read builds its own set of names; only the write paths reuse the static set.
    FromElement(XmlStuff::AsElement(node), AttributeNames());
}

void StudentAnswer::FromElement(const XmlStuff::ElementPtr& element, const AttributeNames& names)
{
    // Text throws through the toolkit when student_id is missing; every other attribute has a
    // default.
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
    // This must follow the read of MasterQuestion: an element with number="7" and no
    // version_question_number gets VersionQuestion 7.
    VersionQuestion = RecordXml::IntOr(element, names.versionQuestion, MasterQuestion);
}

} // namespace Tessaly
