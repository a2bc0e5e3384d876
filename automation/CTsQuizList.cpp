/*
 * Implements the quiz list: InitFromTsService saves the user and fills quizzes_ through
 * GetQuizList, At checks a position for the per-index readers, and get_Quiz builds a fresh quiz
 * from the chosen entry's identifiers with the saved user's credentials.
 */
#include "automation/CTsQuizList.h"

#include "automation/CTsQuiz.h"
#include "automation/ServiceCallFlow.h"
#include "service/pipeline/ServiceOperations.h"

const Tessaly::Quiz& CTsQuizList::At(LONG index) const
{
    CheckListIndex(index, quizzes_.size());
    return *quizzes_[static_cast<std::size_t>(index)];
}

HRESULT CTsQuizList::get_Quiz(LONG index, ITsQuiz** quiz)
{
    return AutomationMember(this, [&] {
        OutParam(quiz);
        const Tessaly::Quiz& chosen = At(index);
        // Only the identifiers travel; the quiz comes from the service. Its
        // outcome is dropped: a refused load hands out a new, empty quiz.
        const std::string courseId = chosen.CourseId();
        const std::string id = chosen.Id();
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user_.Get());
        Automation::CreateObjectInto<CTsQuiz>(quiz).Load(credentials, courseId, id);
    });
}

HRESULT CTsQuizList::InitFromTsService(ITsUser* user, ITsServiceResponse** response)
{
    return AutomationMember(this, [&] {
        OutParam(response);
        const Tessaly::UserCredentials credentials = Automation::CredentialsOf(user);
        // Saved before the service call, so the user is kept even when the load fails.
        user_ = ComPtr<ITsUser>(user);
        Automation::RunServiceCall(response, [&] {
            // Lets GetQuizList fill quizzes_ in place.
            Tessaly::PtrRecordList<Tessaly::Quiz, std::vector<Ptr<Tessaly::Quiz>>> list(quizzes_);
            return Tessaly::GetQuizList(credentials, list);
        });
    });
}
