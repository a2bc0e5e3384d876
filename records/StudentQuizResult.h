// One student's result of a quiz: scores and the answers, addressed by
// master question number and by version question number.
//
// Answers stand at positions counted from 1: the answer of master question
// n belongs at position n. Loaded answers are appended in document order.
// An answer created for master question m goes to position m when that
// position is free and otherwise after the last answer, so it never takes
// another question's place; free positions take no room.
//
// A copy shares the answer records: a change to an existing answer made
// through either is seen by both, an answer added to one is not added to
// the other. Copies live in different automation objects, each under its
// own lock, so every access to an answer's fields goes through a lock that
// all copies share.
#pragma once

#include "common/Ptr.h"
#include "records/StudentAnswer.h"
#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tessaly {

class AnswersByStudent;

class StudentQuizResult final : public XmlStuff::XmlSerializer {
public:
    StudentQuizResult();
    StudentQuizResult(const StudentQuizResult&) = default;
    StudentQuizResult& operator=(const StudentQuizResult&) = default;
    ~StudentQuizResult() = default;

    const std::string& CourseId() const { return courseId_; }
    void SetCourseId(std::string id) { courseId_ = std::move(id); }
    const std::string& QuizId() const { return quizId_; }
    void SetQuizId(std::string id) { quizId_ = std::move(id); }
    const std::string& StudentId() const { return studentId_; }
    void SetStudentId(std::string id) { studentId_ = std::move(id); }
    std::int32_t CorrectAnswerCount() const { return correctAnswerCount_; }
    void SetCorrectAnswerCount(std::int32_t count) { correctAnswerCount_ = count; }
    std::int32_t TotalPoints() const { return totalPoints_; }
    void SetTotalPoints(std::int32_t points) { totalPoints_ = points; }
    double Percentage() const { return percentage_; }
    void SetPercentage(double percentage) { percentage_ = percentage; }
    std::int32_t ElapsedTimeSeconds() const { return elapsedTimeSeconds_; }
    void SetElapsedTimeSeconds(std::int32_t seconds) { elapsedTimeSeconds_ = seconds; }

    // The version of the first answer; the result's own version ("A" when
    // created) while it has no answer.
    std::string GetVersion() const;
    // Sets the version of every answer and the result's own.
    void SetVersion(const std::string& version);

    // Text and points of the first answer, in position order, with that
    // master number; none: std::runtime_error "No answer found for master
    // question: %ld".
    std::string GetAnswer(std::int32_t master) const;
    std::int32_t GetAnswerPoints(std::int32_t master) const;
    // Change the first answer with that master number, creating it first
    // when there is none: it takes the result's identifiers and current
    // version, empty text, 0 points and the master number as version
    // question number. A master number below 1 has no position: creating
    // its answer fails with std::invalid_argument.
    void SetAnswer(std::int32_t master, const std::string& text);
    void SetAnswerPoints(std::int32_t master, std::int32_t points);
    // Text and points of the first answer with that version question
    // number; none: "No answer found for version question: %ld".
    std::string GetVersionAnswer(std::int32_t versionQuestion) const;
    std::int32_t GetVersionAnswerPoints(std::int32_t versionQuestion) const;

    // One answer and where it stands.
    struct PlacedAnswer {
        std::int64_t position;
        StudentAnswer answer;
    };
    // A copy of every answer, in position order.
    std::vector<PlacedAnswer> Answers() const;
    std::size_t AnswerCount() const { return answers_.size(); }

    // Creates each answer's element, in position order, filed under this
    // result's student identifier, and appends it to `parent`.
    void AppendAnswerElements(const XmlStuff::DocumentPtr& document, const XmlStuff::ElementPtr& parent) const;
    // Appends this student's answers from the document that holds `node`:
    // the "student_answer" elements under a "quiz" of this result's quiz
    // identifier under a "course" of its course identifier, anywhere below
    // the document's top element, in document order.
    void LoadAnswers(XmlStuff::NodePtr node);
    // The same with answers read for the whole document: those of
    // `studentId`, the student identifier as the document writes it.
    void LoadAnswers(AnswersByStudent& answers, const std::u16string& studentId);

    // <results student_id correct_answer_count total_points percentage
    // elapsed_time_seconds/>, without answers (a result set writes them).
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override;
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override { return ToXmlNode(document); }
    // Reads student_id (required) and the four scores (absent: 0); answers
    // are loaded separately.
    void FromXmlNode(XmlStuff::NodePtr node) override;

private:
    struct Slot {
        std::int64_t position;
        Ptr<StudentAnswer> answer;
    };
    using Guard = std::lock_guard<std::mutex>;

    // With the answer lock held.
    StudentAnswer* FindByMaster(std::int32_t master) const;
    StudentAnswer* FindByVersionQuestion(std::int32_t versionQuestion) const;
    StudentAnswer& FindOrCreate(std::int32_t master);
    std::string VersionLocked() const;
    std::int64_t NextPosition() const { return answers_.empty() ? 1 : answers_.back().position + 1; }
    template <typename Read>
    auto ReadMaster(std::int32_t master, Read&& read) const;
    template <typename Read>
    auto ReadVersionQuestion(std::int32_t versionQuestion, Read&& read) const;

    std::string courseId_;
    std::string quizId_;
    std::string studentId_;
    std::int32_t correctAnswerCount_ = 0;
    std::int32_t totalPoints_ = 0;
    double percentage_ = 0.0;
    std::int32_t elapsedTimeSeconds_ = 0;
    std::vector<Slot> answers_;  // ascending positions
    std::string ownVersion_ = "A";
    // Shared by every copy, like the answers it guards.
    Ptr<std::mutex> answerLock_;
};

} // namespace Tessaly
