// The results of one quiz in one course, loaded from and saved to the
// service. Results handed out share their answers with the set's entries
// and keep the user of the set's last load.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "records/QuizResults.h"
#include "typelib/TessalyLib.h"

class CTsQuizResults : public DispatchObject<CTsQuizResults, ITsQuizResults> {
public:
    static const CoClassDescription& CoClass() { return TsQuizResults_CoClass; }

    HRESULT get_Count(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<LONG>(record_.EntryCount()); });
    }
    // A new TsStudentQuizResult holding a copy of the entry the index
    // names: a student identifier (ASCII case ignored, first match) or a
    // position, resolved as every index of the library.
    HRESULT get_StudentQuizResult(VARIANT index, ITsStudentQuizResult** result) override;
    HRESULT get_CourseId(BSTR* value) override { return Automation::GetText(this, record_.CourseId(), value); }
    HRESULT put_CourseId(BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetCourseId(FromBstr(value)); });
    }
    HRESULT get_QuizId(BSTR* value) override { return Automation::GetText(this, record_.QuizId(), value); }
    HRESULT put_QuizId(BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetQuizId(FromBstr(value)); });
    }
    HRESULT InitFromTsService(ITsUser* user, BSTR courseId, BSTR quizId, ITsServiceResponse** response) override;
    // Appends a copy of the argument's result, sharing its answers; its
    // user is not taken over, duplicates are accepted.
    HRESULT AddStudentQuizResult(ITsStudentQuizResult* result) override;
    HRESULT SaveToTsService(ITsUser* user, ITsServiceResponse** response) override;

private:
    Tessaly::QuizResults record_;
    ComPtr<ITsUser> user_;  // of the last InitFromTsService
};
