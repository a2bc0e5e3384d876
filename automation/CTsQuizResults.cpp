/*
 * Implements the result set: loading and saving one quiz's results through the service, appending
 * a result the host built, and handing out a result by student identifier or position.
 * InitFromTsService keeps the user it was given, and each result handed out receives that user so
 * it can later load its student.
 */
#include "automation/CTsQuizResults.h"

#include "automation/CTsStudentQuizResult.h"
#include "automation/ServiceCallFlow.h"

HRESULT CTsQuizResults::get_StudentQuizResult(VARIANT index, ITsStudentQuizResult** result)
{
    return AutomationMember(this, [&] {
        *OutParam(result) = nullptr;
        const auto position = Automation::ResolveVariantIndex(
            index, record_.EntryCount(), [&](const std::string& id) { return record_.FindEntryPosition(id); },
            "No results found for student with Id: %s.");
        CTsStudentQuizResult& created = Automation::CreateObjectInto<CTsStudentQuizResult>(result);
        // user_ is null if the set was never loaded with InitFromTsService, and a result given a
        // null user fails in get_Student.
        if (position)
            created.Assign(*record_.EntryAt(*position), user_);
    });
}

HRESULT CTsQuizResults::InitFromTsService(ITsUser* user, BSTR courseId, BSTR quizId, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        // Stored before the service call, so it is kept even if the load fails.
        user_ = ComPtr<ITsUser>(user);
        Automation::RunServiceCall(response, [&] {
            return record_.InitFromService(credentials, FromBstr(courseId), FromBstr(quizId));
        });
    });
}

HRESULT CTsQuizResults::AddStudentQuizResult(ITsStudentQuizResult* result)
{
    return AutomationMember(this, [&] {
        record_.AppendEntry(MakePtr<Tessaly::StudentQuizResult>(Automation::ReadArgument<CTsStudentQuizResult>(
            result, [](const CTsStudentQuizResult& given) { return given.Record(); })));
    });
}

HRESULT CTsQuizResults::SaveToTsService(ITsUser* user, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        Automation::RunServiceCall(response, [&] { return record_.SaveToService(credentials); });
    });
}
