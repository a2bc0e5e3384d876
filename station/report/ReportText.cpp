/*
 * Formats an item analysis as monospaced text: five summary lines, then, when there are questions,
 * a table with one row per question. The letter columns cover every letter marked anywhere or
 * found in any key. A closing legend explains the columns.
 */
#include "station/report/ReportText.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace station {

namespace {

std::string Number(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Optional(const std::optional<double>& value, int decimals)
{
    return value ? Number(*value, decimals) : "-";
}

std::string Pad(const std::string& text, std::size_t width, bool right = true)
{
    // Text already as wide as the column or wider is returned whole, so a long value shifts the
    // row rather than being cut.
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

std::string FormatItemAnalysis(const ItemAnalysis& a)
{
    std::string out;
    out += "sheets              " + std::to_string(a.count) + "\n";
    out += "mean                " + Number(a.mean, 2) + "\n";
    out += "median              " + Number(a.median, 2) + "\n";
    out += "standard deviation  " + Number(a.standardDeviation, 2) + "\n";
    out += "KR-20 reliability   " + Optional(a.kr20, 3) + "\n";
    if (a.questions.empty())
        return out;

    // The letters that anyone marked or any key holds, as the distractor columns.
    std::string letters;
    for (const QuestionStatistics& q : a.questions) {
        for (const auto& [letter, count] : q.choiceCounts)
            if (letters.find(letter) == std::string::npos)
                letters += letter;
        for (char c : q.key)
            if (letters.find(c) == std::string::npos)
                letters += c;
    }
    // Columns follow character order, not the order in which letters were first met.
    std::sort(letters.begin(), letters.end());

    out += "\n" + Pad("question", 8) + Pad("key", 6) + Pad("right", 7) + Pad("discr", 7);
    for (char c : letters)
        out += Pad(std::string(1, c), 5);
    out += Pad("blank", 6) + Pad("multi", 6) + "\n";
    for (const QuestionStatistics& q : a.questions) {
        // Questions with an empty key show "-" in the key column.
        out += Pad(std::to_string(q.master), 8) + Pad(q.key.empty() ? "-" : q.key, 6);
        if (q.scored)
            out += Pad(Number(q.difficulty, 2), 7) + Pad(Optional(q.discrimination, 2), 7);
        else
            out += Pad("teacher", 14);
        for (char c : letters) {
            auto found = q.choiceCounts.find(c);
            // Letters this question never saw count 0, so every row has a cell under every column.
            std::string cell = std::to_string(found == q.choiceCounts.end() ? 0 : found->second);
            // The key's letters are starred, so the distractors stand out.
            if (q.key.find(c) != std::string::npos)
                cell += "*";
            out += Pad(cell, 5);
        }
        out += Pad(std::to_string(q.blank), 6) + Pad(std::to_string(q.severalMarks), 6) + "\n";
    }
    out += "\nright: share of sheets answering correctly; discr: point-biserial correlation with the total;\n"
           "letter columns: sheets marking that letter (* the key); multi: double marks the form could not tell apart.\n";
    return out;
}

}  // namespace station
