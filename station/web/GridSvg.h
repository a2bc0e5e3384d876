// A sheet's mark grid as an SVG picture: every line and column of the
// reader's record, marked cells filled, lines and columns numbered.
#pragma once

#include <string>
#include <vector>

namespace station::web {

// `rows`: one text per sheet line, '#' for a marked cell and '.' for a blank one.
std::string GridSvg(const std::vector<std::string>& rows);

// The grid lines of `tsstation show`'s output ("  12  ..#..." lines).
std::vector<std::string> GridRowsOfShow(const std::string& showOutput);

} // namespace station::web
