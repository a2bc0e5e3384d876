// What each reading step of a form read on the last sheet given to the form
// object (TsScannerForm or TsScannerForm25S), from its ITsFormDescription,
// read late-bound: the field it wrote, what it gave or why it failed, and
// every cell it examined with its mark.
#pragma once

#include "platform/com/Interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace station {

struct CellRead {
    int32_t line = 0;
    int32_t column = 0;
    bool marked = false;
};

struct StepReading {
    int32_t step = 0;   // the step's place in the form, from 1
    std::string line;   // the step's own text (a definition line)
    std::string field;  // the field it writes, empty for none
    std::string text;   // what it gave on the sheet
    std::string error;  // why it failed on the sheet, empty when it did not
    std::vector<CellRead> cells;
};

struct SheetReading {
    bool hasSheet = false;  // false when the record was no mark grid at all
    std::vector<StepReading> steps;  // every step, in the form's order
};

// Throws std::runtime_error when the object has no description or a member fails.
SheetReading ReadSheetReading(IDispatch* form);

}  // namespace station
