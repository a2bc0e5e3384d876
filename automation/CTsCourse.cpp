/*
 * Implements the course members that do more than copy one field: the student count, handing out a
 * student by identifier or position, appending a student, loading and saving through the service,
 * and the reload a course list asks for. The service members read credentials from the given user
 * first, then let RunServiceCall put the record's outcome into the response. ReloadFrom is the
 * only member here that takes ObjectLock itself.
 */
#include "automation/CTsCourse.h"

#include "automation/CTsStudent.h"
#include "automation/ServiceCallFlow.h"

HRESULT CTsCourse::get_StudentCount(LONG* value)
{
    return Automation::GetValue(this, record_.StudentCount(), value);
}

HRESULT CTsCourse::get_Student(VARIANT index, ITsStudent** student)
{
    return AutomationMember(this, [&] {
        OutParam(student);
        const auto position = Automation::ResolveVariantIndex(
            index, record_.StudentCount(), [&](const std::string& id) { return record_.FindStudentPosition(id); },
            "Student %s not found in course.");
        CTsStudent& created = Automation::CreateObjectInto<CTsStudent>(student);
        // An index that resolves to no position still hands out a new student, left as
        // CreateObjectInto made it.
        if (position)
            created.SetRecord(*record_.StudentAt(*position));
    });
}

HRESULT CTsCourse::InitFromTsService(ITsUser* user, BSTR courseId, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        Automation::RunServiceCall(response,
                                   [&] { return record_.InitFromService(credentials, FromBstr(courseId)); });
    });
}

HRESULT CTsCourse::AddStudent(ITsStudent* student)
{
    return AutomationMember(this, [&] {
        const Tessaly::Student copy =
            Automation::ReadArgument<CTsStudent>(student, [](const CTsStudent& given) { return given.Record(); });
        record_.AddStudent(MakePtr<Tessaly::Student>(copy));
    });
}

HRESULT CTsCourse::SaveToTsService(ITsUser* user, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        Automation::RunServiceCall(response, [&] { return record_.SaveToService(credentials); });
    });
}

void CTsCourse::ReloadFrom(const Tessaly::Course& listed, const Tessaly::UserCredentials& user)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    record_ = listed;
    // The result of this load is ignored, so a failed reload is not reported to the caller.
    record_.InitFromService(user, listed.Id);
}
