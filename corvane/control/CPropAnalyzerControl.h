#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CPvProperty.h"

// The steps of the analyzer whose states drive the control panel. Key 7 is kept
// in the state map but never changed.
enum enAnalyzerStep {
    StepOpenFile = 0,
    StepPlayback = 3,
    StepAverage = 4,
    StepDetect = 5,
    StepAnalyze = 6,
    StepReport = 8,
};

// The controller's working state. Never written to a file.
class CPropAnalyzerControl : public CPvProperty
{
public:
    static constexpr int kNoStep = 9;

    // Stores the state only for a step already in the map and makes it the current step.
    void SetStepState(int step, int state);
    // The state of a step; 7 ("Stopped") for a step not in the map.
    int GetStepState(int step) const;
    // The first step in ascending order whose state is "Start", else 9.
    int GetRunningStep() const;

    std::string m_CompoundName = "Compound";
    std::string m_FilePath = "FileName";
    std::string m_RecordingDate;
    std::vector<std::string> m_Tasks;
    std::vector<int> m_Wells;     // well IDs of the current task
    std::vector<int64_t> m_Doses; // doses of the selected well, one per recording
    std::string m_CurrentTask = "Series";
    int m_SelectedWell = -1;
    int m_CurrentStep = kNoStep;
    std::map<int, int> m_StepStates{{StepOpenFile, 0}, {StepPlayback, 1}, {StepAverage, 0},
                                    {StepDetect, 0},   {StepAnalyze, 0},  {7, 0},
                                    {StepReport, 0}};
};
