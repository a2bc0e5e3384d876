// The fixed 25-answer sheet: student id, quiz id, version, score and answers.
#pragma once

#include "platform/com/ComObject.h"
#include "scanner/FormDescriptionFacet.h"
#include "scanner/core/Form25SFields.h"
#include "typelib/TsScannerLib.h"

// Automation object for the fixed 25-answer layout; it inherits FormDescriptionSource privately,
// so only facet_, through the reference it is given, calls Describe and ReadStep.
class CTsScannerForm25S : public DispatchObject<CTsScannerForm25S, ITsScannerForm25S>, private FormDescriptionSource {
public:
    static const CoClassDescription& CoClass() { return TsScannerForm25S_CoClass; }

    HRESULT InitFromScannerData(BSTR bstrScannerData) override;
    HRESULT get_StudentId(BSTR* pVal) override;
    HRESULT put_StudentId(BSTR newVal) override;
    HRESULT get_QuizId(BSTR* pVal) override;
    HRESULT put_QuizId(BSTR newVal) override;
    HRESULT get_QuizVersion(BSTR* pVal) override;
    HRESULT put_QuizVersion(BSTR newVal) override;
    HRESULT get_SubjectiveScore(LONG* pVal) override;
    HRESULT put_SubjectiveScore(LONG newVal) override;
    HRESULT get_Answer(LONG nIndex, BSTR* pVal) override;
    HRESULT put_Answer(LONG nIndex, BSTR newVal) override;
    HRESULT get_LastCompletedAnswer(LONG* pVal) override;

    // ITsFormDescription, answered by the facet.
    bool QueryMore(REFIID riid, void** object);
    // ITsFormDescription reports error info support alongside the base's interfaces.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    const TsScanner::FormDescription& Describe() override;
    TsScanner::StepOutcome ReadStep(std::size_t step, const TsScanner::TsScannerData& grid) override;

    // The decoded values; setters change only these, so facet_ keeps describing the sheet text as
    // it was given, not the corrected values.
    TsScanner::Form25SFields fields_;
    // The facet gets this object's ITsScannerForm25S pointer for identity and reference counting,
    // the object's lock, the class id for error reports, and this object as its source.
    FormDescriptionFacet facet_{static_cast<ITsScannerForm25S*>(this), ObjectLock(), CoClass().clsid, *this};
};
