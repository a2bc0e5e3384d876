// Answer sheets of the fixed 25-answer layout built from their fields, as
// the reader sends them: 45 sheet lines of 12 columns, two characters a
// line, the last pair first.
#pragma once

#include <array>
#include <vector>
#include <string>

namespace stationtest {

struct SheetSpec {
    std::string student;    // digits; '?' marks two digits in that column
    std::string version;    // "A".."J", "?" for two marks, "" for none
    std::string quiz = "042";
    std::array<std::string, 25> answers{}; // letters A-E
    int lines = 45;         // fewer: a damaged sheet
};

class Grid {
public:
    explicit Grid(int lines) : lines_(lines), cells_(static_cast<size_t>(lines) * 12, false) {}
    void Mark(int line, int column)
    {
        if (line >= 1 && line <= lines_ && column >= 1 && column <= 12)
            cells_[static_cast<size_t>((line - 1) * 12 + column - 1)] = true;
    }
    std::string Text() const
    {
        std::string text;
        for (int line = lines_; line >= 1; --line) {
            for (int half = 0; half < 2; ++half) {
                int bits = 0;
                for (int c = 0; c < 6; ++c)
                    if (cells_[static_cast<size_t>((line - 1) * 12 + half * 6 + c)])
                        bits |= 1 << c;
                text += static_cast<char>(64 + bits);
            }
        }
        return text;
    }

private:
    int lines_;
    std::vector<bool> cells_;
};

inline std::string SheetText(const SheetSpec& spec)
{
    Grid grid(spec.lines);
    for (size_t i = 0; i < spec.student.size() && i < 10; ++i) {
        int column = 2 + static_cast<int>(i);
        if (spec.student[i] == '?') {
            grid.Mark(6 + 1, column);
            grid.Mark(6 + 2, column);
        } else {
            grid.Mark(6 + (spec.student[i] - '0'), column);
        }
    }
    if (spec.version == "?") {
        grid.Mark(6, 12);
        grid.Mark(7, 12);
    } else if (!spec.version.empty()) {
        grid.Mark(6 + (spec.version[0] - 'A'), 12);
    }
    for (size_t i = 0; i < spec.quiz.size() && i < 3; ++i)
        grid.Mark(17 + static_cast<int>(i), 3 + (spec.quiz[i] - '0'));
    for (int k = 1; k <= 25; ++k)
        for (char letter : spec.answers[static_cast<size_t>(k - 1)])
            grid.Mark(20 + k, 2 + (letter - 'A'));
    return grid.Text();
}

} // namespace stationtest
