/*
 * Builds form descriptions. For a loaded command list it works out each command's cells and the
 * items and choices they form. It then groups commands into named fields by following the result
 * text the way FieldTable splits it. The fixed 25-answer layout is described by hand once, in
 * DescribeForm25S. ReadItems reads a field's items from a grid into text according to each item's
 * reading. ReadStepCells lists a step's cells with their marks up to the first cell off the grid.
 */
#include "scanner/core/FormDescription.h"

#include "scanner/core/FormCommands.h"
#include "scanner/core/Walk.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace TsScanner {

namespace {

// A definition may name regions far larger than any sheet (evaluation stops
// at the first cell outside the grid); a description stops listing there.
constexpr std::size_t kMaxCellsPerCommand = std::size_t{1} << 16;

// Compares ignoring ASCII case only; "sid" matches "SID", but the lengths must be equal.
bool SameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// What one command contributes: fixed text, or items read from cells.
struct CommandShape {
    std::optional<std::string> literal;  // for inserts; commands otherwise
    bool yieldsText = false;             // may put text into the result
    std::vector<Item> items;
    std::vector<Cell> cells;
};

class ShapeBuilder {
public:
    explicit ShapeBuilder(CommandShape& shape) : shape_(shape) {}

    // Once kMaxCellsPerCommand cells are listed, further choices are dropped and the region walks
    // are told to stop.
    bool Full() const { return shape_.cells.size() >= kMaxCellsPerCommand; }

    void AddChoice(Item& item, std::string label, Cell cell)
    {
        if (Full())
            return;
        item.choices.push_back({std::move(label), cell});
        shape_.cells.push_back(cell);
    }

