/*
 * Splits the field list and pulls a data set's rows through its event sink, turning any non-zero
 * result code into a CExcReport that names the set.
 */
#include "CFrUserDataSet.h"

#include <algorithm>
#include <cstdio>

#include "CExcReport.h"

namespace {

void Check(int32_t code, const std::string& name, const char* what)
{
    if (code == 0)
        return;
    char hex[16];
    // The code is shown as eight hex digits of its unsigned bits, so -1 reads "FFFFFFFF".
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    throw CExcReport("Data set \"" + name + "\": " + what + " failed with code " + hex);
}

} // namespace

void CFrUserDataSet::SetFields(const std::string& fields)
{
    m_Fields.clear();
    size_t start = 0;
    // The <= lets the last piece be taken when there is no trailing newline, and empty pieces are
    // skipped: "A\n\nB" gives A and B, and "" gives no fields.
    while (start <= fields.size()) {
        const size_t end = std::min(fields.find('\n', start), fields.size());
        if (end > start)
            m_Fields.push_back(fields.substr(start, end - start));
        start = end + 1;
    }
}

bool CFrUserDataSet::HasField(const std::string& field) const
{
    return std::find(m_Fields.begin(), m_Fields.end(), field) != m_Fields.end();
}

std::vector<std::vector<CFrValue>> CFrUserDataSet::ReadAll() const
{
    if (!m_Events)
        throw CExcReport("Data set \"" + m_Name + "\" has no event sink");
    std::vector<std::vector<CFrValue>> rows;
    Check(m_Events->OnFirst(), m_Name, "First");
    for (;;) {
        bool eof = true;
        Check(m_Events->OnCheckEOF(eof), m_Name, "CheckEOF");
        if (eof)
            break;
        // Counted before each row is read, so exactly kMaxRows rows succeed and one more row
        // throws.
        if (rows.size() >= static_cast<size_t>(kMaxRows))
            throw CExcReport("Data set \"" + m_Name + "\" has more than " + std::to_string(kMaxRows) +
                             " rows");
        // Cells start as monostate and stay so when the sink leaves them unset.
        std::vector<CFrValue> row(m_Fields.size());
        for (size_t i = 0; i < m_Fields.size(); ++i)
            Check(m_Events->OnGetValue(m_Fields[i], row[i]), m_Name, "GetValue");
        rows.push_back(std::move(row));
        Check(m_Events->OnNext(), m_Name, "Next");
    }
    return rows;
}
