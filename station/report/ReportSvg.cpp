/*
 * Draws an item analysis as one standalone SVG document, 760 wide and 520 high.
 * RenderItemAnalysisSvg writes the background, the title and a summary line, then gives fixed
 * vertical bands to Histogram (the totals) and QuestionBars (the per-question bars). Both panels
 * share the left margin kLeft and the plot width kPlot. They build their markup only through Rect,
 * Line and Label, which round coordinates to one decimal and escape text.
 */
#include "station/report/ReportSvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace station {

namespace {

// Escapes the four characters that would end a text node or an attribute, and drops control bytes
// other than tab, newlines included. Bytes from 0x80 up pass through, so UTF-8 titles keep their
// letters.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML 1.0 text.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string N(double value)
{
    // Coordinates are written with one decimal: 123.456 becomes "123.5".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A value as short as it reads: 3, 2.5, 0.333.
std::string Short(double value)
{
    char text[32];
    // From 100 up, "%.3g" would switch to exponent form (1234 as "1.23e+03"), so those values are
    // printed whole.
    std::snprintf(text, sizeof text, std::fabs(value) >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

std::string Rect(double x, double y, double w, double h, const char* fill)
{
    // Negative sizes are clamped to 0 because SVG rejects them. They arise when a bar slot is
    // under 2 pixels: 400 questions give slots of 680/400 = 1.7 and a bar width of -0.3.
    return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(std::max(w, 0.0)) + "\" height=\"" +
           N(std::max(h, 0.0)) + "\" fill=\"" + fill + "\"/>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* stroke = "#444")
{
    return "<line x1=\"" + N(x1) + "\" y1=\"" + N(y1) + "\" x2=\"" + N(x2) + "\" y2=\"" + N(y2) + "\" stroke=\"" +
           stroke + "\" stroke-width=\"1\"/>\n";
}

std::string Label(double x, double y, const std::string& text, const char* anchor = "middle", int size = 11)
{
    return "<text x=\"" + N(x) + "\" y=\"" + N(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
           std::to_string(size) + "\">" + Escape(text) + "</text>\n";
}

constexpr double kWidth = 760;
constexpr double kLeft = 60;
// The plot is 680 pixels wide: 60 on the left for axis numbers and 20 on the right.
constexpr double kPlot = kWidth - kLeft - 20;

// The histogram of the totals, over 0 to the top (whole-point bins when
// there are few points, twenty bins otherwise).
std::string Histogram(const ItemAnalysis& a, double top, double y, double height)
{
    std::string out = Label(kLeft, y - 8, "Totals (" + std::to_string(a.count) + " sheets)", "start", 13);
    // The range starts at 0 unless some total is negative; totals are sorted, so front() is the
    // lowest.
    const double low = std::min(0.0, a.totals.empty() ? 0.0 : a.totals.front());
    const double span = std::max(top - low, 1.0);
    // Up to 40 points there is one bin per whole point, plus one for the top value: a top of 10
    // gives 11 bins, so a total of 10 gets a bin of its own. Wider spans get 20 bins of span/20
    // each, so a top of 100 gives bins 5 wide.
    const int bins = span <= 40 ? static_cast<int>(std::ceil(span)) + 1 : 20;
    const double binWidth = span <= 40 ? 1.0 : span / bins;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (double t : a.totals) {
        int bin = static_cast<int>(std::floor((t - low) / binWidth));
        // Totals above the top pile into the last bin; this happens when possiblePoints is below
        // the highest total. With a top of 100, a total of 100 computes bin 20 and lands in bin
        // 19.
        counts[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))]++;
    }
    // counts always has at least two bins, so max_element never returns end. The floor of 1 keeps
    // an empty batch from dividing by zero.
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    const double barWidth = kPlot / bins;
    for (int b = 0; b < bins; ++b) {
        const double h = height * counts[static_cast<std::size_t>(b)] / most;
        out += Rect(kLeft + b * barWidth + 1, y + height - h, barWidth - 2, h, "#4a7ab5");
    }
    out += Line(kLeft, y + height, kLeft + kPlot, y + height);
    out += Label(kLeft - 6, y + 10, std::to_string(most), "end");
    out += Label(kLeft - 6, y + height, "0", "end");
    // Whole-point bins are labelled with their points under their middle;
    // wider bins with their edges, every fifth.
    const bool wholePoints = binWidth == 1.0;
    // With more than 30 whole-point bins (spans over 29 points), only every fifth bin is labelled.
    // For 20 wide bins the b % 5 test labels the edges 0, 5, 10, 15 and 20, the last being the
    // top.
    const int every = bins <= 30 ? 1 : 5;
    for (int b = 0; b <= bins; b += every) {
        if (wholePoints && b < bins)
            out += Label(kLeft + (b + 0.5) * barWidth, y + height + 14, Short(low + b), "middle", 9);
        else if (!wholePoints && b % 5 == 0)
            out += Label(kLeft + b * barWidth, y + height + 14, Short(low + b * binWidth), "middle", 9);
    }
    return out;
}

// One bar per question: difficulty 0 to 1 above the line, discrimination
// -1 to 1 around its zero line.
std::string QuestionBars(const ItemAnalysis& a, double y, double height)
{
    std::string out = Label(kLeft, y - 8, "Per question: share right (blue), discrimination (orange, zero line grey)",
                            "start", 13);
    // The count is at least 1, so an empty question list never divides by zero.
    const std::size_t count = std::max<std::size_t>(a.questions.size(), 1);
    const double slot = kPlot / count;
    const double half = height / 2;
    // The discrimination band sits 20 pixels below the difficulty axis, with its zero line in the
    // middle. With y 270 and height 100, difficulty bars fill 270 to 370, the zero line is at 440,
    // the band spans 390 to 490, and question numbers sit at 504.
    const double zero = y + height + 20 + half;
    for (std::size_t i = 0; i < a.questions.size(); ++i) {
        const QuestionStatistics& q = a.questions[i];
        const double x = kLeft + i * slot;
        if (q.scored) {
            // A difficulty of 0.75 with height 100 gives a bar from 295 up to the axis at 370.
            out += Rect(x + 1, y + height * (1 - q.difficulty), slot - 2, height * q.difficulty, "#4a7ab5");
            if (q.discrimination) {
                const double d = std::clamp(*q.discrimination, -1.0, 1.0);
                // Positive values rise above the zero line and negative ones hang below it; the
                // clamp keeps out-of-range values inside the band. Unscored questions, and those
                // with no discrimination, get no bar but keep their slot and number.
                out += Rect(x + 1, d >= 0 ? zero - half * d : zero, slot - 2, half * std::fabs(d), "#e08a2c");
            }
        }
        // Beyond 60 questions, only numbers divisible by 5 are written.
        if (a.questions.size() <= 60 || q.master % 5 == 0)
            out += Label(x + slot / 2, zero + half + 14, std::to_string(q.master), "middle", 9);
    }
    out += Line(kLeft, y + height, kLeft + kPlot, y + height);
    out += Label(kLeft - 6, y + 10, "1", "end");
    out += Label(kLeft - 6, y + height, "0", "end");
    out += Line(kLeft, zero, kLeft + kPlot, zero, "#999");
    out += Label(kLeft - 6, zero - half + 10, "+1", "end");
    out += Label(kLeft - 6, zero + 4, "0", "end");
    out += Label(kLeft - 6, zero + half, "-1", "end");
    return out;
}

}  // namespace

std::string RenderItemAnalysisSvg(const ItemAnalysis& a, double possiblePoints, const std::string& title)
{
    // The top falls back to the highest total, and to 1 for an empty batch, so the histogram's
    // span is never zero.
    const double top = possiblePoints > 0 ? possiblePoints : (a.totals.empty() ? 1.0 : a.totals.back());
    const double height = 520;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      N(kWidth) + "\" height=\"" + N(height) + "\" viewBox=\"0 0 " + N(kWidth) + " " + N(height) +
                      "\" font-family=\"sans-serif\">\n";
    out += Rect(0, 0, kWidth, height, "#ffffff");
    out += Label(kWidth / 2, 24, title, "middle", 16);
    char summary[160];
    std::snprintf(summary, sizeof summary, "mean %.2f   median %.2f   sd %.2f   KR-20 ", a.mean, a.median,
                  a.standardDeviation);
    // KR-20 shows "-" when there is none, otherwise three decimals.
    char reliability[32] = "-";
    if (a.kr20)
        std::snprintf(reliability, sizeof reliability, "%.3f", *a.kr20);
    out += Label(kWidth / 2, 44, std::string(summary) + reliability, "middle", 12);
    out += Histogram(a, top, 80, 140);
    out += QuestionBars(a, 270, 100);
    out += "</svg>\n";
    return out;
}

}  // namespace station
