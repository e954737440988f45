#pragma once

#include <exception>
#include <string>

// The one error type of the file library. Thrown and caught by value; every
// error the library raises carries code -1 and a user-facing Windows-1252
// message, which what() returns as well: a catch of std::exception misses none.
class CExcPvReader : public std::exception
{
public:
    explicit CExcPvReader(std::string msg);
    CExcPvReader(int code, std::string msg);

    int GetCode() const { return m_Code; }
    std::string GetMsg() const { return m_Msg; }
    const char* what() const noexcept override { return m_Msg.c_str(); }

private:
    int m_Code;
    std::string m_Msg;
};