    // The items and choices of a region, in the order the command walks them.
    void AddRegion(const Region& region, Reading reading, const std::function<std::string(int32_t, int32_t)>& label)
    {
        if (!region.Valid())
            return;  // evaluation reports the orientation; nothing is read
        WalkPositions(region.ItemStart(), region.ItemEnd(), region.itemStep, [&](int32_t i) {
            Item item{reading, {}};
            WalkPositions(region.ChoiceStart(), region.ChoiceEnd(), region.choiceStep, [&](int32_t j) {
                // Orientation 'C' puts the choice position on the line and the item position on
                // the column: item 3, choice 7 is cell (7, 3), and otherwise it is (3, 7).
                const Cell cell = region.orientation == 'C' ? Cell{j, i} : Cell{i, j};
                AddChoice(item, label(i, j), cell);
                return !Full();
            });
            // The item that fills the shape is kept with only the choices that fitted.
            shape_.items.push_back(std::move(item));
            return !Full();
        });
    }

private:
    CommandShape& shape_;
};

CommandShape ShapeOf(const TsScannerFormCmd& command)
{
    CommandShape shape;
    ShapeBuilder build(shape);
    if (auto* insert = dynamic_cast<const InsertCmd*>(&command)) {
        shape.literal = insert->text;
    } else if (dynamic_cast<const StartCmd*>(&command)) {
        shape.literal = std::string();
    } else if (auto* mc = dynamic_cast<const MultipleChoiceCmd*>(&command)) {
        shape.yieldsText = true;
        const Region& r = mc->region;
        // A width of zero or less counts as 0, which gives every choice an empty label.
        const auto width = static_cast<std::size_t>(mc->labelWidth > 0 ? mc->labelWidth : 0);
        build.AddRegion(r, mc->allMarks ? Reading::EveryMark : Reading::SingleMark, [&](int32_t, int32_t j) {
            // Labels are cut from the labels string by choice ordinal: with width 1 and labels
            // "ABCDE", ordinal 2 gives "C"; past the string's end a label is empty.
            const auto ordinal = static_cast<std::size_t>(Distance(j, r.ChoiceStart()) / r.choiceStep);
            return ordinal * width < mc->labels.size() ? mc->labels.substr(ordinal * width, width) : std::string();
        });
    } else if (auto* sum = dynamic_cast<const SumCmd*>(&command)) {
        shape.yieldsText = true;
        const Region& r = sum->region;
        // Values are indexed row by row as rowLength times the item distance plus the choice
        // distance; rowLength 4, item distance 1 and choice distance 2 give index 6.
        const int64_t rowLength = Distance(r.ChoiceStart(), r.ChoiceEnd()) + 1;
        build.AddRegion(r, Reading::Sum, [&](int32_t i, int32_t j) {
            const int64_t distance = Distance(j, r.ChoiceStart());
            if (sum->kind == SumCmd::Kind::SUB)
                return distance < 63 ? std::to_string(int64_t{1} << distance) : std::string();
            const int64_t index = rowLength * Distance(i, r.ItemStart()) + distance;
            return index < static_cast<int64_t>(sum->values.size())
                       ? std::to_string(sum->values[static_cast<std::size_t>(index)])
                       : std::string();
        });
    } else if (auto* corvane = dynamic_cast<const CorvaneCmd*>(&command)) {
        shape.yieldsText = true;
        // Every choice of this region has an empty label.
        build.AddRegion(corvane->region, Reading::MarkCode, [](int32_t, int32_t) { return std::string(); });
    } else if (auto* randomSum = dynamic_cast<const RandomSumCmd*>(&command)) {
        shape.yieldsText = true;
        // All entries form one Sum item in entry order; RSB labels are 2 to the power of the
        // entry's position, and the others are the entry's value.
        Item item{Reading::Sum, {}};
        for (std::size_t k = 0; k < randomSum->entries.size(); ++k) {
            const auto& e = randomSum->entries[k];
            build.AddChoice(item,
                            randomSum->kind == RandomSumCmd::Kind::RSB ? std::to_string(int64_t{1} << k)
                                                                       : std::to_string(e.value),
                            {e.line, e.column});
        }
        shape.items.push_back(std::move(item));
    } else if (auto* related = dynamic_cast<const RelatedItemCmd*>(&command)) {
        shape.yieldsText = true;
        // All entries form one item, reading every mark when severalMarks is set and one mark
        // otherwise.
        Item item{related->severalMarks ? Reading::EveryMark : Reading::SingleMark, {}};
        for (const auto& e : related->entries)
            build.AddChoice(item, e.label, {e.line, e.column});
        shape.items.push_back(std::move(item));
    } else if (auto* id = dynamic_cast<const IdCmd*>(&command)) {
        // A check: its text is empty, its cells are the pattern's 0 and 1
        // positions (the last pattern character is never checked).
        for (std::size_t i = 1; i < id->pattern.size() && !build.Full(); ++i) {
            const char c = id->pattern[i - 1];
            if (c != '0' && c != '1')
                continue;
            const auto at = static_cast<int32_t>(i);
            // Pattern position i maps to line or column i, with the other coordinate fixed at
            // id->position; pattern "01x" with orientation 'C' and position 5 lists (1, 5) and (2,
            // 5). yieldsText stays false, so this command joins no field.
            shape.cells.push_back(id->orientation == 'C' ? Cell{at, id->position} : Cell{id->position, at});
        }
    }
    return shape;
}

}  // namespace

