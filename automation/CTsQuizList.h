// The quizzes the service offers to a user. Each quiz handed out is loaded
// afresh from the service with the user of the list's last load.
#pragma once

#include "automation/ObjectConventions.h"
#include "common/Ptr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "records/Quiz.h"
#include "typelib/TessalyLib.h"

#include <vector>

class CTsQuizList : public DispatchObject<CTsQuizList, ITsQuizList> {
public:
    static const CoClassDescription& CoClass() { return TsQuizList_CoClass; }

    HRESULT get_Count(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<LONG>(quizzes_.size()); });
    }
    HRESULT get_Quiz(LONG index, ITsQuiz** quiz) override;
    HRESULT InitFromTsService(ITsUser* user, ITsServiceResponse** response) override;
    HRESULT get_QuizId(LONG index, BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(At(index).Id()); });
    }
    HRESULT get_CourseId(LONG index, BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(At(index).CourseId()); });
    }
    HRESULT get_QuizTitle(LONG index, BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(At(index).Name()); });
    }

private:
    // The quiz at a checked position.
    const Tessaly::Quiz& At(LONG index) const;

    std::vector<Ptr<Tessaly::Quiz>> quizzes_;
    ComPtr<ITsUser> user_;  // of the last InitFromTsService
};
