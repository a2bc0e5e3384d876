// A sheet's mark grid as an SVG picture: every line and column of the
// reader's record, marked cells filled, lines and columns numbered, and the
// regions the form read outlined and labelled.
#pragma once

#include <string>
#include <vector>

namespace station::web {

// A box of cells a reading step examined and what it stands for.
struct GridRegion {
    int firstLine = 0, lastLine = 0, firstColumn = 0, lastColumn = 0;
    std::string label;
};

// `rows`: one text per sheet line, '#' for a marked cell and '.' for a blank one.
std::string GridSvg(const std::vector<std::string>& rows, const std::vector<GridRegion>& regions = {});

// The grid lines of `tsstation show`'s output ("  12  ..#..." lines).
std::vector<std::string> GridRowsOfShow(const std::string& showOutput);
// The regions of `tsstation show`'s output ("  6-15, 2-11: student id" after "regions read").
std::vector<GridRegion> GridRegionsOfShow(const std::string& showOutput);

} // namespace station::web
