#include "station/web/GridSvg.h"

#include <algorithm>
#include <cstdio>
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

} // namespace

std::string GridSvg(const std::vector<std::string>& rows, const std::vector<GridRegion>& regions)
{
    constexpr int kCell = 14, kMargin = 28, kLabels = 150;
    size_t columns = 0;
    for (const std::string& r : rows)
        columns = std::max(columns, r.size());
    const int width = kMargin + static_cast<int>(columns) * kCell + 4 + (regions.empty() ? 0 : kLabels);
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
    // Each region outlined on the grid, its label to the right of the grid at
    // the region's first line (a tooltip names it on the outline as well).
    const int labelX = kMargin + static_cast<int>(columns) * kCell + 8;
    int lastLabelY = 0;
    for (const GridRegion& r : regions) {
        const int x = kMargin + (r.firstColumn - 1) * kCell - 2, y = kMargin + (r.firstLine - 1) * kCell - 2;
        const int w = (r.lastColumn - r.firstColumn + 1) * kCell + 2, h = (r.lastLine - r.firstLine + 1) * kCell + 2;
        const std::string label = Escaped(r.label);
        svg << "<g class=\"region\"><title>" << label << "</title><rect class=\"region\" x=\"" << x << "\" y=\"" << y
            << "\" width=\"" << w << "\" height=\"" << h << "\"/>";
        const int labelY = std::max(y + kCell - 2, lastLabelY + 10);
        if (labelY <= kMargin + static_cast<int>(rows.size()) * kCell + 2) {
            svg << "<text class=\"region\" x=\"" << labelX << "\" y=\"" << labelY << "\">" << label << "</text>";
            lastLabelY = labelY;
        }
        svg << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

} // namespace station::web
