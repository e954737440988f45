/*
 * Keeps recording-header entries in a vector in the order they were added. GetEntry checks the
 * index and returns null when it is out of range.
 */
#include "CRawDataIndex.h"

void CRawDataIndex::AddEntry(const CIndexEntry& entry)
{
    m_Entries.push_back(entry);
}

void CRawDataIndex::Clear()
{
    m_Entries.clear();
}

int CRawDataIndex::GetCount() const
{
    return static_cast<int>(m_Entries.size());
}

const CIndexEntry* CRawDataIndex::GetEntry(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    return &m_Entries[static_cast<std::size_t>(i)];
}
