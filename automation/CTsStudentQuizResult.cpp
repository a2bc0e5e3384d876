/*
 * Implements the quiz result members that need the object's lock or the service: reading the
 * record, replacing record and user together, and loading the student the result names.
 * get_Student checks for a saved user, creates the new student, then fills it from a Student
 * loaded with the result's course and student identifiers.
 */
#include "automation/CTsStudentQuizResult.h"

#include "automation/CTsStudent.h"
#include "automation/ServiceCallFlow.h"
#include "records/Student.h"

#include <stdexcept>

HRESULT CTsStudentQuizResult::get_Student(ITsStudent** student)
{
    return AutomationMember(this, [&] {
        *OutParam(student) = nullptr;
        // Checked before any object is created, so the out pointer stays null on this error.
        if (!user_)
            throw std::runtime_error("This result has no user to load its student with: only a result taken from "
                                     "a result set loaded with InitFromTsService has one");
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user_.Get());
        CTsStudent& created = Automation::CreateObjectInto<CTsStudent>(student);
        // The outcome is dropped: a course that cannot be loaded or lacks
        // the student leaves the new student empty.
        Tessaly::Student loaded;
        loaded.InitFromService(credentials, record_.CourseId(), record_.StudentId());
        created.SetRecord(loaded);
    });
}

Tessaly::StudentQuizResult CTsStudentQuizResult::Record() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return record_;
}

void CTsStudentQuizResult::Assign(const Tessaly::StudentQuizResult& record, ComPtr<ITsUser> user)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    record_ = record;
    user_ = std::move(user);
}
