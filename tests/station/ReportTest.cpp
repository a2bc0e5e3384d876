// Item analysis on a small batch whose figures are worked out by hand.
#include "station/report/ItemAnalysis.h"
#include "station/report/ReportSvg.h"
#include "station/report/ReportText.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cmath>

using namespace station;

namespace {

// Four sheets, three one-point questions (keys A, B, C):
//   sheet 1: A B C  right right right  total 3
//   sheet 2: A B D  right right wrong  total 2
//   sheet 3: A C -  right wrong blank  total 1
//   sheet 4: B ? -  wrong wrong blank  total 0
std::vector<AnalysisSheet> Batch()
{
    return {
        {3, {true, true, true}, {"A", "B", "C"}},
        {2, {true, true, false}, {"A", "B", "D"}},
        {1, {true, false, false}, {"A", "C", ""}},
        {0, {false, false, false}, {"B", "?", ""}},
    };
}

std::vector<AnalysisQuestion> Questions() { return {{1, "A", true}, {2, "B", true}, {3, "C", true}}; }

TEST(ItemAnalysis, FiguresMatchTheHandComputation)
{
    const ItemAnalysis a = AnalyseItems(Questions(), Batch());
    EXPECT_EQ(4, a.count);
    EXPECT_DOUBLE_EQ(1.5, a.mean);
    EXPECT_DOUBLE_EQ(1.5, a.median);
    // Population variance: (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25.
    EXPECT_NEAR(std::sqrt(1.25), a.standardDeviation, 1e-12);
    // KR-20: 3/2 * (1 - (3/16 + 4/16 + 3/16) / 1.25) = 1.5 * (1 - 0.5) = 0.75.
    ASSERT_TRUE(a.kr20);
    EXPECT_NEAR(0.75, *a.kr20, 1e-12);

    ASSERT_EQ(3u, a.questions.size());
    EXPECT_DOUBLE_EQ(0.75, a.questions[0].difficulty);
    EXPECT_DOUBLE_EQ(0.5, a.questions[1].difficulty);
    EXPECT_DOUBLE_EQ(0.25, a.questions[2].difficulty);
    // Question 1: right mean 2, wrong mean 0, sd sqrt(1.25), p q = 3/16:
    // 2 / sqrt(1.25) * sqrt(3/16) = 0.7746.
    ASSERT_TRUE(a.questions[0].discrimination);
    EXPECT_NEAR(2 / std::sqrt(1.25) * std::sqrt(3.0 / 16), *a.questions[0].discrimination, 1e-12);
    // Question 2: right mean 2.5, wrong mean 0.5, p q = 1/4: 2 / sqrt(1.25) * 0.5.
    EXPECT_NEAR(1 / std::sqrt(1.25), *a.questions[1].discrimination, 1e-12);

    // Distractors: question 1 chosen A three times and B once; question 2's
    // double mark and question 3's blanks are counted apart.
    EXPECT_EQ(3, a.questions[0].choiceCounts.at('A'));
    EXPECT_EQ(1, a.questions[0].choiceCounts.at('B'));
    EXPECT_EQ(1, a.questions[1].severalMarks);
    EXPECT_EQ(2, a.questions[2].blank);
    EXPECT_EQ(1, a.questions[2].choiceCounts.at('D'));
}

TEST(ItemAnalysis, UndefinedFiguresStayUndefined)
{
    // Everyone right on every question: no spread, no correlation, no KR-20.
    std::vector<AnalysisSheet> same = {{2, {true, true}, {"A", "B"}}, {2, {true, true}, {"A", "B"}}};
    const ItemAnalysis a = AnalyseItems({{1, "A", true}, {2, "B", true}}, same);
    EXPECT_DOUBLE_EQ(0, a.standardDeviation);
    EXPECT_FALSE(a.kr20);
    EXPECT_FALSE(a.questions[0].discrimination);

    // No sheets at all, and questions left to the teacher.
    const ItemAnalysis none = AnalyseItems({{1, "", false}}, {});
    EXPECT_EQ(0, none.count);
    EXPECT_FALSE(none.kr20);
    EXPECT_FALSE(none.questions[0].scored);
    EXPECT_NE(std::string::npos, FormatItemAnalysis(none).find("teacher"));
    EXPECT_FALSE(RenderItemAnalysisSvg(none, 0, "empty").empty());
}

TEST(ItemAnalysis, TextAndPictureCarryTheFigures)
{
    const ItemAnalysis a = AnalyseItems(Questions(), Batch());
    const std::string text = FormatItemAnalysis(a);
    EXPECT_NE(std::string::npos, text.find("KR-20 reliability   0.750"));
    EXPECT_NE(std::string::npos, text.find("mean                1.50"));
    // Question 1's row: key A, 0.75 right, 0.77 discrimination, A marked 3 times (starred).
    EXPECT_NE(std::string::npos, text.find("       1     A   0.75   0.77   3*    1    0    0     0     0\n"))
        << text;

    const std::string svg = RenderItemAnalysisSvg(a, 3, "Quiz <7> & co");
    // Well-formed XML, the title escaped, nothing loaded from outside.
    xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "report.svg", nullptr, XML_PARSE_NONET);
    ASSERT_NE(nullptr, doc) << svg;
    xmlFreeDoc(doc);
    EXPECT_NE(std::string::npos, svg.find("Quiz &lt;7&gt; &amp; co"));
    EXPECT_EQ(std::string::npos, svg.find("href"));
    EXPECT_NE(std::string::npos, svg.find("KR-20 0.750"));
}

}  // namespace
