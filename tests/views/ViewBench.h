#pragma once

// What the average and Na-peak view tests share: a controller without a user
// that has a synthetic plate opened and analysed through the GUI event sink,
// and a subject that stands in for the controller where a test feeds the view
// its events by hand.
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include "CCorvaneControl.h"
#include "CGuiEventSink.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzer.h"
#include "CPropAnalyzerControl.h"
#include "CPropCursorMoved.h"
#include "CPropDlgIni.h"
#include "CPropUI.h"
#include "CPvSubject.h"
#include "CSynthFiles.h"
#include "CSynthOptions.h"
#include "CUnattendedUI.h"

inline QString TestTmp()
{
    const QByteArray dir = qgetenv("CORVANE_TEST_TMP");
    return dir.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(dir);
}

// The records a plot view reads, and what it hands back.
class FakeController : public CPvSubject
{
public:
    explicit FakeController(std::vector<int64_t> doses)
    {
        Control.m_Doses = std::move(doses);
        Control.m_SelectedWell = 1;
        Lists.Fill(0);
    }
    void SetProperty(const CPvProperty& property) override
    {
        if (const auto* cursor = dynamic_cast<const CPropCursorMoved*>(&property)) {
            Cursor = *cursor;
            ++Cursors;
        } else if (const auto* fast = dynamic_cast<const CPropUIFPfast*>(&property)) {
            Fast = *fast;
        } else if (const auto* overlay = dynamic_cast<const CPropUIFPOverlay*>(&property)) {
            Overlay = *overlay;
        }
    }
    const CPvProperty* GetProperty(const std::type_info& type) override
    {
        if (type == typeid(CPropAnalyzerControl))
            return &Control;
        if (type == typeid(CPropDlgIni))
            return &Lists;
        if (type == typeid(CPropUIFPfast))
            return &Fast;
        if (type == typeid(CPropUIFPOverlay))
            return &Overlay;
        if (type == typeid(CPropAnalyzer))
            return &Analyzer;
        return nullptr;
    }
    // The plots are built when a file has been opened.
    void FileOpened()
    {
        CEvtTaskSwitch opened;
        opened.m_Step = StepOpenFile;
        opened.m_State = StateRecording;
        Notify(opened);
    }

    CPropAnalyzerControl Control;
    CPropDlgIni Lists;
    CPropUIFPfast Fast;
    CPropUIFPOverlay Overlay;
    CPropAnalyzer Analyzer;
    CPropCursorMoved Cursor;
    int Cursors = 0;
};

// An average of n samples; sample j is value(j) volts.
template <class F> CEvtNewAverage MakeAverage(int recording, int64_t tick, int64_t pre, int n, F value)
{
    CEvtNewAverage average;
    average.m_Recording = recording;
    average.m_AverageTick = tick;
    average.m_AveragePrePeakTime = pre;
    average.m_Count = 42;
    for (int j = 0; j < n; ++j)
        average.m_Average.push_back(value(j));
    return average;
}

// A real controller, the plate of the project's generator, and the sink that
// hands the controller's events to the views on this thread.
class PlateBench
{
public:
    PlateBench()
        : sink([this](const CNotifyEvent& event) { control.DeliverToObservers(event); }),
          control(ui, Options())
    {
        control.SetEventSink(&sink);
    }
    static CControlOptions Options()
    {
        CControlOptions options;
        options.ProgramVersion = "0.1.0.0";
        options.Playback = false;
        return options;
    }
    bool Open(const std::string& dir, const std::string& doses = "0pM 1nM 10nM 100nM", int wells = 4)
    {
        CSynthOptions options;
        options.outDir = dir;
        options.name = "plate";
        options.wells = wells;
        options.doses = doses;
        options.recordingTimeUs = 8'000'000;
        options.seed = 5;
        files = std::make_unique<CSynthFiles>(options);
        files->Write();
        return Reopen(files->RawDataPath());
    }
    bool Reopen(const std::string& path)
    {
        const bool opened = control.OpenRawDataFile(path);
        sink.Flush();
        return opened;
    }
    void Analyse()
    {
        CPropAnalyzer analyzer = *control.GetRecord<CPropAnalyzer>();
        analyzer.SetPreFPfastTime(50000);
        analyzer.SetFPAverageTime(900000);
        control.SetProperty(analyzer);
        CPropAnalyzerControl request = *control.GetRecord<CPropAnalyzerControl>();
        request.SetStepState(StepAverage, StateOpen);
        control.SetProperty(request);
        // The GUI thread keeps taking the events meanwhile, as the program's
        // does: a worker that raises more than the sink holds waits for it.
        QElapsedTimer timer;
        timer.start();
        while (control.GetStepState(StepAverage) != StateEnabled && timer.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        control.WaitForAnalysis();
        // Everything the analysis raised reaches the views before the test goes on.
        sink.Flush();
    }
    enTask Task() const { return StringToTask(control.GetRecord<CPropAnalyzerControl>()->m_CurrentTask); }
    int Well() const { return control.GetRecord<CPropAnalyzerControl>()->m_SelectedWell; }

    CUnattendedUI ui;
    CGuiEventSink sink;
    CCorvaneControl control;
    std::unique_ptr<CSynthFiles> files;
};
