// tsstation export: one row per sheet (student, version, answers in master
// order, points per question, total, percentage, state) as CSV or JSON.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/engine/SheetAssessment.h"

#include <cstdio>
#include <iostream>

using namespace station;

namespace {

// The first match wins: a discarded sheet is "discarded" even when it also has review reasons, and
// review outranks any upload state. repeated is built from all sheets by RepeatedStudents.
std::string State(const SheetRow& row, const std::map<std::string, std::vector<int64_t>>& repeated)
{
    if (row.correction.discarded)
        return "discarded";
    if (!ReviewReasons(row, repeated).empty())
        return "review";
    if (row.upload == UploadState::Confirmed)
        return "uploaded";
    if (row.upload == UploadState::Refused)
        return "refused";
    return "graded";
}

// A field containing a comma, quote, CR or LF is wrapped in quotes with each inner quote doubled,
// so 2"x is written as "2""x"; any other text is written as it is.
std::string Csv(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Json(const std::string& text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            quoted += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else
            quoted += static_cast<char>(c);
    }
    return quoted + "\"";
}

// Two decimals, so 87.5 is written as 87.50; snprintf truncates to fit the buffer.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

int RunExportCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal", "--format"}, {});
    if (args.Help()) {
        std::fputs("usage: tsstation export --journal JOB.db [--format csv|json]\n"
                   "Writes one row per sheet: student, version, answers in master order, points per\n"
                   "question, total, percentage and state (graded, review, uploaded, refused, discarded).\n",
                   stdout);
        return 0;
    }
    const std::string format = args.Value("--format").value_or("csv");
    if (format != "csv" && format != "json")
        throw UsageError("unknown format '" + format + "' (csv or json)");
    std::unique_ptr<Journal> journal = ReadJob(args.Required("--journal"));
    const JobHeader& header = journal->Header();
    std::vector<SheetRow> sheets = journal->Sheets();
    auto repeated = RepeatedStudents(sheets);
    // The column count comes from the quiz, not from each sheet, so every row has the same
    // columns. A shorter answer or points list leaves empty CSV cells, or "" and null in JSON.
    const size_t questions = header.quiz.questions.size();
    std::string out;
    if (format == "csv") {
        // The header repeats the master numbers in quiz order, first for the answers and then for
        // the points.
        out = "sheet,student,version";
        for (const QuestionKey& q : header.quiz.questions)
            out += ",answer" + std::to_string(q.master);
        for (const QuestionKey& q : header.quiz.questions)
            out += ",points" + std::to_string(q.master);
        // Rows end with CR LF, the header included.
        out += ",total,percentage,state\r\n";
        for (const SheetRow& row : sheets) {
            // A sheet without an assessment is exported with default Assessment values rather than
            // skipped.
            const Assessment a = row.assessment.value_or(Assessment{});
            out += std::to_string(row.sequence) + "," + Csv(a.student) + "," + Csv(a.version);
            for (size_t i = 0; i < questions; ++i)
                out += "," + Csv(i < a.masterAnswers.size() ? a.masterAnswers[i] : "");
            for (size_t i = 0; i < questions; ++i)
                out += "," + (i < a.points.size() ? std::to_string(a.points[i]) : std::string());
            out += "," + std::to_string(a.total) + "," + Number(a.percentage) + "," + State(row, repeated) + "\r\n";
        }
    } else {
        out = "[";
        for (size_t r = 0; r < sheets.size(); ++r) {
            const SheetRow& row = sheets[r];
            const Assessment a = row.assessment.value_or(Assessment{});
            // The separator goes before every object after the first, so the array never has a
            // trailing comma.
            out += std::string(r ? ",\n " : "\n ") + "{\"sheet\": " + std::to_string(row.sequence) +
                   ", \"student\": " + Json(a.student) + ", \"version\": " + Json(a.version) + ", \"answers\": {";
            for (size_t i = 0; i < questions; ++i)
                out += (i ? ", " : "") + Json(std::to_string(header.quiz.questions[i].master)) + ": " +
                       Json(i < a.masterAnswers.size() ? a.masterAnswers[i] : "");
            out += "}, \"points\": {";
            for (size_t i = 0; i < questions; ++i)
                out += (i ? ", " : "") + Json(std::to_string(header.quiz.questions[i].master)) + ": " +
                       (i < a.points.size() ? std::to_string(a.points[i]) : std::string("null"));
            out += "}, \"total\": " + std::to_string(a.total) + ", \"percentage\": " + Number(a.percentage) +
                   ", \"state\": " + Json(State(row, repeated)) + "}";
        }
        // With no sheets the output is "[]" on one line.
        out += sheets.empty() ? "]\n" : "\n]\n";
    }
    std::cout << out << std::flush;
    // Checked after the flush, because a failed write sets the stream's error state; the
    // runtime_error then reaches main as status 1.
    if (!std::cout)
        throw std::runtime_error("cannot write the export");
    return 0;
}
