/*
 * Answers ITsFormDescription for a form object. Each property call takes the owner's lock and runs
 * through GuardedMember, then reads the source's description (fields, items, choices and reading
 * steps) at 1-based positions that At checks. Sheet questions use the text last passed to
 * SheetGiven: the grid is decoded on the first question, and each step's outcome on the first
 * question about that step. Both are kept until the next sheet, and outcomes also until the next
 * definition. IDispatch calls go to the cached type info of ITsFormDescription, which invokes back
 * into this object.
 */
#include "scanner/FormDescriptionFacet.h"

#include "common/MemberFrame.h"
#include "common/StringConversion.h"
#include "platform/typeinfo/TypeInfoCache.h"
#include "scanner/ScannerMember.h"
#include "scanner/core/Text.h"

#include <stdexcept>

using TsScanner::Cell;
using TsScanner::Choice;
using TsScanner::Field;
using TsScanner::Item;
using TsScanner::ReadingStep;
using TsScanner::StepOutcome;

namespace {

// May be null; the IDispatch members below then answer TYPE_E_ELEMENTNOTFOUND.
ITypeInfo* DescriptionTypeInfo()
{
    return CachedTypeInfo(InterfaceLibrary<ITsFormDescription>::Get(), ITsFormDescription::iid);
}

// Positions count from 1, as everywhere in the scanner library.
template <typename Vector>
const typename Vector::value_type& At(const Vector& list, LONG index)
{
    // With three entries, index 1 gives list[0] and 3 gives list[2], while 0 or 4 throw with the
    // range 1 to 3; an empty list throws for any index.
    if (index < 1 || static_cast<std::size_t>(index) > list.size())
        throw std::runtime_error(TsScanner::FormatText("Index %ld is not in the list's range [%ld to %ld].",
                                                       static_cast<long>(index), 1L,
                                                       static_cast<long>(list.size())));
    return list[static_cast<std::size_t>(index - 1)];
}

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

void FormDescriptionFacet::SheetGiven(std::string_view scannerData, int32_t nCols)
{
    // A new sheet discards the decoded grid and every step outcome; decoding is not tried here,
    // only on the first question about the sheet.
    sheetData_.assign(scannerData);
    sheetCols_ = nCols;
    hasSheetData_ = true;
    grid_.reset();
    gridTried_ = false;
    outcomes_.clear();
}

template <typename Body>
HRESULT FormDescriptionFacet::Member(Body&& body)
{
    // The owner's lock is held for the whole call, including the source's Describe and ReadStep.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Error reports name the owner's class id and ITsFormDescription.
    return GuardedMember(clsid_, ITsFormDescription::iid, std::forward<Body>(body));
}

HRESULT FormDescriptionFacet::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT FormDescriptionFacet::GetTypeInfo(UINT index, LCID, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    // GetTypeInfoCount reports a single type info, so any index but 0 is DISP_E_BADINDEX.
    if (index != 0)
        return DISP_E_BADINDEX;
    ITypeInfo* ti = DescriptionTypeInfo();
    if (!ti)
        return TYPE_E_ELEMENTNOTFOUND;
    // The caller receives its own reference, as COM out parameters require.
    ti->AddRef();
    *info = ti;
    return S_OK;
}

HRESULT FormDescriptionFacet::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    ITypeInfo* ti = DescriptionTypeInfo();
    return ti ? ti->GetIDsOfNames(names, count, ids) : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT FormDescriptionFacet::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError)
{
    ITypeInfo* ti = DescriptionTypeInfo();
    if (!ti)
        return TYPE_E_ELEMENTNOTFOUND;
    // The type info calls through this object's ITsFormDescription vtable, so dispatch reaches the
    // get_ members below.
    return ti->Invoke(static_cast<ITsFormDescription*>(this), id, flags, params, result, exception, argumentError);
}

// Every lookup asks the source again; the definition form caches its description, and the
// 25-answer form returns a static one.
const Field& FormDescriptionFacet::FieldAt(LONG nField) { return At(source_.Describe().fields, nField); }

const Item& FormDescriptionFacet::ItemAt(LONG nField, LONG nItem) { return At(FieldAt(nField).items, nItem); }

const Choice& FormDescriptionFacet::ChoiceAt(LONG nField, LONG nItem, LONG nChoice)
{
    return At(ItemAt(nField, nItem).choices, nChoice);
}

const ReadingStep& FormDescriptionFacet::StepAt(LONG nCommand) { return At(source_.Describe().steps, nCommand); }

const TsScanner::TsScannerData* FormDescriptionFacet::SheetGrid()
{
    // Decoding is tried at most once per sheet, so gridTried_ keeps a failed decode from running
    // again on every question.
    if (!gridTried_ && hasSheetData_) {
        gridTried_ = true;
        try {
            TsScanner::TsScannerData grid;
            grid.LoadFromText(sheetData_, sheetCols_);
            // Assigned only after LoadFromText returned, so a partly loaded grid is never kept.
            grid_ = std::move(grid);
        } catch (const std::exception&) {
            grid_.reset();  // the sheet itself failed; there is nothing to show
        }
    }
    return grid_ ? &*grid_ : nullptr;
}

const StepOutcome& FormDescriptionFacet::OutcomeAt(LONG nCommand)
{
    // StepAt rejects an nCommand out of range first, so index is valid for the steps.
    const ReadingStep& step = StepAt(nCommand);
    const auto index = static_cast<std::size_t>(nCommand - 1);
    // Sized to the current step count on each call, because SheetGiven and DefinitionChanged empty
    // the vector; resize keeps outcomes already read.
    outcomes_.resize(source_.Describe().steps.size());
    std::optional<StepOutcome>& outcome = outcomes_[index];
    if (!outcome) {
        // Emplaced before reading, so without a decodable sheet the step keeps an empty outcome
        // and is not read again until the next sheet.
        outcome.emplace();
        if (const TsScanner::TsScannerData* grid = SheetGrid()) {
            *outcome = source_.ReadStep(index, *grid);
            // Set after the assignment, so it replaces whatever cells ReadStep returned; both form
            // types get their cells from the step's cell list.
            outcome->cells = TsScanner::ReadStepCells(step, *grid);
        }
    }
    return *outcome;
}

