// Which fields a definition yields, worked out from its commands alone: the
// result text's fixed parts decide the key=value pieces, as the field table
// later splits them for every sheet.
#include "scanner/core/FormDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TsScanner;

namespace {

FormDescription Describe(const std::string& definition)
{
    FormInterpreter form;
    form.LoadDefinition(definition);
    return DescribeCommands(form.Commands());
}

std::vector<std::string> Names(const FormDescription& d)
{
    std::vector<std::string> names;
    for (const Field& f : d.fields)
        names.push_back(f.name);
    return names;
}

TEST(FormDescriptionCore, FieldsFollowTheResultTextsPieces)
{
    struct Case {
        const char* definition;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        // A label names the command before it.
        {"FRM=MC N N 1 0 1 2 1 6 L 1 5 ABCDE\n##Q1", {"Q1"}},
        // An unlabelled command before a label lands in that label's key: no field.
        {"FRM=MC N N 1 0 1 2 1 6 L 1 5 ABCDE\nFRM=MC N N 1 0 2 2 2 6 L 1 5 ABCDE\n##Q2", {}},
        // The last "=" of a piece splits it; inserts may hold either character.
        {"FRM=IN 4 X=1=\nFRM=MC N N 1 0 1 2 1 6 L 1 5 ABCDE\nFRM=IN 1 &", {"X=1"}},
        // A piece without "=" is no field; fixed text alone makes one.
        {"FRM=IN 7 Name=A&\nFRM=IN 6 Plain&", {"Name"}},
        // A later piece with the same key replaces the earlier (case ignored).
        {"FRM=MC N N 1 0 1 2 1 6 L 1 5 ABCDE\n##Q\nFRM=MC N N 1 0 2 2 2 3 L 1 2 XY\n##q", {"Q"}},
        // A check and the start line write nothing.
        {"FRM=FS 1 x 2\nFRM=ID 0 L 1 10x\nFRM=RS N 0 1 1 1 5\n##S", {"S"}},
    };
    for (const Case& c : cases) {
        const FormDescription d = Describe(c.definition);
        EXPECT_EQ(c.fields, Names(d)) << c.definition;
    }
    // The replaced field keeps its place and takes the later command's items.
    const FormDescription replaced = Describe(cases[4].definition);
    ASSERT_EQ(1u, replaced.fields[0].items.size());
    EXPECT_EQ(2u, replaced.fields[0].items[0].choices.size());
    EXPECT_EQ("Y", replaced.fields[0].items[0].choices[1].label);
}

TEST(FormDescriptionCore, ItemsAndCellsWalkAsTheCommandsRead)
{
    // Column items right to left, choices on every second line (step 2).
    const FormDescription d = Describe("FRM=MC N N 1 0 1 3 5 2 C 2 3 ABC\n##V\n"
                                       "FRM=SUB N 0 0 0 0 7 1 8 2 L 2 2\n##B\n"
                                       "FRM=RI Y N 1 1 3 1 P 2 3 2 Q\n##R");
    ASSERT_EQ(3u, d.fields.size());
    const Field& v = d.fields[0];
    ASSERT_EQ(2u, v.items.size());
    ASSERT_EQ(3u, v.items[0].choices.size());
    EXPECT_EQ((Cell{1, 3}), v.items[0].choices[0].cell);
    EXPECT_EQ((Cell{5, 3}), v.items[0].choices[2].cell);
    EXPECT_EQ("C", v.items[0].choices[2].label);
    EXPECT_EQ((Cell{3, 2}), v.items[1].choices[1].cell);

    const Field& b = d.fields[1];
    ASSERT_EQ(2u, b.items.size());
    EXPECT_EQ(Reading::Sum, b.items[0].reading);
    EXPECT_EQ("2", b.items[1].choices[1].label);
    EXPECT_EQ((Cell{8, 2}), b.items[1].choices[1].cell);

    const Field& r = d.fields[2];
    ASSERT_EQ(1u, r.items.size());
    EXPECT_EQ(Reading::EveryMark, r.items[0].reading);
    EXPECT_EQ("PQ", r.items[0].choices[0].label + r.items[0].choices[1].label);

    // Each step keeps its own cells in reading order and the field it writes.
    const ReadingStep& mc = d.steps[1];
    EXPECT_EQ("V", mc.field);
    EXPECT_EQ(6u, mc.cells.size());
}

TEST(FormDescriptionCore, HugeRegionsAreListedOnlyUpToALimit)
{
    // A region far beyond any sheet fails on the first cell when evaluated;
    // its description stops listing rather than filling memory.
    const FormDescription d = Describe("FRM=MC N N 1 0 1 1 2000000000 1 C 1 2000000000 A\n##Z");
    ASSERT_EQ(1u, d.fields.size());
    EXPECT_LE(d.steps[1].cells.size(), std::size_t{1} << 16);
    EXPECT_GT(d.steps[1].cells.size(), 0u);
}

TEST(FormDescriptionCore, StepCellsStopAtTheGridsEdge)
{
    TsScannerData grid;
    grid.LoadFromText("@@@@", 12);  // two lines of 12 columns
    grid.SetMark(1, 2, true);
    const ReadingStep step{"", "", {{1, 1}, {1, 2}, {2, 12}, {3, 1}, {1, 3}}};
    const auto cells = ReadStepCells(step, grid);
    ASSERT_EQ(3u, cells.size());
    EXPECT_FALSE(cells[0].second);
    EXPECT_TRUE(cells[1].second);
}

}  // namespace
