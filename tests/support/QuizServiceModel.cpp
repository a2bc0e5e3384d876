/*
 * Set-up shortcuts that each run one change or read of the in-memory store through With, so they
 * happen under the service's lock.
 */
#include "tests/support/QuizServiceModel.h"

namespace tstest {

void QuizServiceModel::AddAccount(const std::string& user, const std::string& password)
{
    With([&](ServiceStore& store) { store.passwords[user] = password; });
}

void QuizServiceModel::AddCourse(const std::string& owner, const std::string& id, const std::string& name,
                                 std::vector<ServedStudent> students)
{
    // The course is appended as given; an existing course with the same id is not checked.
    With([&](ServiceStore& store) { store.courses.push_back({id, name, owner, std::move(students)}); });
}

std::optional<ServedCourse> QuizServiceModel::Course(const std::string& id)
{
    return With([&](ServiceStore& store) { return store.LoadCourse(id); });
}

} // namespace tstest
