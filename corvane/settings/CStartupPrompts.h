#pragma once

#include <string>

// What the start-up asks of the user before the main window exists: messages
// and the folder browser. Texts are Windows-1252; paths are file system paths
// (the bytes the system takes). The program shows
// Qt's boxes (CQtStartupPrompts); the tests answer for the user.
class CStartupPrompts
{
public:
    virtual ~CStartupPrompts() = default;
    // A message box with an OK button; fatal marks the ones that end the program.
    virtual void ShowMessage(const std::string& text, bool fatal) = 0;
    // A folder the user picked or created, starting at preselected; empty when cancelled.
    virtual std::string ChooseFolder(const std::string& title, const std::string& preselected) = 0;
};

// Qt's message boxes and folder dialog, without a parent window.
class CQtStartupPrompts : public CStartupPrompts
{
public:
    void ShowMessage(const std::string& text, bool fatal) override;
    std::string ChooseFolder(const std::string& title, const std::string& preselected) override;
};