const std::pair<Cell, bool>& FormDescriptionFacet::CellAt(LONG nCommand, LONG nCell)
{
    // nCell counts from 1 within the cells actually read, which end at the first cell off the
    // grid; for example, a step listing 5 cells whose third is off the grid has 2 cells.
    return At(OutcomeAt(nCommand).cells, nCell);
}

HRESULT FormDescriptionFacet::get_FieldCount(LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<LONG>(source_.Describe().fields.size()); });
}

HRESULT FormDescriptionFacet::get_FieldName(LONG nField, BSTR* pVal)
{
    return Member([&] { ScannerMember::SetText(pVal, FieldAt(nField).name); });
}

HRESULT FormDescriptionFacet::get_ItemCount(LONG nField, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<LONG>(FieldAt(nField).items.size()); });
}

HRESULT FormDescriptionFacet::get_ItemReading(LONG nField, LONG nItem, TsFormReadingEnum* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<TsFormReadingEnum>(ItemAt(nField, nItem).reading); });
}

HRESULT FormDescriptionFacet::get_ItemChoices(LONG nField, LONG nItem, BSTR* pVal)
{
    return Member([&] {
        std::string labels;
        // Labels are joined with no separator, so choices A, B and C give "ABC", and labels longer
        // than one character run together.
        for (const Choice& choice : ItemAt(nField, nItem).choices)
            labels += choice.label;
        ScannerMember::SetText(pVal, labels);
    });
}

HRESULT FormDescriptionFacet::get_ChoiceCount(LONG nField, LONG nItem, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<LONG>(ItemAt(nField, nItem).choices.size()); });
}

HRESULT FormDescriptionFacet::get_ChoiceLabel(LONG nField, LONG nItem, LONG nChoice, BSTR* pVal)
{
    return Member([&] { ScannerMember::SetText(pVal, ChoiceAt(nField, nItem, nChoice).label); });
}

HRESULT FormDescriptionFacet::get_ChoiceLine(LONG nField, LONG nItem, LONG nChoice, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = ChoiceAt(nField, nItem, nChoice).cell.line; });
}

HRESULT FormDescriptionFacet::get_ChoiceColumn(LONG nField, LONG nItem, LONG nChoice, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = ChoiceAt(nField, nItem, nChoice).cell.column; });
}

HRESULT FormDescriptionFacet::FindField(BSTR bstrName, LONG* pVal)
{
    // FindField returns -1 when no field matches, so a missing name gives 0 and a found one its
    // 1-based position.
    return Member([&] { *OutParam(pVal) = source_.Describe().FindField(FromBstr(bstrName)) + 1; });
}

HRESULT FormDescriptionFacet::get_CommandCount(LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<LONG>(source_.Describe().steps.size()); });
}

HRESULT FormDescriptionFacet::get_CommandLine(LONG nCommand, BSTR* pVal)
{
    return Member([&] { ScannerMember::SetText(pVal, StepAt(nCommand).line); });
}

HRESULT FormDescriptionFacet::get_CommandField(LONG nCommand, BSTR* pVal)
{
    return Member([&] { ScannerMember::SetText(pVal, StepAt(nCommand).field); });
}

HRESULT FormDescriptionFacet::get_HasSheet(VARIANT_BOOL* pVal)
{
    // The call may decode the sheet; a sheet whose text fails to decode reports false, the same as
    // no sheet.
    return Member([&] { *OutParam(pVal) = Bool(SheetGrid() != nullptr); });
}

HRESULT FormDescriptionFacet::get_SheetLineCount(LONG* pVal)
{
    return Member([&] {
        const TsScanner::TsScannerData* grid = SheetGrid();
        *OutParam(pVal) = grid ? grid->LineCount() : 0;
    });
}

HRESULT FormDescriptionFacet::get_SheetColCount(LONG* pVal)
{
    return Member([&] {
        const TsScanner::TsScannerData* grid = SheetGrid();
        *OutParam(pVal) = grid ? grid->ColCount() : 0;
    });
}

HRESULT FormDescriptionFacet::get_CommandText(LONG nCommand, BSTR* pVal)
{
    // Empty for every step when there is no decodable sheet; an nCommand out of range still fails
    // through StepAt.
    return Member([&] { ScannerMember::SetText(pVal, OutcomeAt(nCommand).text); });
}

HRESULT FormDescriptionFacet::get_CommandError(LONG nCommand, BSTR* pVal)
{
    return Member([&] { ScannerMember::SetText(pVal, OutcomeAt(nCommand).error); });
}

HRESULT FormDescriptionFacet::get_CellCount(LONG nCommand, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = static_cast<LONG>(OutcomeAt(nCommand).cells.size()); });
}

HRESULT FormDescriptionFacet::get_CellLine(LONG nCommand, LONG nCell, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = CellAt(nCommand, nCell).first.line; });
}

HRESULT FormDescriptionFacet::get_CellColumn(LONG nCommand, LONG nCell, LONG* pVal)
{
    return Member([&] { *OutParam(pVal) = CellAt(nCommand, nCell).first.column; });
}

HRESULT FormDescriptionFacet::get_CellMarked(LONG nCommand, LONG nCell, VARIANT_BOOL* pVal)
{
    return Member([&] { *OutParam(pVal) = Bool(CellAt(nCommand, nCell).second); });
}
