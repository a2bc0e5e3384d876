/*
 * Implements the quiz members that go beyond one field: handing out questions by position or
 * master number, appending a question, loading and saving through the service, mapping a version's
 * question number to its master number, and Load for a quiz list. Questions cross both ways as
 * copies: get_Question and FindQuestion Assign a copy of the record's question to a new
 * TsQuestion, and AddQuestion appends the argument's Record().
 */
#include "automation/CTsQuiz.h"

#include "automation/CTsQuestion.h"
#include "automation/ServiceCallFlow.h"

#include <cstdio>
#include <stdexcept>

HRESULT CTsQuiz::get_Question(LONG index, ITsQuestion** question)
{
    return AutomationMember(this, [&] {
        OutParam(question);
        // The position is checked against QuestionCount before any question object is created.
        CheckListIndex(index, record_.QuestionCount());
        Automation::CreateObjectInto<CTsQuestion>(question).Assign(record_.QuestionAt(static_cast<std::size_t>(index)));
    });
}

HRESULT CTsQuiz::InitFromTsService(ITsUser* user, BSTR courseId, BSTR id, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        Automation::RunServiceCall(response, [&] {
            return record_.InitFromService(credentials, FromBstr(courseId), FromBstr(id));
        });
    });
}

HRESULT CTsQuiz::AddQuestion(ITsQuestion* question)
{
    return AutomationMember(this, [&] {
        record_.AppendQuestion(Automation::ReadArgument<CTsQuestion>(question, [](const CTsQuestion& argument) {
            return argument.Record();
        }));
    });
}

HRESULT CTsQuiz::SaveToTsService(ITsUser* user, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        Automation::RunServiceCall(response, [&] { return record_.SaveToService(credentials); });
    });
}

HRESULT CTsQuiz::get_QuestionOrder(BSTR version, LONG question, LONG* masterQuestion)
{
    return AutomationMember(this, [&] {
        // The out value is set to 0 before the lookup, so it holds 0 if MasterOfVersionQuestion
        // throws.
        LONG* out = OutParam(masterQuestion);
        *out = 0;
        *out = record_.MasterOfVersionQuestion(FromBstr(version), question);
    });
}

HRESULT CTsQuiz::FindQuestion(LONG masterQuestion, ITsQuestion** question)
{
    return AutomationMember(this, [&] {
        *OutParam(question) = nullptr;
        const Tessaly::Question* found = record_.FindQuestion(masterQuestion);
        // A null result means no question has that master number; for 7 the message reads
        // "Question with master number 7 not found".
        if (!found) {
            char message[96];
            std::snprintf(message, sizeof message, "Question with master number %ld not found",
                          static_cast<long>(masterQuestion));
            throw std::runtime_error(message);
        }
        Automation::CreateObjectInto<CTsQuestion>(question).Assign(*found);
    });
}

Tessaly::ServiceResult CTsQuiz::Load(const Tessaly::UserCredentials& user, const std::string& courseId,
                                     const std::string& id)
{
    // Called by CTsQuizList::get_Quiz on a quiz it has just created.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return record_.InitFromService(user, courseId, id);
}
