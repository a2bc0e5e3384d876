/*
 * Computes, for each form step that wrote a field, the bounding box of the cells it examined, from
 * the form's ITsFormDescription read late-bound. It throws for a form without that interface or
 * without a read sheet, and returns the boxes in step order.
 */
#include "station/grading/SheetRegions.h"

#include "station/grading/LateCall.h"
#include "typelib/TsFormDescription.h"

#include <algorithm>
#include <stdexcept>

namespace station {

std::vector<SheetRegion> ReadSheetRegions(IDispatch* form)
{
    using namespace late;
    ComPtr<IDispatch> description;
    if (!form || FAILED(form->QueryInterface(IID_ITsFormDescription, description.OutVoid())) || !description)
        throw std::runtime_error("the form object does not describe what it reads (no ITsFormDescription)");
    IDispatch* d = description.Get();
    // This throws before any step is read when the form has read no sheet.
    if (GetLong(d, u"HasSheet") == 0)
        throw std::runtime_error("the form has read no sheet");
    std::vector<SheetRegion> regions;
    const int32_t commands = GetLong(d, u"CommandCount");
    for (int32_t c = 1; c <= commands; ++c) {
        const Variant command = Variant::FromLong(c);
        SheetRegion region{GetText(d, u"CommandField", {command})};
        const int32_t cells = GetLong(d, u"CellCount", {command});
        // A step with no field or a cell count of zero adds no region.
        if (region.field.empty() || cells == 0)
            continue;
        for (int32_t i = 1; i <= cells; ++i) {
            const int32_t line = GetLong(d, u"CellLine", {command, Variant::FromLong(i)});
            const int32_t column = GetLong(d, u"CellColumn", {command, Variant::FromLong(i)});
            const bool first = i == 1;
            region.firstLine = first ? line : std::min(region.firstLine, line);
            region.lastLine = first ? line : std::max(region.lastLine, line);
            region.firstColumn = first ? column : std::min(region.firstColumn, column);
            region.lastColumn = first ? column : std::max(region.lastColumn, column);
        }
        regions.push_back(std::move(region));
    }
    return regions;
}

}  // namespace station
