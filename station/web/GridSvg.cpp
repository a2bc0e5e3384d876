#include "station/web/GridSvg.h"

#include <algorithm>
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

std::string GridSvg(const std::vector<std::string>& rows)
{
    constexpr int kCell = 14, kMargin = 28;
    size_t columns = 0;
    for (const std::string& r : rows)
        columns = std::max(columns, r.size());
    const int width = kMargin + static_cast<int>(columns) * kCell + 4;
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
    svg << "</svg>\n";
    return svg.str();
}

} // namespace station::web
