// One student's result of a quiz: scores and answers, and the student it
// belongs to. A result handed out by a result set shares its answers with
// the set's entry and keeps the set's user; one made by the host has none.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "records/StudentQuizResult.h"
#include "typelib/TessalyLib.h"

class CTsStudentQuizResult : public DispatchObject<CTsStudentQuizResult, ITsStudentQuizResult> {
public:
    static const CoClassDescription& CoClass() { return TsStudentQuizResult_CoClass; }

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
    HRESULT get_StudentId(BSTR* value) override { return Automation::GetText(this, record_.StudentId(), value); }
    HRESULT put_StudentId(BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetStudentId(FromBstr(value)); });
    }
    HRESULT get_Version(BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(record_.GetVersion()); });
    }
    HRESULT put_Version(BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetVersion(FromBstr(value)); });
    }
    HRESULT get_Answer(LONG master, BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(record_.GetAnswer(master)); });
    }
    HRESULT put_Answer(LONG master, BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetAnswer(master, FromBstr(value)); });
    }
    HRESULT get_AnswerPoints(LONG master, LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.GetAnswerPoints(master); });
    }
    HRESULT put_AnswerPoints(LONG master, LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetAnswerPoints(master, value); });
    }
    HRESULT get_CorrectAnswerCount(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.CorrectAnswerCount(); });
    }
    HRESULT put_CorrectAnswerCount(LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetCorrectAnswerCount(value); });
    }
    HRESULT get_TotalPoints(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.TotalPoints(); });
    }
    HRESULT put_TotalPoints(LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetTotalPoints(value); });
    }
    HRESULT get_ElapsedTimeSeconds(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.ElapsedTimeSeconds(); });
    }
    HRESULT put_ElapsedTimeSeconds(LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetElapsedTimeSeconds(value); });
    }
    HRESULT get_Percentage(double* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.Percentage(); });
    }
    HRESULT put_Percentage(double value) override
    {
        return AutomationMember(this, [&] { record_.SetPercentage(value); });
    }
    HRESULT get_VersionAnswer(LONG versionQuestion, BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(record_.GetVersionAnswer(versionQuestion)); });
    }
    HRESULT get_VersionAnswerPoints(LONG versionQuestion, LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.GetVersionAnswerPoints(versionQuestion); });
    }
    // A new TsStudent loaded from the service with the saved user: the
    // student of this result's identifier in its course, or empty when the
    // course cannot be loaded or lacks the student. Without a saved user
    // there are no credentials to ask with: the member fails.
    HRESULT get_Student(ITsStudent** student) override;

    // The record (sharing its answers), read under the lock.
    Tessaly::StudentQuizResult Record() const;
    // Replaces record and saved user; for an object nobody else sees yet.
    void Assign(const Tessaly::StudentQuizResult& record, ComPtr<ITsUser> user);

private:
    Tessaly::StudentQuizResult record_;
    ComPtr<ITsUser> user_;
};
