#pragma once

#include <string>
#include <vector>

// The grid of a recording plate for one layout: row and column names, the
// label of every grid position and the recording channel behind it.
// Positions are zero-based (row, column); lookups outside the grid give an
// empty label and channel -1.
class CPlateGeometry
{
public:
    // Builds the grid of a plate layout (enPlateLayout value): 1 (8x12) and
    // 2 (16x6) share an 8 x 12 grid, 3 (MEA6x9) is 6 x 9 electrodes; any
    // other value leaves the geometry empty.
    void Build(int layout);
    void Clear();

    int GetRows() const { return static_cast<int>(m_Labels.size()); }
    int GetColumns() const { return m_Labels.empty() ? 0 : static_cast<int>(m_Labels.front().size()); }

    const std::vector<std::string>& GetRowNames() const { return m_RowNames; }
    const std::vector<std::string>& GetColumnNames() const { return m_ColumnNames; }

    std::string GetLabel(int row, int column) const;
    int GetChannel(int row, int column) const;

private:
    bool Inside(int row, int column) const;

    std::vector<std::string> m_RowNames;
    std::vector<std::string> m_ColumnNames;
    std::vector<std::vector<std::string>> m_Labels;
    std::vector<std::vector<int>> m_Channels;
};
