// The load of a result set as it was first designed, kept as a reference:
// for each "results" element, one XPath query over the whole reply for that
// student's answers, built by pasting the course, quiz and student
// identifiers into its text. It is quadratic in the number of students, and
// an identifier holding a double quote breaks it (or, crafted, turns it
// into another query). Tests check the one-pass load against it on
// documents where it works; the load benchmark times it beside that load.
#pragma once

#include "records/StudentAnswer.h"
#include "records/StudentQuizResult.h"
#include "service/xml/XmlElements.h"
#include "service/xml/XmlStuff.h"

#include <string>
#include <vector>

namespace tstest {

struct PerStudentQueryEntry {
    Tessaly::StudentQuizResult result;  // scores only
    std::vector<Tessaly::StudentAnswer> answers;
};

inline std::vector<PerStudentQueryEntry> LoadByPerStudentQueries(const XmlStuff::NodePtr& response)
{
    const std::string courseId =
        XmlStuff::GetAttributeText(XmlStuff::AsElement(XmlStuff::SelectSingle(response, "course")), "id");
    const std::string quizId =
        XmlStuff::GetAttributeText(XmlStuff::AsElement(XmlStuff::SelectSingle(response, "course/quiz")), "id");
    std::vector<PerStudentQueryEntry> entries;
    for (const XmlStuff::NodePtr& element : XmlStuff::SelectAll(response, "course/quiz/results")) {
        PerStudentQueryEntry entry;
        entry.result.FromXmlNode(element);
        const std::string query = "//*/course[@id=\"" + courseId + "\"]/quiz[@id=\"" + quizId +
                                  "\"]/student_answer[@student_id=\"" + entry.result.StudentId() + "\"]";
        for (const XmlStuff::NodePtr& node : XmlStuff::SelectAll(response, query)) {
            Tessaly::StudentAnswer answer;
            answer.CourseId = courseId;
            answer.QuizId = quizId;
            answer.FromXmlNode(node);
            entry.answers.push_back(std::move(answer));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace tstest
