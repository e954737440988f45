/*
 * Helpers for controller tests. EventLog sorts notified events into per-type vectors under a
 * mutex. PlateFolder writes a synthetic plate of recordings into a temporary folder named for the
 * test and deletes it on destruction. RunAnalysis applies analysis times and a step request to a
 * CCorvaneControl, then blocks until the analysis ends. HeadlessOptions builds control options
 * with playback switched off.
 */
#include "ControllerFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

void EventLog::OnNotify(const CNotifyEvent& event)
{
    // Every branch writes under the same lock, so a reader holding Mutex sees the vectors in a
    // consistent state.
    std::lock_guard lock(Mutex);
    // The first matching cast wins, so each event is stored or counted in at most one place.
    if (const auto* e = dynamic_cast<const CEvtISI*>(&event))
        Isi.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtNewWell*>(&event))
        NewWells.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtResponseDose*>(&event))
        ResponseDoses.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtTaskSwitch*>(&event))
        Switches.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtNewAverage*>(&event))
        AverageRecordings.push_back(e->m_Recording);
    else if (const auto* e = dynamic_cast<const CEvtAveFPmax*>(&event))
        FPmax.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtAveFPfast*>(&event))
        FPfast.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtMessage*>(&event))
        Messages.push_back(*e);
    else if (const auto* e = dynamic_cast<const CEvtProgress*>(&event))
        Progress.push_back(*e);
    else if (dynamic_cast<const CEvtNewRawDataWell*>(&event))
        ++PlaybackSegments;
    else if (dynamic_cast<const CEvtNewRawData*>(&event))
        ++RawSegments;
}

PlateFolder::PlateFolder(const std::string& name, uint64_t seed, int wells, const std::string& doses,
                         double tWidthFactor)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process ID keeps test runs of other builds on the same machine apart.
    m_Dir =
        fs::temp_directory_path() / ("corvane-" + std::to_string(getpid()) + "-" +
                                     std::string(info->test_suite_name()) + "-" + info->name() + "-" + name);
    // Removes what an earlier run with the same name left behind, before new files are written.
    fs::remove_all(m_Dir);
    CSynthOptions options;
    options.outDir = m_Dir.string();
    options.name = name;
    options.seed = seed;
    options.wells = wells;
    options.doses = doses;
    // Eight seconds per recording, given in µs.
    options.recordingTimeUs = 8'000'000;
    options.tWidthFactor = tWidthFactor;
    m_Files = std::make_unique<CSynthFiles>(options);
    m_Files->Write();
}

PlateFolder::~PlateFolder()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_Dir, ec);
}

void RunAnalysis(CCorvaneControl& control, int64_t prePeak, int64_t average)
{
    CPropAnalyzer analyzer = Record<CPropAnalyzer>(control);
    analyzer.SetPreFPfastTime(prePeak);
    analyzer.SetFPAverageTime(average);
    // The analyzer times are applied before the step request below, which opens StepAverage.
    control.SetProperty(analyzer);
    CPropAnalyzerControl request = Record<CPropAnalyzerControl>(control);
    request.SetStepState(StepAverage, StateOpen);
    control.SetProperty(request);
    control.WaitForAnalysis();
}

CControlOptions HeadlessOptions()
{
    CControlOptions options;
    options.ProgramName = "Corvane";
    options.ProgramVersion = "9.8.7.0";
    options.Playback = false;
    return options;
}
