#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CUserInterface.h"

// The user interface of a run without a user (the report tool, tests,
// benchmarks): no file is ever chosen, messages are kept in the order shown
// (and written to Echo as well, one a line, when it is set), and there is no cursor.
class CUnattendedUI : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const SaveRequest&) override { return {}; }
    void ShowMessage(const std::string& text) override
    {
        Messages.push_back(text);
        if (Echo)
            std::fprintf(Echo, "%s\n", text.c_str());
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    std::vector<std::string> Messages;
    std::FILE* Echo = nullptr;
};
