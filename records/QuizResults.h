// The results of one quiz in one course: one entry per student, loaded from
// and saved to the quiz service.
#pragma once

#include "common/Ptr.h"
#include "records/StudentQuizResult.h"
#include "service/pipeline/ServiceResult.h"
#include "service/pipeline/UserCredentials.h"
#include "service/xml/XmlStuff.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Tessaly {

class QuizResults final : public XmlStuff::XmlSerializer {
public:
    QuizResults() = default;
    // A copy shares the entries.
    QuizResults(const QuizResults&) = default;
    QuizResults& operator=(const QuizResults&) = default;
    ~QuizResults() = default;

    const std::string& CourseId() const { return courseId_; }
    void SetCourseId(std::string id) { courseId_ = std::move(id); }
    const std::string& QuizId() const { return quizId_; }
    void SetQuizId(std::string id) { quizId_ = std::move(id); }

    std::size_t EntryCount() const { return entries_.size(); }
    // The entry at a position, shared (std::out_of_range past the end).
    const Ptr<StudentQuizResult>& EntryAt(std::size_t position) const { return entries_.at(position); }
    // The first entry, in list order, whose student identifier equals
    // `studentId` when the case of ASCII letters is ignored; an empty Ptr
    // when none does.
    Ptr<StudentQuizResult> FindEntry(const std::string& studentId) const;
    std::optional<std::size_t> FindEntryPosition(const std::string& studentId) const;
    void AppendEntry(Ptr<StudentQuizResult> entry) { entries_.push_back(std::move(entry)); }
    void RemoveAllEntries() { entries_.clear(); }

    // Removes the entries and runs getResults: on success the reply's
    // course and quiz identifiers and its results replace the record's;
    // after a failure the entries stay empty and the identifiers are kept.
    ServiceResult InitFromService(const UserCredentials& user, const std::string& courseId, const std::string& quizId);
    // Runs putResults with every entry and its answers; the record is unchanged.
    ServiceResult SaveToService(const UserCredentials& user);

    // <course id><quiz id> holding, for each entry in list order, its
    // <results> element followed by its answers; the same for both forms.
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override { return ToXmlNodeDeep(document); }
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override;
    // Reads a getResults "response" element: the identifiers of its
    // "course" and "course/quiz" (both required), then one entry per
    // "course/quiz/results" in document order, appended after those held,
    // each with its student's answers from anywhere in the document (an
    // answer may come before its results element). A failure part-way
    // keeps the entries read before it.
    void FromXmlNode(XmlStuff::NodePtr node) override;

private:
    std::vector<Ptr<StudentQuizResult>> entries_;
    std::string courseId_;
    std::string quizId_;
};

} // namespace Tessaly
