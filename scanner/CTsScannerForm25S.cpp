/*
 * Implements the fixed 25-answer sheet object. InitFromScannerData decodes a sheet into fields_.
 * The getters return the decoded values and the setters overwrite them, each through
 * AutomationMember. The sheet text also goes to facet_ before decoding, so ITsFormDescription can
 * show it even when decoding throws. The description is the static DescribeForm25S layout, and
 * each of its steps is read by ReadItems from the items of the matching field.
 */
#include "scanner/CTsScannerForm25S.h"

#include "scanner/ScannerMember.h"

using ScannerMember::SetText;

HRESULT CTsScannerForm25S::InitFromScannerData(BSTR bstrScannerData)
{
    return AutomationMember(this, [&] {
        const std::string data = FromBstr(bstrScannerData);
        // Uses the layout's fixed column count Form25SFields::kColumns, since the host passes none
        // for this form.
        facet_.SheetGiven(data, TsScanner::Form25SFields::kColumns);
        fields_.DecodeSheet(data);
    });
}

// Answers only ITsFormDescription, with the facet, whose reference counting goes to this object;
// any other id returns false.
bool CTsScannerForm25S::QueryMore(REFIID riid, void** object)
{
    if (riid != ITsFormDescription::iid)
        return false;
    *object = static_cast<ITsFormDescription*>(&facet_);
    return true;
}

HRESULT CTsScannerForm25S::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == ITsFormDescription::iid ? S_OK : DispatchObject::InterfaceSupportsErrorInfo(riid);
}

// The same static layout for every object, whatever sheet was given.
const TsScanner::FormDescription& CTsScannerForm25S::Describe() { return TsScanner::DescribeForm25S(); }

TsScanner::StepOutcome CTsScannerForm25S::ReadStep(std::size_t step, const TsScanner::TsScannerData& grid)
{
    // Each step of the fixed layout reads one field.
    TsScanner::StepOutcome outcome;
    // DescribeForm25S adds one field and one step together, in the same order, so a step index
    // also picks its field.
    const auto& fields = TsScanner::DescribeForm25S().fields;
    if (step >= fields.size())
        return outcome;
    try {
        outcome.text = TsScanner::ReadItems(fields[step].items, grid);
    } catch (const std::exception& failure) {
        outcome.error = failure.what();
    }
    return outcome;
}

HRESULT CTsScannerForm25S::get_StudentId(BSTR* pVal)
{
    return AutomationMember(this, [&] { SetText(pVal, fields_.StudentId()); });
}

HRESULT CTsScannerForm25S::put_StudentId(BSTR newVal)
{
    return AutomationMember(this, [&] { fields_.SetStudentId(FromBstr(newVal)); });
}

HRESULT CTsScannerForm25S::get_QuizId(BSTR* pVal)
{
    return AutomationMember(this, [&] { SetText(pVal, fields_.QuizId()); });
}

HRESULT CTsScannerForm25S::put_QuizId(BSTR newVal)
{
    return AutomationMember(this, [&] { fields_.SetQuizId(FromBstr(newVal)); });
}

HRESULT CTsScannerForm25S::get_QuizVersion(BSTR* pVal)
{
    return AutomationMember(this, [&] { SetText(pVal, fields_.QuizVersion()); });
}

HRESULT CTsScannerForm25S::put_QuizVersion(BSTR newVal)
{
    return AutomationMember(this, [&] { fields_.SetQuizVersion(FromBstr(newVal)); });
}

HRESULT CTsScannerForm25S::get_SubjectiveScore(LONG* pVal)
{
    return AutomationMember(this, [&] { *OutParam(pVal) = fields_.SubjectiveScore(); });
}

HRESULT CTsScannerForm25S::put_SubjectiveScore(LONG newVal)
{
    return AutomationMember(this, [&] { fields_.SetSubjectiveScore(newVal); });
}

HRESULT CTsScannerForm25S::get_Answer(LONG nIndex, BSTR* pVal)
{
    return AutomationMember(this, [&] {
        OutParam(pVal);
        SetText(pVal, fields_.Answer(nIndex));
    });
}

HRESULT CTsScannerForm25S::put_Answer(LONG nIndex, BSTR newVal)
{
    return AutomationMember(this, [&] { fields_.SetAnswer(nIndex, FromBstr(newVal)); });
}

HRESULT CTsScannerForm25S::get_LastCompletedAnswer(LONG* pVal)
{
    // Comes from the decoded fields, not from the facet's step outcomes.
    return AutomationMember(this, [&] { *OutParam(pVal) = fields_.LastCompletedAnswer(); });
}
