#pragma once

#include <string>

// The one error type of the file library. Thrown and caught by value; every
// error the library raises carries code -1 and a user-facing Windows-1252
// message.
class CExcPvReader
{
public:
    explicit CExcPvReader(std::string msg);
    CExcPvReader(int code, std::string msg);

    int GetCode() const { return m_Code; }
    std::string GetMsg() const { return m_Msg; }

private:
    int m_Code;
    std::string m_Msg;
};
