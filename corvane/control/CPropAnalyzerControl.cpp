/*
 * Looks up step states in m_StepStates. A write to an unknown step is ignored, and a read of one
 * returns StateStopped.
 */
#include "CPropAnalyzerControl.h"

#include "PvGlobal.h"

void CPropAnalyzerControl::SetStepState(int step, int state)
{
    auto it = m_StepStates.find(step);
    if (it == m_StepStates.end())
        return;
    it->second = state;
    m_CurrentStep = step;
}

int CPropAnalyzerControl::GetStepState(int step) const
{
    auto it = m_StepStates.find(step);
    return it == m_StepStates.end() ? static_cast<int>(StateStopped) : it->second;
}

int CPropAnalyzerControl::GetRunningStep() const
{
    // std::map iterates its keys in ascending order, so the lowest step in StateStart wins.
    for (const auto& [step, state] : m_StepStates) {
        if (state == StateStart)
            return step;
    }
    return kNoStep;
}