// Gives the 0-based index of the first field whose name matches ignoring ASCII case, or -1.
int FormDescription::FindField(std::string_view name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (SameKey(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

FormDescription DescribeCommands(const FormInterpreter::CommandList& commands)
{
    FormDescription description;
    std::vector<CommandShape> shapes;
    shapes.reserve(commands.size());
    for (const auto& command : commands) {
        shapes.push_back(ShapeOf(*command));
        // Each command becomes one step, in order, listing its cells; its field name is filled in
        // when its piece is finished.
        description.steps.push_back({command->Line(), {}, shapes.back().cells});
    }

    // The result text is the commands' texts one after the other; only fixed
    // text holds "&" and "=", so it splits into key=value pieces here, the
    // way the field table splits it for every sheet.
    struct Piece {
        std::string key;       // fixed text before the last "=" seen so far
        bool keyFixed = true;  // no command text lies before that "="
        bool hasEquals = false;
        std::string afterEquals;     // fixed text after it (a candidate for the next key)
        std::vector<std::size_t> valueCommands;  // commands after it
        std::vector<std::size_t> openCommands;   // commands before any "=" of the piece
    };
    // A piece becomes a field only when it has an '=' and a non-empty key free of command text;
    // its value commands' items form the field, and those steps take the key as field name. The
    // piece is then reset.
    auto finish = [&](Piece& piece) {
        if (piece.hasEquals && piece.keyFixed && !piece.key.empty()) {
            Field field{piece.key, {}};
            for (std::size_t c : piece.valueCommands) {
                for (const Item& item : shapes[c].items)
                    field.items.push_back(item);
                description.steps[c].field = piece.key;
            }
            // A later piece with the same key wins, as in the field table.
            if (int at = description.FindField(piece.key); at >= 0)
                description.fields[static_cast<std::size_t>(at)].items = std::move(field.items);
            else
                description.fields.push_back(std::move(field));
        }
        piece = Piece{};
    };

    Piece piece;
    for (std::size_t c = 0; c < shapes.size(); ++c) {
        const CommandShape& shape = shapes[c];
        if (!shape.literal) {
            // Commands that put no text into the result belong to no piece.
            if (!shape.yieldsText)
                continue;
            (piece.hasEquals ? piece.valueCommands : piece.openCommands).push_back(c);
            if (piece.hasEquals && !piece.afterEquals.empty())
                piece.afterEquals.clear();  // a key cannot hold command text any more
            continue;
        }
        // Example: the fixed text "&SID=", then a multiple-choice command, then "&": the '=' makes
        // "SID" a fixed key, the command becomes a value command, and the second '&' finishes
        // field SID with that command's items.
        for (char ch : *shape.literal) {
            if (ch == '&') {
                finish(piece);
            } else if (ch == '=') {
                // The last "=" of the piece splits it: what came before is the key.
                if (piece.hasEquals) {
                    // A second '=' moves the text since the first into the key, so "a=b=" gives
                    // key "a=b", as FieldTable splits at the last '='; a command between the two
                    // makes the key unfixed.
                    piece.key += "=" + piece.afterEquals;
                    piece.keyFixed = piece.keyFixed && piece.valueCommands.empty();
                    piece.valueCommands.clear();
                } else {
                    // Commands before the first '=' would put command text into the key, so such a
                    // piece gives no field.
                    piece.keyFixed = piece.openCommands.empty();
                    piece.openCommands.clear();
                    piece.key += piece.afterEquals;
                }
                piece.afterEquals.clear();
                piece.hasEquals = true;
            } else {
                piece.afterEquals += ch;
            }
        }
    }
    // The last piece ends with the text; no closing '&' is needed.
    finish(piece);
    return description;
}

const FormDescription& DescribeForm25S()
{
    static const FormDescription description = [] {
        FormDescription d;
        // Each field gets a step at the same index, listing all its choice cells in order; the
        // 25-answer form's ReadStep relies on that pairing.
        auto add = [&](std::string name, std::string step, std::vector<Item> items) {
            std::vector<Cell> cells;
            for (const Item& item : items)
                for (const Choice& choice : item.choices)
                    cells.push_back(choice.cell);
            d.fields.push_back({name, std::move(items)});
            d.steps.push_back({std::move(step), std::move(name), std::move(cells)});
        };
        const std::string digits = "0123456789";
        std::vector<Item> id;
        for (int32_t column = 2; column <= 11; ++column) {
            Item item{Reading::SingleMark, {}};
            for (int32_t line = 6; line <= 15; ++line)
                item.choices.push_back({std::string(1, digits[static_cast<std::size_t>(line - 6)]), {line, column}});
            id.push_back(std::move(item));
        }
        add("SID", "student id: columns 2 to 11, digits on lines 6 to 15", std::move(id));
        Item version{Reading::SingleMark, {}};
        for (int32_t line = 6; line <= 15; ++line)
            version.choices.push_back({std::string(1, static_cast<char>('A' + line - 6)), {line, 12}});
        add("Version", "quiz version: column 12, letters A to J on lines 6 to 15", {version});
        std::vector<Item> quiz;
        for (int32_t line = 17; line <= 19; ++line) {
            Item item{Reading::SingleMark, {}};
            // Column 3 reads "0" and column 12 reads "9".
            for (int32_t column = 3; column <= 12; ++column)
                item.choices.push_back(
                    {std::string(1, digits[static_cast<std::size_t>(column - 3)]), {line, column}});
            quiz.push_back(std::move(item));
        }
        add("Quiz", "quiz id: lines 17 to 19, digits in columns 3 to 12", std::move(quiz));
        // The score is read column by column from the right, as the decoder does.
        static const int32_t values[4][5] = {
            {100, 90, 80, 70, 60}, {50, 40, 30, 20, 10}, {9, 8, 7, 6, 5}, {4, 3, 2, 1, 0}};
        Item score{Reading::Sum, {}};
        for (int32_t column = 12; column >= 8; --column)
            for (int32_t line = 21; line <= 24; ++line)
                score.choices.push_back({std::to_string(values[line - 21][column - 8]), {line, column}});
        add("Score", "subjective score: lines 21 to 24, columns 8 to 12", {score});
        for (int32_t k = 1; k <= 25; ++k) {
            // Every marked letter is joined, so an answer can read "AC" or stay empty.
            Item answer{Reading::AnyMarks, {}};
            for (int32_t column = 2; column <= 6; ++column)
                answer.choices.push_back({std::string(1, static_cast<char>('A' + column - 2)), {20 + k, column}});
            add("A" + std::to_string(k), "answer " + std::to_string(k) + ": line " + std::to_string(20 + k) +
                                             ", letters A to E in columns 2 to 6",
                {answer});
        }
        return d;
    }();
    return description;
}

std::string ReadItems(const std::vector<Item>& items, const TsScannerData& grid)
{
    std::string text;
    for (const Item& item : items) {
        int marks = 0;
        std::string marked;
        int64_t sum = 0;
        for (const Choice& choice : item.choices) {
            const bool on = grid.GetMark(choice.cell.line, choice.cell.column);
            if (on) {
                ++marks;
                marked += choice.label;
                // strtoll reads a label's leading number; a label without one adds 0.
                sum += std::strtoll(choice.label.c_str(), nullptr, 10);
            }
            // EveryMark keeps positions: an unmarked choice becomes spaces as wide as its label,
            // so labels A, B and C with only B marked give " B ".
            if (item.reading == Reading::EveryMark)
                text += on ? choice.label : std::string(choice.label.size(), ' ');
        }
        if (item.reading == Reading::SingleMark)
            text += marks == 1 ? marked : std::string(1, marks == 0 ? ' ' : '?');
        else if (item.reading == Reading::AnyMarks)
            text += marked;
        else if (item.reading == Reading::Sum)
            text += std::to_string(sum);
    }
    return text;
}

std::vector<std::pair<Cell, bool>> ReadStepCells(const ReadingStep& step, const TsScannerData& grid)
{
    std::vector<std::pair<Cell, bool>> cells;
    cells.reserve(step.cells.size());
    for (const Cell& cell : step.cells) {
        // Stops at the first cell off the grid, or at once when the grid has no storage, so no
        // later cell is listed even if it lies within the grid.
        if (cell.line < 1 || cell.line > grid.LineCount() || cell.column < 1 || cell.column > grid.ColCount() ||
            !grid.HasStorage())
            break;
        try {
            cells.emplace_back(cell, grid.GetMark(cell.line, cell.column));
        } catch (const std::exception&) {
            break;  // beyond the loaded storage: the command stopped there too
        }
    }
    return cells;
}

}  // namespace TsScanner
