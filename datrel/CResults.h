#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CResultsTask.h"
#include "CXMLArchive.h"
#include "PvGlobal.h"

// Everything the analysis of one compound's raw data file produces, per task,
// recording (dose) and well. Recording indexes are zero-based and equal the
// raw data file's recording numbers. Pointers returned by the getters stay
// valid until the task is replaced by Init or Load, or removed by Clear.
class CResults
{
public:
    int CompoundID = 0;
    std::map<enTask, CResultsTask> Tasks;
    // Shape of the averaged FP given to the wells that Init creates.
    unsigned long AverageSampleCount = 0;
    int64_t AverageTick = 0;          // microseconds
    int64_t AveragePreFPfastTime = 0; // microseconds

    // Used by later Init calls; existing wells keep theirs.
    void SetFPAverage(unsigned long sampleCount, int64_t tick, int64_t preFPfastTime);
    // Replaces the task's results by one recording per dose, each with one well
    // per ID; the i-th label belongs to the i-th ID.
    void Init(int compoundID, enTask task, const std::string& taskName, const std::vector<uint64_t>& doses,
              const std::vector<int>& wellIDs, const std::vector<std::string>& wellLabels);

    std::vector<enTask> GetTasks() const;
    CResultsTask* GetTaskResults(enTask task);
    const CResultsTask* GetTaskResults(enTask task) const;
    int GetRecordingCount(enTask task) const;
    // Null when the task is absent or the index is outside 0 .. count - 1.
    CResultsRecording* GetRecording(enTask task, int recording);
    const CResultsRecording* GetRecording(enTask task, int recording) const;
    std::vector<int> GetWellIDs(enTask task, int recording) const;
    CResultsWell* GetWellResults(enTask task, int recording, int wellID);
    const CResultsWell* GetWellResults(enTask task, int recording, int wellID) const;

    void SetCompoundResults(enTask task, int recording, enResponseType type, double mean, double stdDev,
                            unsigned long samples);
    void ClearCompoundResults(enTask task, int recording, enResponseType type);

    int GetCompoundID() const { return CompoundID; }
    // Removes all tasks; CompoundID and the average shape stay.
    void Clear() { Tasks.clear(); }

    // The "Results" element.
    void Save(CXMLArchive& ar) const;
    // Reads up to and including the "Results" end tag; tasks absent from the
    // document stay, a task in it replaces the stored one.
    void Load(CXMLArchive& ar);
};
