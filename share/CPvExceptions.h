#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// Errors of the settings vocabulary. Thrown and caught by value; the message
// is a user-facing Windows-1252 text. Derived from std::exception, like every
// error of the program and its libraries, so that a catch of std::exception
// misses none; what() is the message.
class CPvExceptions : public std::exception
{
public:
    CPvExceptions() = default;
    CPvExceptions(int32_t code, std::string msg) : m_Code(code), m_Msg(std::move(msg)) {}

    int32_t GetCode() const { return m_Code; }
    std::string GetMsg() const { return m_Msg; }
    const char* what() const noexcept override { return m_Msg.c_str(); }

protected:
    int32_t m_Code = 0;
    std::string m_Msg;
};

// Unit conversions: 1 dose out of range, 2 error in series (dose) definition,
// 3 volume out of range, 4 error in volume string, 5 voltage out of range,
// 6 error in voltage string, 7 rate out of range, 8 error in rate string,
// 9 time out of range, 10 error in time string.
class CExcConversion : public CPvExceptions
{
public:
    explicit CExcConversion(int32_t code);
};

// Dose-series rules: 1 wrong number of doses, 2 wrong order, 3 doses too
// close, 4 doses too far apart.
class CExcProperties : public CPvExceptions
{
public:
    explicit CExcProperties(int32_t code);
};
