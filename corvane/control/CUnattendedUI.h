#pragma once

#include <string>
#include <vector>

#include "CUserInterface.h"

// The user interface of a run without a user (the report tool, tests): no file is
// ever chosen, messages are kept in the order shown, and there is no cursor.
class CUnattendedUI : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const SaveRequest&) override { return {}; }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    std::vector<std::string> Messages;
};
