// A sheet layout given by a form definition: sheets in, result text and fields out.
#pragma once

#include "platform/com/ComObject.h"
#include "scanner/FormDescriptionFacet.h"
#include "scanner/core/FormInterpreter.h"
#include "typelib/TsScannerLib.h"

#include <optional>

// Automation object for a form given by a definition text; it inherits FormDescriptionSource
// privately, so only its own members, and facet_ through the reference given to it, reach Describe
// and ReadStep.
class CTsScannerForm : public DispatchObject<CTsScannerForm, ITsScannerForm>, private FormDescriptionSource {
public:
    static const CoClassDescription& CoClass() { return TsScannerForm_CoClass; }

    HRESULT InitFromFormDefinition(BSTR bstrFormDef) override;
    HRESULT ProcessScannerData(BSTR bstrScannerData, LONG nCols, BSTR* pbstrVal) override;
    HRESULT GetField(BSTR bstrKey, BSTR* pVal) override;
    HRESULT get_LastCompletedAnswer(LONG* pVal) override;
    HRESULT AnalyzeScanFormData(BSTR bstrFormDefinition, BSTR bstrScannerData, LONG nCols, BSTR* pVal) override;

    // ITsFormDescription, answered by the facet.
    bool QueryMore(REFIID riid, void** object);
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    // The description of the loaded commands, kept in description_ until the next load.
    const TsScanner::FormDescription& Describe() override;
    TsScanner::StepOutcome ReadStep(std::size_t step, const TsScanner::TsScannerData& grid) override;
    // Clears the cached description and the facet's step outcomes before the interpreter loads.
    void LoadDefinition(const std::string& definition);
    std::string Process(const std::string& scannerData, LONG nCols);

    TsScanner::FormInterpreter interpreter_;
    std::optional<TsScanner::FormDescription> description_;  // of the loaded commands, made when asked
    // The facet receives this object's ITsScannerForm pointer, which takes its QueryInterface,
    // AddRef and Release, the object's lock, the class id used in its error reports, and this
    // object as the source it describes.
    FormDescriptionFacet facet_{static_cast<ITsScannerForm*>(this), ObjectLock(), CoClass().clsid, *this};
};
