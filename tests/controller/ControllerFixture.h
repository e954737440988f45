#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCorvaneControl.h"
#include "CNotifyEvent.h"
#include "CPvObserver.h"
#include "CSynthFiles.h"

// A user who answers from a script and remembers every message.
class ScriptedUI : public CUserInterface
{
public:
    std::string ChooseFileToOpen(const std::string&) override { return OpenPath; }
    std::string ChooseFileToSave(const SaveRequest& request) override
    {
        LastSave = request;
        return SavePath;
    }
    void ShowMessage(const std::string& text) override
    {
        std::lock_guard lock(m_Mutex);
        Messages.push_back(text);
    }
    void BeginWaitCursor() override { ++WaitDepth; }
    void EndWaitCursor() override { --WaitDepth; }

    std::vector<std::string> GetMessages()
    {
        std::lock_guard lock(m_Mutex);
        return Messages;
    }

    std::string OpenPath;
    std::string SavePath;
    SaveRequest LastSave;
    int WaitDepth = 0;

private:
    std::mutex m_Mutex;
    std::vector<std::string> Messages;
};

// Copies of the events the controller sends, in order.
class EventLog : public CPvObserver
{
public:
    explicit EventLog(CPvSubject* subject) : CPvObserver(subject) {}
    void OnNotify(const CNotifyEvent& event) override;

    std::mutex Mutex;
    std::vector<CEvtISI> Isi;
    std::vector<CEvtNewWell> NewWells;
    std::vector<CEvtResponseDose> ResponseDoses;
    std::vector<CEvtTaskSwitch> Switches;
    std::vector<int> AverageRecordings;
    std::vector<CEvtAveFPmax> FPmax;
    std::vector<CEvtAveFPfast> FPfast;
    std::vector<CEvtMessage> Messages;
    std::vector<CEvtProgress> Progress;
    int RawSegments = 0;
    int PlaybackSegments = 0;
};

// A synthetic plate written into a fresh temporary folder.
class PlateFolder
{
public:
    // 6 wells, 4 doses, 8 s at 10 kHz unless changed; tWidthFactor widens the T waves.
    explicit PlateFolder(const std::string& name, uint64_t seed = 7, int wells = 6,
                         const std::string& doses = "0pM 10nM 100nM 1\xB5M", double tWidthFactor = 1.0);
    ~PlateFolder();

    std::string RawPath() const { return m_Files->RawDataPath(); }
    std::string SettingsPath() const { return m_Files->SettingsPath(); }
    std::string ResultsPath() const { return m_Files->ResultsPath(); }
    const std::filesystem::path& Dir() const { return m_Dir; }
    const CSynthFiles& Files() const { return *m_Files; }

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<CSynthFiles> m_Files;
};

// What the averaging dialog's "Average" button does: the intervals through
// their setters, the record handed back, then the Average step requested.
void RunAnalysis(CCorvaneControl& control, int64_t prePeak = 50000, int64_t average = 900000);

template <class T> const T& Record(CCorvaneControl& control)
{
    return *static_cast<const T*>(control.GetProperty(typeid(T)));
}

CControlOptions HeadlessOptions();
