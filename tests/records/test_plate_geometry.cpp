/*
 * Checks that the plate geometry builds, for each layout number, a grid of well labels and channel
 * numbers, and that lookups outside the grid give empty results. Layouts 1 and 2 are expected to
 * give the same 8 by 12 grid, with row names A to H and column names 1 to 12. Layout 3 gives a 6
 * by 9 grid with no row or column names, and layout 0 gives no grid at all. The getters read the
 * grid of the most recent Build call, so each test builds or rebuilds before reading.
 */
#include "CPlateGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Channel behind each well of the 96-well plate, typed row by row (A to H,
// columns 1 to 12).
const int kChannels96[8][12] = {
    {64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108}, // A
    {65, 69, 73, 77, 81, 85, 89, 93, 97, 101, 105, 109}, // B
    {66, 70, 74, 78, 82, 86, 90, 94, 98, 102, 106, 110}, // C
    {67, 71, 75, 79, 83, 87, 91, 95, 99, 103, 107, 111}, // D
    {3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47},      // E
    {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46},      // F
    {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45},       // G
    {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44},       // H
};

// Expected label of each cell, in the same row-by-row order as the channel table: cell (r, c) is
// the letter r places after A followed by c + 1, so (7, 11) is H12.
const char* const kLabels96[8][12] = {
    {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11", "A12"},
    {"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11", "B12"},
    {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12"},
    {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11", "D12"},
    {"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "E10", "E11", "E12"},
    {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"},
    {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10", "G11", "G12"},
    {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "H9", "H10", "H11", "H12"},
};

// Expected labels of the 6 by 9 layout, row by row. The letters do not follow the grid rows here,
// so the whole table is typed out.
const char* const kLabelsMea[6][9] = {
    {"F1", "F2", "F3", "A1", "A2", "A3", "B1", "B2", "B3"},
    {"F4", "F5", "F6", "A4", "A5", "A6", "B4", "B5", "B6"},
    {"F7", "F8", "F9", "A7", "A8", "A9", "B7", "B8", "B9"},
    {"E9", "E8", "E7", "D9", "D8", "D7", "C9", "C8", "C7"},
    {"E6", "E5", "E4", "D6", "D5", "D4", "C6", "C5", "C4"},
    {"E3", "E2", "E1", "D3", "D2", "D1", "C3", "C2", "C1"},
};

// Expected channel of each cell of the 6 by 9 layout, three grid rows per source line; entry
// [r][c] belongs to the well labelled kLabelsMea[r][c].
const int kChannelsMea[6][9] = {
    {17, 19, 21, 27, 29, 31, 37, 39, 41}, {16, 20, 22, 26, 30, 32, 36, 40, 42},
    {15, 18, 23, 25, 28, 33, 35, 38, 43}, {13, 8, 5, 3, 58, 55, 53, 48, 45},
    {12, 10, 6, 2, 0, 56, 52, 50, 46},    {11, 9, 7, 1, 59, 57, 51, 49, 47},
};

// Parameterised on the layout number that is passed to Build.
class PlateGeometry96 : public testing::TestWithParam<int>
{
};

TEST_P(PlateGeometry96, EveryCellHasItsLabelAndChannel)
{
    CPlateGeometry geometry;
    geometry.Build(GetParam());
    // A wrong size ends the test here instead of reporting up to 192 separate cell failures.
    ASSERT_EQ(geometry.GetRows(), 8);
    ASSERT_EQ(geometry.GetColumns(), 12);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 12; ++c) {
            // The streamed text names the cell in any failure message.
            EXPECT_EQ(geometry.GetLabel(r, c), kLabels96[r][c]) << "row " << r << " column " << c;
            EXPECT_EQ(geometry.GetChannel(r, c), kChannels96[r][c]) << "row " << r << " column " << c;
        }
    }
    // The size fixes the count of names, so only the first and last are compared.
    ASSERT_EQ(geometry.GetRowNames().size(), 8u);
    EXPECT_EQ(geometry.GetRowNames().front(), "A");
    EXPECT_EQ(geometry.GetRowNames().back(), "H");
    ASSERT_EQ(geometry.GetColumnNames().size(), 12u);
    EXPECT_EQ(geometry.GetColumnNames().front(), "1");
    EXPECT_EQ(geometry.GetColumnNames().back(), "12");
}

// 8x12 and 16x6 plates share one grid.
INSTANTIATE_TEST_SUITE_P(Layouts8x12And16x6, PlateGeometry96, testing::Values(1, 2));

// Layout 3 is the 6 by 9 grid.
TEST(PlateGeometry, MeaEveryCellHasItsLabelAndChannel)
{
    CPlateGeometry geometry;
    geometry.Build(3);
    ASSERT_EQ(geometry.GetRows(), 6);
    ASSERT_EQ(geometry.GetColumns(), 9);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 9; ++c) {
            EXPECT_EQ(geometry.GetLabel(r, c), kLabelsMea[r][c]) << "row " << r << " column " << c;
            EXPECT_EQ(geometry.GetChannel(r, c), kChannelsMea[r][c]) << "row " << r << " column " << c;
        }
    }
    // This layout has no row or column names, so both lists are empty.
    EXPECT_TRUE(geometry.GetRowNames().empty());
    EXPECT_TRUE(geometry.GetColumnNames().empty());
}

// The absent values are an empty label and channel -1, both for layout 0 and for positions outside
// a real grid.
TEST(PlateGeometry, UndefinedLayoutAndPositionsOutsideTheGridAreEmpty)
{
    CPlateGeometry geometry;
    geometry.Build(0);
    EXPECT_EQ(geometry.GetRows(), 0);
    EXPECT_EQ(geometry.GetColumns(), 0);
    EXPECT_EQ(geometry.GetLabel(0, 0), "");
    EXPECT_EQ(geometry.GetChannel(0, 0), -1);

    geometry.Build(3);
    // Row 6 and column 9 are each one past the last index of the 6 by 9 grid; the negative indices
    // are tried on the channel lookup.
    EXPECT_EQ(geometry.GetLabel(6, 0), "");
    EXPECT_EQ(geometry.GetLabel(0, 9), "");
    EXPECT_EQ(geometry.GetChannel(-1, 0), -1);
    EXPECT_EQ(geometry.GetChannel(0, -1), -1);

    // Rebuilding for another layout drops the old grid.
    geometry.Build(1);
    EXPECT_EQ(geometry.GetRows(), 8);
    // Eight names again shows that the row names come back after the nameless layout 3.
    EXPECT_TRUE(geometry.GetRowNames().size() == 8u);
}

} // namespace
