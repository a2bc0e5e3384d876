// Where a form looked on the last sheet it read: for each reading step that
// wrote a field, the cells it examined as one box of lines and columns, from
// the form object's ITsFormDescription (read late-bound). The station draws
// these on a sheet's picture; it never reads the form text itself.
#pragma once

#include "platform/com/Interfaces.h"

#include <string>
#include <vector>

namespace station {

struct SheetRegion {
    std::string field;  // the field the step wrote ("SID", "A12", ...)
    int32_t firstLine = 0, lastLine = 0, firstColumn = 0, lastColumn = 0;
};

// The steps in evaluation order; steps that wrote no field or read no cell
// are left out. Throws std::runtime_error when the object has no
// description or has read no sheet.
std::vector<SheetRegion> ReadSheetRegions(IDispatch* form);

}  // namespace station
