/*
 * Turns a form object's description of its last read into a SheetReading. Each step's definition
 * line and field are always read; its text, error and examined cells are read only when a sheet
 * was read.
 */
#include "station/grading/SheetReadingLoader.h"

#include "station/grading/FormReadoutLoader.h"
#include "station/grading/LateCall.h"

namespace station {

SheetReading ReadSheetReading(IDispatch* form)
{
    using namespace late;
    ComPtr<IDispatch> description = FormDescriptionOf(form);
    IDispatch* d = description.Get();

    SheetReading reading;
    reading.hasSheet = GetLong(d, u"HasSheet") != 0;
    const int32_t steps = GetLong(d, u"CommandCount");
    // Steps and cells are both indexed from 1.
    for (int32_t s = 1; s <= steps; ++s) {
        const Variant step = Variant::FromLong(s);
        StepReading read;
        read.step = s;
        read.line = GetText(d, u"CommandLine", {step});
        read.field = GetText(d, u"CommandField", {step});
        // Without a sheet, text, error and cells stay empty, but every step still appears with its
        // line and field.
        if (reading.hasSheet) {
            read.text = GetText(d, u"CommandText", {step});
            read.error = GetText(d, u"CommandError", {step});
            const int32_t cells = GetLong(d, u"CellCount", {step});
            for (int32_t c = 1; c <= cells; ++c) {
                const Variant cell = Variant::FromLong(c);
                // Any nonzero CellMarked value counts as marked.
                read.cells.push_back({GetLong(d, u"CellLine", {step, cell}), GetLong(d, u"CellColumn", {step, cell}),
                                      GetLong(d, u"CellMarked", {step, cell}) != 0});
            }
        }
        reading.steps.push_back(std::move(read));
    }
    return reading;
}

}  // namespace station
