// A quiz: its identifier, title, course, points, number of printed versions
// and its questions, loaded from and saved to the quiz service.
//
// Questions are held as shared records that are never changed in place: a
// question goes in as a copy and comes out read-only. Two look-ups are kept
// up to date as questions are appended, so that asking for every question
// of a large quiz stays linear: the first question of each master number,
// and for each version the master number of the last question with each
// version number.
#pragma once

#include "common/Ptr.h"
#include "records/Question.h"
#include "service/pipeline/ServiceResult.h"
#include "service/pipeline/UserCredentials.h"
#include "service/xml/XmlStuff.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tessaly {

class Quiz final : public XmlStuff::XmlSerializer {
public:
    Quiz() = default;
    // Copies share the question records.
    Quiz(const Quiz&) = default;
    Quiz& operator=(const Quiz&) = default;
    ~Quiz() = default;

    const std::string& Id() const { return id_; }
    void SetId(std::string id) { id_ = std::move(id); }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // As the service or the caller states it; never computed.
    std::int32_t PossiblePoints() const { return possiblePoints_; }
    void SetPossiblePoints(std::int32_t points) { possiblePoints_ = points; }
    // Any value is stored.
    std::int32_t VersionCount() const { return versionCount_; }
    void SetVersionCount(std::int32_t count) { versionCount_ = count; }
    const std::string& CourseId() const { return courseId_; }
    void SetCourseId(std::string id) { courseId_ = std::move(id); }

    std::size_t QuestionCount() const { return questions_.size(); }
    // The question at a position (std::out_of_range past the end).
    const Question& QuestionAt(std::size_t position) const { return *questions_.at(position); }
    // Appends a copy at the end; duplicates are kept.
    void AppendQuestion(Question question);
    void ClearQuestions();

    // The first question, in list order, with that master number, or null.
    const Question* FindQuestion(std::int32_t masterQuestion) const;
    // The master number of the last question, in list order, whose number
    // on `version` (see VersionSlot) is `number`; 0 when none is, and for a
    // number of 0 or less (no number set).
    std::int32_t MasterOfVersionQuestion(std::string_view version, std::int32_t number) const;

    // Empties the question list, then loads the quiz with ns1:getQuiz.
    ServiceResult InitFromService(const UserCredentials& user, const std::string& courseId, const std::string& quizId);
    // Sends the quiz with its questions with ns1:putQuiz, under its course.
    ServiceResult SaveToService(const UserCredentials& user);

    // <quiz id name question_count possible_points versions/>
    XmlStuff::ElementPtr ToXmlNode(XmlStuff::DocumentPtr document) override;
    // ... with one "question" child per question, in list order.
    XmlStuff::ElementPtr ToXmlNodeDeep(XmlStuff::DocumentPtr document) override;
    // Reads a "quiz" element, or the "response" element of a quiz load (its
    // "course" child gives the course identifier and holds the "quiz").
    // The questions are the "question" elements inside the quiz's element;
    // only when it has none and the document holds no other quiz are they
    // taken from the whole document. They are appended after those held.
    void FromXmlNode(XmlStuff::NodePtr node) override;

private:
    std::string id_;
    std::string name_;
    std::int32_t possiblePoints_ = 0;
    std::int32_t versionCount_ = 1;
    std::string courseId_;
    std::vector<Ptr<const Question>> questions_;
    // Master number -> position of its first question.
    std::unordered_map<std::int32_t, std::size_t> firstByMaster_;
    // Per version: version number (> 0) -> master number of its last question.
    std::array<std::unordered_map<std::int32_t, std::int32_t>, PrintedVersions> lastMasterByVersion_;
};

} // namespace Tessaly
