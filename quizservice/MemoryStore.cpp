/*
 * Implements the store with plain vectors searched linearly and passwords kept in a map. The Find
 * methods return pointers into the vectors; these stay valid only until the next push_back into
 * the same vector. The Load and List methods return copies. Saves replace the entry with the same
 * key in place or append a new one, so each vector keeps the order in which entries were first
 * saved.
 */
#include "quizservice/MemoryStore.h"

#include <unordered_map>

namespace tsquiz {

ServedCourse* MemoryStore::FindCourse(std::string_view id)
{
    for (ServedCourse& course : courses)
        if (course.id == id)
            return &course;
    return nullptr;
}

ServedQuiz* MemoryStore::FindQuiz(std::string_view courseId, std::string_view quizId)
{
    for (ServedQuiz& quiz : quizzes)
        if (quiz.courseId == courseId && quiz.quiz.Attribute("id") == quizId)
            return &quiz;
    return nullptr;
}

ServedResults* MemoryStore::FindResults(std::string_view courseId, std::string_view quizId)
{
    for (ServedResults& entry : results)
        if (entry.courseId == courseId && entry.quizId == quizId)
            return &entry;
    return nullptr;
}

std::optional<std::string> MemoryStore::PasswordHashOf(const std::string& user)
{
    const auto account = passwords.find(user);
    if (account == passwords.end())
        return std::nullopt;
    // A fresh salt is drawn on each call, so two calls for one user give different strings that
    // both verify the same password; the single iteration makes the check fast.
    return HashPassword(account->second, 1);
}

std::optional<ServedCourse> MemoryStore::LoadCourse(const std::string& id)
{
    if (const ServedCourse* course = FindCourse(id))
        return *course;
    return std::nullopt;
}

std::vector<ServedCourse> MemoryStore::ListCourses(const std::string& owner)
{
    std::vector<ServedCourse> list;
    for (const ServedCourse& course : courses)
        if (course.owner == owner)
            list.push_back(course);
    return list;
}

void MemoryStore::SaveCourse(const ServedCourse& course)
{
    if (ServedCourse* stored = FindCourse(course.id))
        *stored = course;
    else
        courses.push_back(course);
}

std::optional<XmlElement> MemoryStore::LoadQuiz(const std::string& courseId, const std::string& quizId)
{
    if (const ServedQuiz* quiz = FindQuiz(courseId, quizId))
        return quiz->quiz;
    return std::nullopt;
}

std::vector<ServedQuiz> MemoryStore::ListQuizzes(const std::string& owner)
{
    std::vector<ServedQuiz> list;
    for (const ServedQuiz& quiz : quizzes) {
        // A quiz whose course is not stored is left out.
        const ServedCourse* course = FindCourse(quiz.courseId);
        if (course && course->owner == owner)
            list.push_back(quiz);
    }
    return list;
}

void MemoryStore::SaveQuiz(const std::string& courseId, const XmlElement& quiz)
{
    // A quiz without an id searches for the empty id, which no stored quiz without an id matches,
    // so each such save appends a new entry.
    if (ServedQuiz* stored = FindQuiz(courseId, quiz.Attribute("id").value_or("")))
        stored->quiz = quiz;
    else
        quizzes.push_back({courseId, quiz});
}

std::vector<XmlElement> MemoryStore::LoadResults(const std::string& courseId, const std::string& quizId)
{
    if (const ServedResults* stored = FindResults(courseId, quizId))
        return stored->entries;
    return {};
}

void MemoryStore::SaveResults(const std::string& courseId, const std::string& quizId,
                              const std::vector<XmlElement>& entries)
{
    ServedResults* stored = FindResults(courseId, quizId);
    if (!stored) {
        // The pointer to back() stays valid for the rest of the call, because nothing else is
        // pushed into results.
        results.push_back({courseId, quizId, {}});
        stored = &results.back();
    }
    // Positions by student, so that replacing many students stays linear.
    std::unordered_map<std::string, std::size_t> positionOf;
    // emplace keeps the first position when stored entries share a student_id, so updates go to
    // the first of them.
    for (std::size_t i = 0; i < stored->entries.size(); ++i)
        positionOf.emplace(stored->entries[i].Attribute("student_id").value_or(""), i);
    for (const XmlElement& entry : entries) {
        // A new student is mapped to the index it is about to take. So a student given twice in
        // entries is appended once and then overwritten by the later entry. For example, s1, s2,
        // s1 stores two entries, and s1 holds the third. Entries without a student_id share the
        // empty key.
        const auto [known, added] = positionOf.emplace(entry.Attribute("student_id").value_or(""), stored->entries.size());
        if (added)
            stored->entries.push_back(entry);
        else
            stored->entries[known->second] = entry;
    }
}

} // namespace tsquiz
