/*
 * Builds the label and channel grid for one plate layout and answers bounds-checked lookups into
 * it. Build clears first and then fills the row and column names, labels and channels. The grid
 * size is read from the label grid, so Inside, and through it GetLabel and GetChannel, accepts
 * only positions of the grid built last. The 6 x 9 layout takes its labels and channels from fixed
 * tables and leaves the row and column names empty.
 */
#include "CPlateGeometry.h"

#include <array>

namespace {

constexpr int kRows96 = 8;
constexpr int kColumns96 = 12;
constexpr int kRowsMea = 6;
constexpr int kColumnsMea = 9;

// Six wells of 3 x 3 electrodes; the electrode numbering of each well runs
// from the plate's outer edge inwards, hence the mirrored lower half.
constexpr std::array<std::array<const char*, kColumnsMea>, kRowsMea> kMeaLabels = {{
    {"F1", "F2", "F3", "A1", "A2", "A3", "B1", "B2", "B3"},
    {"F4", "F5", "F6", "A4", "A5", "A6", "B4", "B5", "B6"},
    {"F7", "F8", "F9", "A7", "A8", "A9", "B7", "B8", "B9"},
    {"E9", "E8", "E7", "D9", "D8", "D7", "C9", "C8", "C7"},
    {"E6", "E5", "E4", "D6", "D5", "D4", "C6", "C5", "C4"},
    {"E3", "E2", "E1", "D3", "D2", "D1", "C3", "C2", "C1"},
}};

// Has the same shape as kMeaLabels. Build copies each cell as it stands, so position (r, c) here
// belongs to the label at (r, c) there.
constexpr std::array<std::array<int, kColumnsMea>, kRowsMea> kMeaChannels = {{
    {17, 19, 21, 27, 29, 31, 37, 39, 41},
    {16, 20, 22, 26, 30, 32, 36, 40, 42},
    {15, 18, 23, 25, 28, 33, 35, 38, 43},
    {13, 8, 5, 3, 58, 55, 53, 48, 45},
    {12, 10, 6, 2, 0, 56, 52, 50, 46},
    {11, 9, 7, 1, 59, 57, 51, 49, 47},
}};

} // namespace

void CPlateGeometry::Clear()
{
    m_RowNames.clear();
    m_ColumnNames.clear();
    m_Labels.clear();
    m_Channels.clear();
}

void CPlateGeometry::Build(int layout)
{
    // Clearing first means that an unknown layout value, or a switch between layouts, leaves no
    // rows from the previous build.
    Clear();
    if (layout == 1 || layout == 2) {
        for (int r = 0; r < kRows96; ++r) {
            // Gives "A" to "H" for rows 0 to 7.
            m_RowNames.push_back(std::string(1, static_cast<char>('A' + r)));
        }
        for (int c = 0; c < kColumns96; ++c) {
            // Column names are one-based, "1" to "12", while the indices stay zero-based.
            m_ColumnNames.push_back(std::to_string(c + 1));
        }
        m_Labels.assign(kRows96, std::vector<std::string>(kColumns96));
        m_Channels.assign(kRows96, std::vector<int>(kColumns96, 0));
        for (int r = 0; r < kRows96; ++r) {
            // For example, row 1, column 2 is labelled "B3". For channels, row 0, column 0 gives
            // 64 and row 3, column 11 gives 64 + 44 + 3 = 111; row 7, column 0 gives 0 and row 4,
            // column 0 gives 3. Each column therefore owns four consecutive channels in each bank.
            for (int c = 0; c < kColumns96; ++c) {
                m_Labels[r][c] = m_RowNames[r] + m_ColumnNames[c];
                // The upper four rows sit on the second amplifier bank
                // (channels from 64); the lower four count upwards from H.
                m_Channels[r][c] = r <= 3 ? 64 + 4 * c + r : 4 * c + (7 - r);
            }
        }
    } else if (layout == 3) {
        m_Labels.assign(kRowsMea, std::vector<std::string>(kColumnsMea));
        m_Channels.assign(kRowsMea, std::vector<int>(kColumnsMea, 0));
        for (int r = 0; r < kRowsMea; ++r) {
            for (int c = 0; c < kColumnsMea; ++c) {
                m_Labels[r][c] = kMeaLabels[r][c];
                m_Channels[r][c] = kMeaChannels[r][c];
            }
        }
    }
}

bool CPlateGeometry::Inside(int row, int column) const
{
    // Negative indices are rejected before the size checks. After Clear, or after a Build with an
    // unknown layout, both sizes are 0 and every position fails.
    return row >= 0 && column >= 0 && row < GetRows() && column < GetColumns();
}

std::string CPlateGeometry::GetLabel(int row, int column) const
{
    return Inside(row, column) ? m_Labels[row][column] : std::string();
}

int CPlateGeometry::GetChannel(int row, int column) const
{
    // -1 marks a position outside the grid, because channel 0 is a real channel in both layouts.
    return Inside(row, column) ? m_Channels[row][column] : -1;
}
