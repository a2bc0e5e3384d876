// ITsFormDescription of a form object: a part of the form object (it shares
// the object's identity, count and lock) that answers what the loaded form
// reads and what it read on the last sheet.
#pragma once

#include "platform/com/Interfaces.h"
#include "scanner/core/FormDescription.h"
#include "typelib/TsFormDescription.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the owning form object supplies; called under the owner's lock.
class FormDescriptionSource {
public:
    virtual const TsScanner::FormDescription& Describe() = 0;
    // The text and error of reading step `step` on a sheet's grid.
    virtual TsScanner::StepOutcome ReadStep(std::size_t step, const TsScanner::TsScannerData& grid) = 0;

protected:
    ~FormDescriptionSource() = default;
};

class FormDescriptionFacet final : public ITsFormDescription {
public:
    // `owner` is any interface of the form object (its reference count and
    // identity are the facet's); `clsid` names the class in error reports.
    FormDescriptionFacet(IUnknown* owner, std::recursive_mutex& lock, REFCLSID clsid, FormDescriptionSource& source)
        : owner_(owner), lock_(lock), clsid_(clsid), source_(source)
    {
    }
    FormDescriptionFacet(const FormDescriptionFacet&) = delete;
    FormDescriptionFacet& operator=(const FormDescriptionFacet&) = delete;

    // The owner's side, under its lock: a new definition, a sheet given.
    void DefinitionChanged() { outcomes_.clear(); }
    void SheetGiven(std::string_view scannerData, int32_t nCols);

    HRESULT QueryInterface(REFIID riid, void** object) override { return owner_->QueryInterface(riid, object); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

    HRESULT get_FieldCount(LONG* pVal) override;
    HRESULT get_FieldName(LONG nField, BSTR* pVal) override;
    HRESULT get_ItemCount(LONG nField, LONG* pVal) override;
    HRESULT get_ItemReading(LONG nField, LONG nItem, TsFormReadingEnum* pVal) override;
    HRESULT get_ItemChoices(LONG nField, LONG nItem, BSTR* pVal) override;
    HRESULT get_ChoiceCount(LONG nField, LONG nItem, LONG* pVal) override;
    HRESULT get_ChoiceLabel(LONG nField, LONG nItem, LONG nChoice, BSTR* pVal) override;
    HRESULT get_ChoiceLine(LONG nField, LONG nItem, LONG nChoice, LONG* pVal) override;
    HRESULT get_ChoiceColumn(LONG nField, LONG nItem, LONG nChoice, LONG* pVal) override;
    HRESULT FindField(BSTR bstrName, LONG* pVal) override;
    HRESULT get_CommandCount(LONG* pVal) override;
    HRESULT get_CommandLine(LONG nCommand, BSTR* pVal) override;
    HRESULT get_CommandField(LONG nCommand, BSTR* pVal) override;
    HRESULT get_HasSheet(VARIANT_BOOL* pVal) override;
    HRESULT get_SheetLineCount(LONG* pVal) override;
    HRESULT get_SheetColCount(LONG* pVal) override;
    HRESULT get_CommandText(LONG nCommand, BSTR* pVal) override;
    HRESULT get_CommandError(LONG nCommand, BSTR* pVal) override;
    HRESULT get_CellCount(LONG nCommand, LONG* pVal) override;
    HRESULT get_CellLine(LONG nCommand, LONG nCell, LONG* pVal) override;
    HRESULT get_CellColumn(LONG nCommand, LONG nCell, LONG* pVal) override;
    HRESULT get_CellMarked(LONG nCommand, LONG nCell, VARIANT_BOOL* pVal) override;

private:
    template <typename Body>
    HRESULT Member(Body&& body);

    const TsScanner::Field& FieldAt(LONG nField);
    const TsScanner::Item& ItemAt(LONG nField, LONG nItem);
    const TsScanner::Choice& ChoiceAt(LONG nField, LONG nItem, LONG nChoice);
    const TsScanner::ReadingStep& StepAt(LONG nCommand);
    // The last sheet's grid and step outcomes, read when first asked for;
    // null when no sheet was given or its data did not decode.
    const TsScanner::TsScannerData* SheetGrid();
    const TsScanner::StepOutcome& OutcomeAt(LONG nCommand);
    const std::pair<TsScanner::Cell, bool>& CellAt(LONG nCommand, LONG nCell);

    IUnknown* owner_;
    std::recursive_mutex& lock_;
    const CLSID& clsid_;
    FormDescriptionSource& source_;

    // The last sheet as given; its grid is decoded on the first question.
    std::string sheetData_;
    int32_t sheetCols_ = 0;
    bool hasSheetData_ = false;
    std::optional<TsScanner::TsScannerData> grid_;
    bool gridTried_ = false;
    std::vector<std::optional<TsScanner::StepOutcome>> outcomes_;  // per step, read when asked
};
