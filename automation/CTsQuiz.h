// One quiz with its questions: loaded from and saved to the service, and
// the question numbers of its printed versions.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "records/Quiz.h"
#include "typelib/TessalyLib.h"

// Each property maps to one accessor pair of record_; QuestionCount has no setter, so questions
// change only through AddQuestion or a load from the service.
class CTsQuiz : public DispatchObject<CTsQuiz, ITsQuiz> {
public:
    static const CoClassDescription& CoClass() { return TsQuiz_CoClass; }

    HRESULT get_Id(BSTR* value) override { return Automation::GetText(this, record_.Id(), value); }
    HRESULT put_Id(BSTR value) override { return AutomationMember(this, [&] { record_.SetId(FromBstr(value)); }); }
    HRESULT get_CourseId(BSTR* value) override { return Automation::GetText(this, record_.CourseId(), value); }
    HRESULT put_CourseId(BSTR value) override
    {
        return AutomationMember(this, [&] { record_.SetCourseId(FromBstr(value)); });
    }
    HRESULT get_Title(BSTR* value) override { return Automation::GetText(this, record_.Name(), value); }
    HRESULT put_Title(BSTR value) override { return AutomationMember(this, [&] { record_.SetName(FromBstr(value)); }); }
    HRESULT get_VersionCount(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.VersionCount(); });
    }
    HRESULT put_VersionCount(LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetVersionCount(value); });
    }
    HRESULT get_PossiblePoints(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.PossiblePoints(); });
    }
    HRESULT put_PossiblePoints(LONG value) override
    {
        return AutomationMember(this, [&] { record_.SetPossiblePoints(value); });
    }
    // The record's count is narrowed to LONG for the host.
    HRESULT get_QuestionCount(LONG* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<LONG>(record_.QuestionCount()); });
    }
    // A new TsQuestion holding a copy of the question at the checked position.
    HRESULT get_Question(LONG index, ITsQuestion** question) override;
    HRESULT InitFromTsService(ITsUser* user, BSTR courseId, BSTR id, ITsServiceResponse** response) override;
    // Appends a copy of the argument's record, read under the argument's lock.
    HRESULT AddQuestion(ITsQuestion* question) override;
    HRESULT SaveToTsService(ITsUser* user, ITsServiceResponse** response) override;
    // The master question number behind question number `question` of the named version; the out
    // value is 0 if that lookup fails.
    HRESULT get_QuestionOrder(BSTR version, LONG question, LONG* masterQuestion) override;
    // A new TsQuestion holding a copy of the question with that master number; an unknown number
    // fails with a message naming it.
    HRESULT FindQuestion(LONG masterQuestion, ITsQuestion** question) override;

    // Loads the record from the service under the object's lock; the
    // outcome is the caller's to keep or drop.
    Tessaly::ServiceResult Load(const Tessaly::UserCredentials& user, const std::string& courseId,
                                const std::string& id);

private:
    // All quiz state; every member reads or changes it, and Load fills it from the service.
    Tessaly::Quiz record_;
};
