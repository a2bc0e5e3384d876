// One course with its class list: the record behind a TsCourse and each
// member of a course list.
#pragma once

#include "common/Ptr.h"
#include "records/Student.h"
#include "service/pipeline/ServiceResult.h"
#include "service/pipeline/UserCredentials.h"
#include "service/xml/XmlStuff.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Tessaly {

// A student of a list is shared by every copy of the list and never changed
// in place: changes go through copies.
using StudentPtr = Ptr<const Student>;

class Course final : public XmlStuff::XmlSerializer {
public:
    Course() = default;
    // A copy shares the student records.
    Course(const Course&) = default;
    Course& operator=(const Course&) = default;

    std::string Id;    // attribute "id", required when read
    std::string Name;  // the course title; attribute "name", absent means empty

    std::size_t StudentCount() const { return students_.size(); }
    const StudentPtr& StudentAt(std::size_t position) const { return students_.at(position); }
    // The first student, in list order, whose identifier equals `id` when
    // the case of ASCII letters is ignored; an empty Ptr when none does.
    StudentPtr FindStudent(const std::string& id) const;
    std::optional<std::size_t> FindStudentPosition(const std::string& id) const;
    void AddStudent(StudentPtr student) { students_.push_back(std::move(student)); }
    void RemoveAllStudents() { students_.clear(); }

    // <course id name/>, both attributes always set, in this order.
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override;
    // The same with one <student> child per student, in list order.
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override;
    // Reads "id" and "name", then appends one student per direct "student"
    // child, behind those already held. A failure part-way keeps what was
    // read before it.
    void FromXmlNode(XmlStuff::NodePtr node) override;

    // Removes the students and runs getCourse: on success the reply's
    // course replaces identifier, name and students; otherwise the course
    // keeps identifier and name and has no students.
    ServiceResult InitFromService(const UserCredentials& user, const std::string& courseId);
    // Runs putCourse with the course and its students; the record is unchanged.
    ServiceResult SaveToService(const UserCredentials& user);

private:
    std::vector<StudentPtr> students_;
};

} // namespace Tessaly
