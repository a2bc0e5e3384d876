// One student: the record behind a TsStudent and each member of a course.
#pragma once

#include "service/pipeline/ServiceResult.h"
#include "service/pipeline/UserCredentials.h"
#include "service/xml/XmlStuff.h"

#include <string>

namespace Tessaly {

// A plain value: seven ANSI strings, empty when created, copied whole.
class Student final : public XmlStuff::XmlSerializer {
public:
    Student() = default;
    Student(const Student&) = default;
    Student& operator=(const Student&) = default;

    std::string Id;          // the key of lookups; attribute "id"
    std::string FirstName;   // "first_name"
    std::string LastName;    // "last_name"
    std::string Initial;     // read from "initial", never written
    std::string PhoneNumber; // read from "phone1", never written
    std::string Comments;    // read from "comments", never written
    std::string CourseId;    // neither read nor written

    // <student id last_name first_name/>, the three attributes always set,
    // in this order; a new document when none is given.
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override { return Element(document); }
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override { return Element(document); }
    XmlStuff::ElementPtr Element(XmlStuff::DocumentPtr document) const;

    // Reads "id" (required), "first_name" and "last_name" (absent: empty);
    // "initial", "phone1" and "comments" replace their field only when
    // present. The course identifier, other attributes and children are
    // left alone.
    void FromXmlNode(XmlStuff::NodePtr node) override;

    // Loads course `courseId` and takes all seven fields of its first
    // student `studentId` (ASCII case ignored). A failed load is returned
    // as it is; a student the course lacks gives -5 "Student with Id=%s not
    // found". In both cases this student is unchanged.
    ServiceResult InitFromService(const UserCredentials& user, const std::string& courseId,
                                  const std::string& studentId);
};

// The result of a load that found the course but not the student.
constexpr std::int32_t StudentNotFoundCode = -5;

} // namespace Tessaly
