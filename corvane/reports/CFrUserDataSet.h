#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A value of a data set cell: nothing, a number or a Windows-1252 text.
using CFrValue = std::variant<std::monostate, double, std::string>;

// What the report component asks of the program while it prepares a report:
// the cursor of one user data set. Every answer is a result code, 0 for
// success; any other code ends the preparation with an error.
class IFrUserDataSetEvents
{
public:
    virtual ~IFrUserDataSetEvents() = default;
    virtual int32_t OnGetValue(const std::string& field, CFrValue& value) = 0;
    virtual int32_t OnCheckEOF(bool& eof) = 0;
    virtual int32_t OnFirst() = 0;
    virtual int32_t OnNext() = 0;
    virtual int32_t OnPrior() = 0;
};

// A user data set of the component: a name, the field names ("\n"-separated
// as the program gives them) and the event sink that delivers the rows. The
// sink is not owned and must outlive every preparation that uses the set.
class CFrUserDataSet
{
public:
    // No data set is read beyond this many rows: a cursor that never reaches
    // its end must not fill the memory.
    static constexpr int kMaxRows = 1000000;

    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetName() const { return m_Name; }
    void SetFields(const std::string& fields);
    const std::vector<std::string>& GetFields() const { return m_Fields; }
    bool HasField(const std::string& field) const;
    void Connect(IFrUserDataSetEvents* events) { m_Events = events; }

    // Pulls every row through the cursor: rows of values in field order.
    // Throws CExcReport naming the data set when the sink fails.
    std::vector<std::vector<CFrValue>> ReadAll() const;

private:
    std::string m_Name;
    std::vector<std::string> m_Fields;
    IFrUserDataSetEvents* m_Events = nullptr;
};
