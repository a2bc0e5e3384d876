// What a loaded form reads: its fields with the cells and labels of every
// answer position, and its reading steps with the cells each examines. Built
// from a definition's command list or for the fixed 25-answer layout; the
// form objects hand it out through ITsFormDescription.
#pragma once

#include "scanner/core/FormInterpreter.h"
#include "scanner/core/TsScannerData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TsScanner {

struct Cell {
    int32_t line = 0;
    int32_t column = 0;
    bool operator==(const Cell&) const = default;
};

// How an item turns its marked choices into its part of the value (the
// values of TsFormReadingEnum).
enum class Reading : int32_t { SingleMark = 1, EveryMark = 2, AnyMarks = 3, Sum = 4, MarkCode = 5 };

struct Choice {
    std::string label;
    Cell cell;
};

struct Item {
    Reading reading = Reading::SingleMark;
    std::vector<Choice> choices;
};

struct Field {
    std::string name;
    std::vector<Item> items;
};

// One reading step: a definition line (label inserts included) or a fixed
// step of the 25-answer form, with the cells it examines in reading order.
struct ReadingStep {
    std::string line;
    std::string field;  // the field its text lands in, empty for none
    std::vector<Cell> cells;
};

struct FormDescription {
    std::vector<Field> fields;
    std::vector<ReadingStep> steps;

    // Index into fields of the field with that name (case ignored), or -1.
    int FindField(std::string_view name) const;
};

// A definition's fields follow from how its result text splits into
// key=value pieces: every "&" and "=" comes from fixed insert text, so the
// pieces are known before any sheet is read. A command whose text lands in
// a key (an unlabelled command followed by a label) names no field.
FormDescription DescribeCommands(const FormInterpreter::CommandList& commands);

// The fixed 25-answer layout, under the names a definition of the same sheet
// uses: SID, Version, Quiz, Score and A1 to A25.
const FormDescription& DescribeForm25S();

// What one step did on a sheet: the cells it examined that lie on the grid
// (up to the first that does not) with their marks, and its text or error.
struct StepOutcome {
    std::vector<std::pair<Cell, bool>> cells;
    std::string text;
    std::string error;
};

// The text an item list gives on a grid by the items' readings (for the
// fixed form's steps; a definition's commands evaluate themselves).
std::string ReadItems(const std::vector<Item>& items, const TsScannerData& grid);

// The cells of a step as read on a grid.
std::vector<std::pair<Cell, bool>> ReadStepCells(const ReadingStep& step, const TsScannerData& grid);

}  // namespace TsScanner
