// tsstation show: one sheet's mark grid as text (read by the mark grid
// object, TsScannerLib.TsScannerData), the fields the form read, the cells
// each of the form's commands read (from the form object's description,
// ITsFormDescription) and what was graded.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/Automation.h"
#include "station/engine/Decoder.h"
#include "station/engine/SheetAssessment.h"
#include "station/engine/Job.h"
#include "station/grading/SheetReadingLoader.h"
#include "station/grading/SheetRegions.h"

#include "platform/values/CodePage.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <strings.h>
#include <vector>

using namespace station;

namespace {

// The sheet's marks as the mark grid object reads them: one text per line,
// '#' for a marked cell, '.' for a blank one.
std::vector<std::string> MarkRows(const std::string& raw, int columns)
{
    Remote grid = Remote::Create(u"TsScannerLib.TsScannerData");
    grid.Get(u"InitFromScannerData", {Variant::FromString(AnsiToWide(raw)), Long(columns)});
    const int lines = grid.Long(u"LineCount"), cols = grid.Long(u"ColCount");
    std::vector<std::string> rows;
    for (int l = 1; l <= lines; ++l) {
        std::string row;
        for (int c = 1; c <= cols; ++c)
            row += grid.Bool(u"Value", {Long(l), Long(c)}) ? '#' : '.';
        rows.push_back(std::move(row));
    }
    return rows;
}

// Column numbers over a grid, then each line numbered; `bar` after the
// numbers tells the grid of the cells read from the mark grid.
std::string GridText(const std::vector<std::string>& rows, const char* bar)
{
    std::string text = "    " + std::string(bar);
    for (size_t c = 1; c <= (rows.empty() ? 0 : rows[0].size()); ++c)
        text += static_cast<char>('0' + c % 10);
    text += "\n";
    for (size_t l = 0; l < rows.size(); ++l) {
        char label[32];
        std::snprintf(label, sizeof label, "%4d%s", static_cast<int>(l + 1), bar);
        text += label + rows[l] + "\n";
    }
    return text;
}

// Which cells each reading step of the form read on this sheet and which
// field it wrote: a grid with the step's letter on every cell it read ('+'
// where several read the same cell), then the steps by letter with what
// they gave and their cells ("line/column", '*' when marked). Steps that
// read no cells and did not fail (label inserts, the form's size) are left
// out.
std::string ReadingText(const SheetReading& reading, const std::vector<std::string>& marks)
{
    if (!reading.hasSheet)
        return "cells read: none (the record is no mark grid the form can read)\n";
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::string> rows;
    for (const std::string& r : marks)
        rows.push_back(std::string(r.size(), '.'));
    std::string list;
    size_t listed = 0;
    for (const StepReading& step : reading.steps) {
        if (step.cells.empty() && step.error.empty())
            continue;
        const char letter = listed < kLetters.size() ? kLetters[listed] : '?';
        ++listed;
        list += std::string("  ") + letter + "  " +
                (step.field.empty() ? "(" + step.line + ")" : step.field + " = \"" + step.text + "\"");
        if (!step.error.empty())
            list += " failed: " + step.error;
        if (!step.cells.empty())
            list += " cells";
        for (const CellRead& cell : step.cells) {
            char place[32];
            std::snprintf(place, sizeof place, " %d/%d%s", cell.line, cell.column, cell.marked ? "*" : "");
            list += place;
            if (cell.line < 1 || cell.column < 1 || static_cast<size_t>(cell.line) > rows.size() ||
                static_cast<size_t>(cell.column) > rows[static_cast<size_t>(cell.line - 1)].size())
                continue;
            char& shown = rows[static_cast<size_t>(cell.line - 1)][static_cast<size_t>(cell.column - 1)];
            shown = shown == '.' || shown == letter ? letter : '+';
        }
        list += "\n";
    }
    return "cells read (each command's letter; + read by several):\n" + GridText(rows, " |") +
           "commands (field = what it gave; cells as line/column, * marked):\n" + list;
}

// What a field means on the sheet, for a person: the answer fields name the
// master question they grade on the sheet's version.
std::string FieldLabel(const std::string& field, const QuizKey& quiz, const std::string& version)
{
    auto is = [&](const char* name) { return strcasecmp(field.c_str(), name) == 0; };
    if (is("SID") || is("StudentId"))
        return "student id";
    if (is("Version") || is("QuizVersion"))
        return "version";
    if (is("Quiz"))
        return "quiz id";
    if (is("Score") || is("SubjectiveScore"))
        return "subjective score";
    if (field.size() > 1 && (field[0] == 'A' || field[0] == 'a') &&
        field.find_first_not_of("0123456789", 1) == std::string::npos && field.size() < 6) {
        const int n = std::stoi(field.substr(1));
        const int master = version.size() == 1 ? quiz.MasterNumber(version[0], n) : 0;
        return "question " + std::to_string(n) + (master ? " -> master " + std::to_string(master) : "");
    }
    return field;
}

// The cells each reading step of the job's form examined on this sheet, as
// the form object describes them after reading the record again.
void SayRegions(const SheetRow& row, const JobHeader& header, Decoder& decoder)
{
    std::vector<SheetRegion> regions;
    try {
        regions = ReadSheetRegions(decoder.FormObject());
    } catch (const std::exception& e) {
        Say("regions read: none (" + std::string(e.what()) + ")");
        return;
    }
    const std::string version = row.assessment ? row.assessment->version : "";
    Say("regions read (lines, columns: field):");
    for (const SheetRegion& r : regions)
        Say("  " + std::to_string(r.firstLine) + "-" + std::to_string(r.lastLine) + ", " +
            std::to_string(r.firstColumn) + "-" + std::to_string(r.lastColumn) + ": " +
            FieldLabel(r.field, header.quiz, version));
}

} // namespace

int RunShowCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--sheet"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation show --journal JOB.db --sheet N\n"
                   "Prints sheet N's mark grid ('#' marked), the fields the form read, the cells each of the\n"
                   "form's commands read (by letter) and the field it wrote, and what was graded.\n",
                   stdout);
        return 0;
    }
    std::unique_ptr<Journal> journal = ReadJob(args.Required("--journal"));
    if (!args.Has("--sheet"))
        throw UsageError("--sheet is needed");
    const int sequence = *args.Number("--sheet", 1, 1 << 30);
    std::optional<SheetRow> row = journal->Sheet(sequence);
    if (!row)
        throw std::runtime_error("the job has no sheet " + std::to_string(sequence));
    const JobHeader& header = journal->Header();
    std::vector<SheetRow> sheets = journal->Sheets();
    Say(SheetLine(*row, RepeatedStudents(sheets), header));
    const std::vector<std::string> marks = MarkRows(row->raw, header.columns);
    std::fputs(GridText(marks, "  ").c_str(), stdout);
    if (row->decode) {
        if (row->decode->ok) {
            Say("fields read:");
            std::string fields = row->decode->fields;
            size_t start = 0;
            while (start < fields.size()) {
                size_t end = fields.find('&', start);
                Say("  " + fields.substr(start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        } else {
            Say("not decoded: " + row->decode->error);
        }
    }
    // The job's form reads the record again; its description tells what each
    // command read, and the box of cells each examined (the web page outlines those).
    try {
        Decoder decoder(header);
        decoder.Read(row->raw);
        std::fputs(ReadingText(ReadSheetReading(decoder.FormObject()), marks).c_str(), stdout);
        SayRegions(*row, header, decoder);
    } catch (const std::exception& e) {
        Say(std::string("cells read: not known (") + e.what() + ")");
    }
    if (row->correction.student || row->correction.version || !row->correction.answers.empty())
        Say("corrected by hand" + std::string(row->correction.student ? ": student " + *row->correction.student : "") +
            (row->correction.version ? ", version " + *row->correction.version : "") +
            (row->correction.answers.empty() ? "" : ", " + std::to_string(row->correction.answers.size()) + " answer(s)"));
    if (row->assessment && row->assessment->version.size() == 1) {
        const Assessment& a = *row->assessment;
        Say("graded (sheet question -> master question: marked / key = points):");
        for (size_t i = 0; i < header.quiz.questions.size() && i < a.points.size(); ++i) {
            const QuestionKey& q = header.quiz.questions[i];
            int v = a.version[0] - 'A';
            int n = (v >= 0 && v < 5) ? q.versionNumbers[static_cast<size_t>(v)] : 0;
            Say("  " + std::to_string(n) + " -> " + std::to_string(q.master) + ": " +
                (a.masterAnswers[i].empty() ? std::string("-") : a.masterAnswers[i]) + " / " + q.key + " = " +
                std::to_string(a.points[i]));
        }
        for (const std::string& note : a.notes)
            Say("  for the teacher: " + note);
        Say("total " + std::to_string(a.total) + ", " + std::to_string(a.correct) + " correct");
    }
    Say(std::string("upload: ") + UploadStateName(row->upload) + (row->uploadNote.empty() ? "" : " (" + row->uploadNote + ")"));
    return 0;
}
