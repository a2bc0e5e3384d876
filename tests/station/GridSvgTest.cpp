// The sheet picture's region labels: each on the line where its region
// begins, those of regions that begin on one line side by side, all within
// the picture.
#include "station/web/GridSvg.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct Label {
    int x, y;
    std::string text;
};

std::vector<Label> Labels(const std::string& svg)
{
    std::vector<Label> labels;
    static const std::regex text(R"re(<text class="region" x="(\d+)" y="(\d+)">([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
        labels.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3]});
    return labels;
}

int Baseline(const std::string& svg, int line)
{
    std::smatch m;
    const std::regex number("<text class=\"line\" x=\"\\d+\" y=\"(\\d+)\" text-anchor=\"end\">" + std::to_string(line) + "</text>");
    EXPECT_TRUE(std::regex_search(svg, m, number)) << line;
    return std::stoi(m[1]);
}

TEST(GridSvgTest, LabelsStayOnTheLineTheirRegionBeginsOnAndDoNotOverlap)
{
    const std::vector<std::string> rows(20, std::string(12, '.'));
    // The id and the version begin on line 6; answers on lines 6 (again), 7 and 8.
    const std::vector<station::web::GridRegion> regions = {
        {6, 15, 2, 11, "student id"}, {6, 15, 12, 12, "version"}, {6, 6, 1, 1, "q 0 \u2192 master 0"},
        {7, 7, 2, 6, "question 1 \u2192 master 1"}, {8, 8, 2, 6, "question 2 \u2192 master 2"}};
    const std::string svg = station::web::GridSvg(rows, regions);
    const std::vector<Label> labels = Labels(svg);
    ASSERT_EQ(labels.size(), regions.size()) << svg;
    std::smatch width;
    ASSERT_TRUE(std::regex_search(svg, width, std::regex("width=\"(\\d+)\"")));
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        EXPECT_EQ(labels[i].text, regions[i].label);
        EXPECT_EQ(labels[i].y, Baseline(svg, regions[i].firstLine));
        EXPECT_GT(labels[i].x, 28 + 12 * 14);
        // Within the picture, by the same generous width per character.
        EXPECT_LE(labels[i].x + 7 * static_cast<int>(regions[i].label.size()), std::stoi(width[1]));
    }
    // Side by side on line 6, each past the one before by more than its text.
    EXPECT_GT(labels[1].x, labels[0].x + 6 * static_cast<int>(labels[0].text.size()));
    EXPECT_GT(labels[2].x, labels[1].x + 6 * static_cast<int>(labels[1].text.size()));
    EXPECT_EQ(labels[3].x, labels[0].x);
    EXPECT_EQ(labels[4].x, labels[0].x);
}

} // namespace
