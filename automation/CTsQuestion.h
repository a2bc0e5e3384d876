// One question with its answer key, as the host sees it.
#pragma once

#include "automation/ObjectConventions.h"
#include "platform/com/ComObject.h"
#include "records/Question.h"
#include "typelib/TessalyLib.h"

// Getters go through GetWith or GetText, and setters run the record's own setter inside
// AutomationMember; no property keeps state outside record_.
class CTsQuestion : public DispatchObject<CTsQuestion, ITsQuestion> {
public:
    static const CoClassDescription& CoClass() { return TsQuestion_CoClass; }

    HRESULT get_Points(LONG* value) override { return Automation::GetWith(this, value, [&] { return record_.Points(); }); }
    HRESULT put_Points(LONG value) override { return AutomationMember(this, [&] { record_.SetPoints(value); }); }
    HRESULT get_PenaltyPoints(LONG* value) override { return Automation::GetWith(this, value, [&] { return record_.PenaltyPoints(); }); }
    HRESULT put_PenaltyPoints(LONG value) override { return AutomationMember(this, [&] { record_.SetPenaltyPoints(value); }); }
    HRESULT get_AnswerCode(LONG* value) override { return Automation::GetWith(this, value, [&] { return record_.AnswerCode(); }); }
    HRESULT put_AnswerCode(LONG value) override { return AutomationMember(this, [&] { record_.SetAnswerCode(value); }); }
    // The record's type is cast to QuestionTypeEnum and the setter passes the enum back, so the
    // two must keep one numbering.
    HRESULT get_QuestionType(QuestionTypeEnum* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<QuestionTypeEnum>(record_.Type()); });
    }
    HRESULT put_QuestionType(QuestionTypeEnum value) override { return AutomationMember(this, [&] { record_.SetType(value); }); }
    // Same cast as QuestionType: ScoreModeEnum values and the record's score modes share their
    // numbers.
    HRESULT get_ScoreMode(ScoreModeEnum* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<ScoreModeEnum>(record_.ScoreMode()); });
    }
    HRESULT put_ScoreMode(ScoreModeEnum value) override { return AutomationMember(this, [&] { record_.SetScoreMode(value); }); }
    HRESULT get_MasterQuestion(LONG* value) override { return Automation::GetWith(this, value, [&] { return record_.MasterQuestion(); }); }
    HRESULT put_MasterQuestion(LONG value) override { return AutomationMember(this, [&] { record_.SetMasterQuestion(value); }); }
    HRESULT get_QuestionText(BSTR* value) override { return Automation::GetText(this, record_.Text(), value); }
    HRESULT put_QuestionText(BSTR value) override { return AutomationMember(this, [&] { record_.SetText(FromBstr(value)); }); }
    // The getter casts AndOr() to the enum while the setter hands the record text, so the record
    // maps "or" and "and" to the enum's numbers.
    HRESULT get_AndOrOperator(AndOrOperatorEnum* value) override
    {
        return Automation::GetWith(this, value, [&] { return static_cast<AndOrOperatorEnum>(record_.AndOr()); });
    }
    // 2 stores "or"; any other value stores "and".
    HRESULT put_AndOrOperator(AndOrOperatorEnum value) override
    {
        return AutomationMember(this, [&] { record_.SetAndOr(value == TSAOOE_OR ? "or" : "and"); });
    }
    // One value per version text, passed to the record on each call; the value is an INT, not a
    // LONG like the other numbers.
    HRESULT get_VersionQuestion(BSTR version, INT* value) override
    {
        return Automation::GetWith(this, value, [&] { return record_.VersionQuestion(FromBstr(version)); });
    }
    HRESULT put_VersionQuestion(BSTR version, INT value) override
    {
        return AutomationMember(this, [&] { record_.SetVersionQuestion(FromBstr(version), value); });
    }
    // The answer text is converted with ToBstr inside GetWith, while QuestionText goes through
    // GetText.
    HRESULT get_Answer(BSTR* value) override
    {
        return Automation::GetWith(this, value, [&] { return ToBstr(record_.AnswerText()); });
    }
    HRESULT put_Answer(BSTR value) override { return AutomationMember(this, [&] { record_.SetAnswerText(FromBstr(value)); }); }

    // A copy of the record, taken under the object's lock.
    Tessaly::Question Record() const;
    // Replaces the record by a copy of `question`.
    void Assign(const Tessaly::Question& question);

private:
    // The only state; Record and Assign copy it whole under ObjectLock for the quiz that hands out
    // or takes in questions.
    Tessaly::Question record_;
};
