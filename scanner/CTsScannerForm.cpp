/*
 * Wraps a FormInterpreter as an automation object: a definition is loaded into the interpreter,
 * sheets of scanner data are processed into result text, and fields are read from the interpreter
 * by key. Every automation entry runs its work inside AutomationMember. Each load and each sheet
 * is also reported to facet_, which answers ITsFormDescription and calls back into Describe and
 * ReadStep. Describe builds the command description on first use, and LoadDefinition drops it.
 */
#include "scanner/CTsScannerForm.h"

#include "scanner/ScannerMember.h"

// Answers only ITsFormDescription, with the facet's pointer, whose QueryInterface, AddRef and
// Release go to this object; any other id returns false and leaves object untouched.
bool CTsScannerForm::QueryMore(REFIID riid, void** object)
{
    if (riid != ITsFormDescription::iid)
        return false;
    *object = static_cast<ITsFormDescription*>(&facet_);
    return true;
}

HRESULT CTsScannerForm::InterfaceSupportsErrorInfo(REFIID riid)
{
    // ITsFormDescription reports error info support alongside the base's own interfaces.
    return riid == ITsFormDescription::iid ? S_OK : DispatchObject::InterfaceSupportsErrorInfo(riid);
}

void CTsScannerForm::LoadDefinition(const std::string& definition)
{
    // Even a failing load changes the command list (the lines before the
    // failing one stay), so the description is made again either way.
    description_.reset();
    facet_.DefinitionChanged();
    interpreter_.LoadDefinition(definition);
}

std::string CTsScannerForm::Process(const std::string& scannerData, LONG nCols)
{
    // Kept before processing, so that a sheet that fails can be shown too.
    facet_.SheetGiven(scannerData, nCols);
    return interpreter_.ProcessGrid(scannerData, nCols);
}

HRESULT CTsScannerForm::InitFromFormDefinition(BSTR bstrFormDef)
{
    return AutomationMember(this, [&] { LoadDefinition(FromBstr(bstrFormDef)); });
}

HRESULT CTsScannerForm::ProcessScannerData(BSTR bstrScannerData, LONG nCols, BSTR* pbstrVal)
{
    return AutomationMember(this, [&] {
        OutParam(pbstrVal);
        ScannerMember::SetText(pbstrVal, Process(FromBstr(bstrScannerData), nCols));
    });
}

HRESULT CTsScannerForm::GetField(BSTR bstrKey, BSTR* pVal)
{
    return AutomationMember(this, [&] { ScannerMember::SetText(pVal, interpreter_.GetField(FromBstr(bstrKey))); });
}

HRESULT CTsScannerForm::get_LastCompletedAnswer(LONG* pVal)
{
    return AutomationMember(this, [&] { *OutParam(pVal) = interpreter_.LastCompletedAnswer(); });
}

HRESULT CTsScannerForm::AnalyzeScanFormData(BSTR bstrFormDefinition, BSTR bstrScannerData, LONG nCols, BSTR* pVal)
{
    // A failing definition fails the whole call before any sheet is read.
    return AutomationMember(this, [&] {
        OutParam(pVal);
        // The definition loaded here stays loaded for later ProcessScannerData calls on the same
        // object.
        LoadDefinition(FromBstr(bstrFormDefinition));
        ScannerMember::SetText(pVal, Process(FromBstr(bstrScannerData), nCols));
    });
}

const TsScanner::FormDescription& CTsScannerForm::Describe()
{
    // Built at most once per loaded definition: LoadDefinition resets description_, so the first
    // call after a load describes the new command list.
    if (!description_)
        description_ = TsScanner::DescribeCommands(interpreter_.Commands());
    return *description_;
}

TsScanner::StepOutcome CTsScannerForm::ReadStep(std::size_t step, const TsScanner::TsScannerData& grid)
{
    TsScanner::StepOutcome outcome;
    const auto& commands = interpreter_.Commands();
    // A step past the end of the command list yields an empty outcome, with no text and no error.
    if (step >= commands.size())
        return outcome;
    // An exception from Evaluate becomes this step's error text instead of leaving the call, so
    // one failing command does not hide the outcomes of the others; the facet fills the cells
    // afterwards.
    try {
        outcome.text = commands[step]->Evaluate(interpreter_.BlankCharacter(), interpreter_.MultipleMarkCharacter(),
                                                grid);
    } catch (const std::exception& failure) {
        outcome.error = failure.what();
    }
    return outcome;
}
