#pragma once

#include <exception>
#include <string>
#include <utility>

// Every failure of the report component: a broken template, an unknown
// variable, data set or field, a data set whose cursor fails, an output that
// cannot be written. The description names the element and is Windows-1252.
class CExcReport : public std::exception
{
public:
    explicit CExcReport(std::string description) : m_Description(std::move(description)) {}

    const std::string& GetDescription() const { return m_Description; }
    const char* what() const noexcept override { return m_Description.c_str(); }

private:
    std::string m_Description;
};
