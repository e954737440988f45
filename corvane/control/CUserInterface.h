#pragma once

#include <string>

// What the controller asks of its user: files to open or save, messages and a
// wait cursor. The Qt GUI, the batch front end and the tests implement it.
// Texts are Windows-1252; implementations convert at their own boundary.
// Called only by commands, on the thread that runs them (the GUI thread in the
// program), and never with a lock of the controller held. The playback and the
// analysis threads never call it: they raise CEvtMessage and CEvtProgress.
class CUserInterface
{
public:
    // A save dialog: title, default extension without dot, filter in the form
    // "Name (*.ext)|*.ext||", folder to start in. Overwriting asks the user.
    struct SaveRequest
    {
        std::string Title;
        std::string DefaultExtension;
        std::string Filter;
        std::string Folder;
    };

    virtual ~CUserInterface() = default;

    // An existing file chosen by the user, or empty when cancelled.
    virtual std::string ChooseFileToOpen(const std::string& filter) = 0;
    // The file to write, or empty when cancelled.
    virtual std::string ChooseFileToSave(const SaveRequest& request) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// Shows the wait cursor for the lifetime of the object.
class CWaitCursor
{
public:
    explicit CWaitCursor(CUserInterface& ui) : m_UI(ui) { m_UI.BeginWaitCursor(); }
    ~CWaitCursor() { m_UI.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CUserInterface& m_UI;
};
