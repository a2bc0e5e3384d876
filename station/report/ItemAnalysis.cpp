/*
 * Describes a batch's graded sheets for a report. The totals are sorted to give the mean, the
 * median and the population standard deviation. Then, for each question, it counts blanks,
 * several-mark entries and each chosen letter. For scored questions it also finds difficulty and
 * point-biserial discrimination. Finally it computes KR-20 reliability from each sheet's count of
 * scored questions answered right. Each sheet's correct and marked lists are indexed by question
 * position, the same as questions.
 */
#include "station/report/ItemAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace station {

namespace {

double Mean(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / values.size();
}

// Population variance: the batch is the whole group being described.
double Variance(const std::vector<double>& values, double mean)
{
    if (values.empty())
        return 0.0;
    double sum = 0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return sum / values.size();
}

// Equal totals differ by rounding only: treat a variance that small as none.
bool Spread(double variance, double mean) { return variance > 1e-12 * std::max(1.0, mean * mean); }

}  // namespace

ItemAnalysis AnalyseItems(const std::vector<AnalysisQuestion>& questions, const std::vector<AnalysisSheet>& sheets)
{
    ItemAnalysis a;
    a.count = static_cast<int>(sheets.size());
    for (const AnalysisSheet& s : sheets)
        a.totals.push_back(s.total);
    std::sort(a.totals.begin(), a.totals.end());
    a.mean = Mean(a.totals);
    if (!a.totals.empty()) {
        const std::size_t n = a.totals.size();
        // An even count averages the two middle totals: sorted {3, 5, 8, 10} gives (5 + 8) / 2 =
        // 6.5.
        a.median = n % 2 ? a.totals[n / 2] : (a.totals[n / 2 - 1] + a.totals[n / 2]) / 2;
    }
    const double variance = Variance(a.totals, a.mean);
    a.standardDeviation = std::sqrt(variance);

    // Number right per sheet over the scored questions, for KR-20.
    std::vector<double> rightCounts(sheets.size(), 0.0);
    double sumPQ = 0;
    int scored = 0;
    for (std::size_t q = 0; q < questions.size(); ++q) {
        QuestionStatistics stats;
        stats.master = questions[q].master;
        stats.key = questions[q].key;
        stats.scored = questions[q].scored;
        int right = 0;
        double rightTotal = 0;
        double wrongTotal = 0;
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            const AnalysisSheet& sheet = sheets[s];
            // A sheet whose lists are shorter than the question count counts as wrong and blank on
            // the missing questions.
            const bool correct = q < sheet.correct.size() && sheet.correct[q];
            const std::string marked = q < sheet.marked.size() ? sheet.marked[q] : std::string();
            if (marked.empty())
                ++stats.blank;
            for (char c : marked) {
                // '?' counts as several marks; every other character is tallied as a chosen
                // letter.
                if (c == '?')
                    ++stats.severalMarks;
                else
                    ++stats.choiceCounts[c];
            }
            if (correct) {
                ++right;
                rightTotal += sheet.total;
                // Only scored questions add to a sheet's right count, so unscored ones stay out of
                // KR-20.
                rightCounts[s] += stats.scored ? 1 : 0;
            } else {
                wrongTotal += sheet.total;
            }
        }
        if (stats.scored && a.count > 0) {
            ++scored;
            // Difficulty is the share of sheets right: 30 right of 40 gives 0.75.
            const double p = static_cast<double>(right) / a.count;
            stats.difficulty = p;
            sumPQ += p * (1 - p);
            // Point-biserial: (mean of the right - mean of the wrong) / sd * sqrt(p q).
            if (right > 0 && right < a.count && Spread(variance, a.mean)) {
                const double meanRight = rightTotal / right;
                const double meanWrong = wrongTotal / (a.count - right);
                stats.discrimination = (meanRight - meanWrong) / a.standardDeviation * std::sqrt(p * (1 - p));
            }
        }
        a.questions.push_back(std::move(stats));
    }

    const double rightMean = Mean(rightCounts);
    const double rightVariance = Variance(rightCounts, rightMean);
    // KR-20 = k/(k-1)·(1 - Σpq/variance of right counts); for example k = 4, Σpq = 0.8 and
    // variance 2 give 4/3 · 0.6 = 0.8. It needs at least two scored questions and spread in the
    // counts.
    if (scored >= 2 && Spread(rightVariance, rightMean))
        a.kr20 = static_cast<double>(scored) / (scored - 1) * (1 - sumPQ / rightVariance);
    return a;
}

}  // namespace station
