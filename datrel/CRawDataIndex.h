#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What identifies one recording header of a raw data file.
class CIndexEntry
{
public:
    std::string TaskName;
    int Recording = -1;
    std::int64_t Dose = 0; // picomolar
};

// The recording headers of a raw data file, one entry each, in file order.
class CRawDataIndex
{
public:
    void AddEntry(const CIndexEntry& entry);
    void Clear();
    int GetCount() const;
    // The entry at 0 <= i < GetCount(), else null. The pointer stays valid
    // until the index changes.
    const CIndexEntry* GetEntry(int i) const;

private:
    std::vector<CIndexEntry> m_Entries;
};
