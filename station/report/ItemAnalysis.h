// Item analysis of a graded batch: score statistics, the test's reliability
// and, per question, how hard it was, how well it told strong from weak
// students, and how the choices were taken.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace station {

// One question as the analysis sees it.
struct AnalysisQuestion {
    int32_t master = 0;
    std::string key;        // the right letters, for the distractor table
    bool scored = true;     // false for questions left to the teacher: no statistics
};

// One graded sheet: its total and, per question in the same order as the
// questions, whether it was right and which letters were marked.
struct AnalysisSheet {
    double total = 0;
    std::vector<bool> correct;
    std::vector<std::string> marked;  // normalised letters, "" for blank
};

struct QuestionStatistics {
    int32_t master = 0;
    std::string key;
    bool scored = true;
    double difficulty = 0;  // share of sheets that got it right
    // Point-biserial correlation of right/wrong with the total; none when
    // everyone or no one got it right, or all totals are equal.
    std::optional<double> discrimination;
    std::map<char, int> choiceCounts;  // sheets that marked the letter (several letters each count)
    int blank = 0;
    int severalMarks = 0;  // sheets whose answer was "?" (a double mark the form did not tell apart)
};

struct ItemAnalysis {
    int count = 0;
    double mean = 0;
    double median = 0;
    double standardDeviation = 0;  // of the totals, over the batch (population)
    // Kuder-Richardson 20 over the scored questions right/wrong; none for
    // fewer than two scored questions or when all sheets got the same count.
    std::optional<double> kr20;
    std::vector<double> totals;  // sorted ascending
    std::vector<QuestionStatistics> questions;
};

ItemAnalysis AnalyseItems(const std::vector<AnalysisQuestion>& questions, const std::vector<AnalysisSheet>& sheets);

}  // namespace station
