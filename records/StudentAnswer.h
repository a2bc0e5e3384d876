// One student's answer to one question of a quiz, addressed by the
// question's master number and by its number on the student's version.
#pragma once

#include "records/RecordXml.h"
#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <string>

namespace Tessaly {

// A plain value. Inside a result an answer is shared with the result's
// copies (see StudentQuizResult), which guard every access to it.
class StudentAnswer final : public XmlStuff::XmlSerializer {
public:
    StudentAnswer() = default;
    StudentAnswer(const StudentAnswer&) = default;
    StudentAnswer& operator=(const StudentAnswer&) = default;
    ~StudentAnswer() = default;

    std::string CourseId;               // from the owning result; not in XML
    std::string QuizId;                 // from the owning result; not in XML
    std::string StudentId;              // "student_id", required when read
    std::string Version;                // the version letter; "version", absent means "A"
    std::int32_t MasterQuestion = 0;    // "number", absent means 0
    std::string Answer;                 // the answer text; "answer", absent means empty
    std::int32_t Points = 0;            // points earned; "points", absent means 0
    std::int32_t VersionQuestion = 0;   // read from "version_question_number" (absent: the
                                        // master number just read), never written

    // <student_answer student_id number answer points version/>, the five
    // attributes always set, in this order; a new document when none is given.
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override { return Element(document, StudentId); }
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override { return ToXmlNode(document); }
    // The same element filed under `studentId` instead of the answer's own
    // copy (a result writes its answers under its own, current identifier).
    XmlStuff::ElementPtr Element(XmlStuff::DocumentPtr document, const std::string& studentId) const;
    // The same element appended by `writer` to its parent.
    void AppendElement(XmlStuff::ChildWriter& writer, const std::string& studentId) const;

    // Reads student_id, version, number, answer, points and
    // version_question_number, in this order; the course and quiz
    // identifiers are left alone.
    void FromXmlNode(XmlStuff::NodePtr node) override;
    // The same for a load of many answers, with the attribute names made
    // once for all of them.
    struct AttributeNames;
    void FromElement(const XmlStuff::ElementPtr& element, const AttributeNames& names);
    // ... when the caller has read student_id already.
    void FromElement(const XmlStuff::ElementPtr& element, const AttributeNames& names, std::string studentId);
};

struct StudentAnswer::AttributeNames {
    RecordXml::AttributeName studentId{"student_id"};
    RecordXml::AttributeName version{"version"};
    RecordXml::AttributeName number{"number"};
    RecordXml::AttributeName answer{"answer"};
    RecordXml::AttributeName points{"points"};
    RecordXml::AttributeName versionQuestion{"version_question_number"};
};

} // namespace Tessaly
