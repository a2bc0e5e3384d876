#include "station/web/GridSvg.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace station::web {

std::vector<std::string> GridRowsOfShow(const std::string& showOutput)
{
    std::vector<std::string> rows;
    std::istringstream lines(showOutput);
    std::string line;
    while (std::getline(lines, line)) {
        size_t digits = line.find_first_not_of(' ');
        size_t gap = line.find("  ", digits);
        if (digits == std::string::npos || gap == std::string::npos || gap == digits ||
            line.find_first_not_of("0123456789", digits) != gap)
            continue;
        std::string cells = line.substr(gap + 2);
        if (!cells.empty() && cells.find_first_not_of("#.") == std::string::npos)
            rows.push_back(cells);
    }
    return rows;
}

std::vector<GridRegion> GridRegionsOfShow(const std::string& showOutput)
{
    std::vector<GridRegion> regions;
    std::istringstream lines(showOutput);
    std::string line;
    bool inRegions = false;
    while (std::getline(lines, line)) {
        if (line.rfind("regions read (", 0) == 0) {
            inRegions = true;
            continue;
        }
        if (!inRegions)
            continue;
        GridRegion r;
        int labelAt = 0;
        if (line.rfind("  ", 0) != 0 ||
            std::sscanf(line.c_str(), " %d-%d, %d-%d: %n", &r.firstLine, &r.lastLine, &r.firstColumn, &r.lastColumn,
                        &labelAt) != 4 || labelAt == 0)
            break;
        r.label = line.substr(static_cast<size_t>(labelAt));
        if (size_t arrow = r.label.find(" -> "); arrow != std::string::npos)
            r.label.replace(arrow, 4, " \u2192 ");
        regions.push_back(std::move(r));
    }
    return regions;
}

namespace {

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

constexpr int kCell = 14, kMargin = 28;
// Labels are 10-pixel text: this is more than its characters' average
// width, so that labels set side by side by this estimate do not overlap.
constexpr int kLabelCharWidth = 7, kLabelGap = 12;

int LabelWidth(const std::string& label)
{
    // UTF-8 continuation bytes take no room of their own.
    int characters = 0;
    for (unsigned char c : label)
        characters += (c & 0xC0) != 0x80;
    return characters * kLabelCharWidth;
}

} // namespace

std::string GridSvg(const std::vector<std::string>& rows, const std::vector<GridRegion>& regions)
{
    size_t columns = 0;
    for (const std::string& r : rows)
        columns = std::max(columns, r.size());
    // Each label sits on the line where its region begins; the labels of
    // regions that begin on one line stand side by side, so no label drifts
    // to a line that is not its own.
    const int labelX = kMargin + static_cast<int>(columns) * kCell + 8;
    std::vector<int> labelAt(regions.size());
    std::map<int, int> lineEnd; // first line -> where its next label may start
    int labelsWidth = 0;
    for (size_t i = 0; i < regions.size(); ++i) {
        int& end = lineEnd.try_emplace(regions[i].firstLine, labelX).first->second;
        labelAt[i] = end;
        end += LabelWidth(regions[i].label) + kLabelGap;
        labelsWidth = std::max(labelsWidth, end - labelX);
    }
    const int width = kMargin + static_cast<int>(columns) * kCell + 4 + (regions.empty() ? 0 : 8 + labelsWidth);
    const int height = kMargin + static_cast<int>(rows.size()) * kCell + 4;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"grid\" role=\"img\" aria-label=\"mark grid, "
        << rows.size() << " lines of " << columns << " columns\" viewBox=\"0 0 " << width << ' ' << height
        << "\" width=\"" << width << "\" height=\"" << height << "\">\n";
    for (size_t c = 0; c < columns; ++c)
        svg << "<text class=\"col\" x=\"" << kMargin + static_cast<int>(c) * kCell + kCell / 2 << "\" y=\"" << kMargin - 8
            << "\" text-anchor=\"middle\">" << c + 1 << "</text>\n";
    for (size_t l = 0; l < rows.size(); ++l) {
        const int y = kMargin + static_cast<int>(l) * kCell;
        svg << "<text class=\"line\" x=\"" << kMargin - 4 << "\" y=\"" << y + kCell - 3 << "\" text-anchor=\"end\">" << l + 1
            << "</text>\n";
        for (size_t c = 0; c < rows[l].size(); ++c)
            svg << "<rect class=\"" << (rows[l][c] == '#' ? "mark" : "cell") << "\" x=\"" << kMargin + static_cast<int>(c) * kCell
                << "\" y=\"" << y << "\" width=\"" << kCell - 2 << "\" height=\"" << kCell - 2 << "\"/>\n";
    }
    // Each region outlined on the grid and labelled beside it on its first
    // line, with the line numbers' baseline (a tooltip names it on the outline as well).
    for (size_t i = 0; i < regions.size(); ++i) {
        const GridRegion& r = regions[i];
        const int x = kMargin + (r.firstColumn - 1) * kCell - 2, y = kMargin + (r.firstLine - 1) * kCell - 2;
        const int w = (r.lastColumn - r.firstColumn + 1) * kCell + 2, h = (r.lastLine - r.firstLine + 1) * kCell + 2;
        const std::string label = Escaped(r.label);
        svg << "<g class=\"region\"><title>" << label << "</title><rect class=\"region\" x=\"" << x << "\" y=\"" << y
            << "\" width=\"" << w << "\" height=\"" << h << "\"/>";
        if (r.firstLine >= 1 && r.firstLine <= static_cast<int>(rows.size()))
            svg << "<text class=\"region\" x=\"" << labelAt[i] << "\" y=\"" << y + 2 + kCell - 3 << "\">" << label
                << "</text>";
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

} // namespace station::web
