/*
 * Holds a compound's analysis results as a map from task to CResultsTask. Lookups go task, then
 * recording index, then well ID, and each one returns null as soon as a step misses. Init builds a
 * task's recordings and wells from doses and well IDs, using the FP-average shape last passed to
 * SetFPAverage, so SetFPAverage must come first for that shape to apply. Compound-level means are
 * set or cleared per recording and response type. Save writes the tasks in enTask key order inside
 * "Results", and Load merges the tasks it reads, keyed by their parsed task names.
 */
#include "CResults.h"

void CResults::SetFPAverage(unsigned long sampleCount, int64_t tick, int64_t preFPfastTime)
{
    AverageSampleCount = sampleCount;
    AverageTick = tick;
    AveragePreFPfastTime = preFPfastTime;
}

void CResults::Init(int compoundID, enTask task, const std::string& taskName,
                    const std::vector<uint64_t>& doses, const std::vector<int>& wellIDs,
                    const std::vector<std::string>& wellLabels)
{
    CompoundID = compoundID;
    // operator[] creates the slot for a new task, and the assignment then replaces any earlier
    // recordings completely, which invalidates pointers into them.
    CResultsTask& entry = Tasks[task];
    entry = CResultsTask(doses, wellIDs, wellLabels, AverageSampleCount, AverageTick, AveragePreFPfastTime);
    // Set after the assignment because the CResultsTask constructor does not fill TaskName.
    entry.TaskName = taskName;
}

std::vector<enTask> CResults::GetTasks() const
{
    std::vector<enTask> tasks;
    for (const auto& [task, results] : Tasks)
        tasks.push_back(task);
    return tasks;
}

CResultsTask* CResults::GetTaskResults(enTask task)
{
    auto it = Tasks.find(task);
    return it == Tasks.end() ? nullptr : &it->second;
}

const CResultsTask* CResults::GetTaskResults(enTask task) const
{
    auto it = Tasks.find(task);
    return it == Tasks.end() ? nullptr : &it->second;
}

int CResults::GetRecordingCount(enTask task) const
{
    const CResultsTask* results = GetTaskResults(task);
    return results ? static_cast<int>(results->Recordings.size()) : 0;
}

const CResultsRecording* CResults::GetRecording(enTask task, int recording) const
{
    const CResultsTask* results = GetTaskResults(task);
    // The index is checked for being negative before the size_t comparison, so -1 is rejected here
    // instead of wrapping to a huge value.
    if (!results || recording < 0 || static_cast<size_t>(recording) >= results->Recordings.size())
        return nullptr;
    return &results->Recordings[static_cast<size_t>(recording)];
}

CResultsRecording* CResults::GetRecording(enTask task, int recording)
{
    // The const overload does the lookup and bounds check. Casting its result back is allowed
    // because this overload is only reached through a non-const object.
    return const_cast<CResultsRecording*>(static_cast<const CResults*>(this)->GetRecording(task, recording));
}

std::vector<int> CResults::GetWellIDs(enTask task, int recording) const
{
    std::vector<int> ids;
    if (const CResultsRecording* rec = GetRecording(task, recording)) {
        for (const auto& [id, well] : rec->Wells)
            ids.push_back(id);
    }
    return ids;
}

const CResultsWell* CResults::GetWellResults(enTask task, int recording, int wellID) const
{
    const CResultsRecording* rec = GetRecording(task, recording);
    if (!rec)
        return nullptr;
    auto it = rec->Wells.find(wellID);
    return it == rec->Wells.end() ? nullptr : &it->second;
}

CResultsWell* CResults::GetWellResults(enTask task, int recording, int wellID)
{
    return const_cast<CResultsWell*>(
        static_cast<const CResults*>(this)->GetWellResults(task, recording, wellID));
}

void CResults::SetCompoundResults(enTask task, int recording, enResponseType type, double mean, double stdDev,
                                  unsigned long samples)
{
    CResultsRecording* rec = GetRecording(task, recording);
    if (!rec)
        return;
    // operator[] adds the entry when it is absent, so the first call creates it and later calls
    // overwrite it. Label is rebuilt from the type each time.
    CResponseMean& entry = rec->NormalizedResponses[type];
    entry.Label = ResponseTypeToString(type);
    entry.normMean = mean;
    entry.normStdDev = stdDev;
    entry.Samples = samples;
}

void CResults::ClearCompoundResults(enTask task, int recording, enResponseType type)
{
    if (CResultsRecording* rec = GetRecording(task, recording))
        rec->NormalizedResponses.erase(type);
}

void CResults::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Results");
    for (const auto& [task, results] : Tasks)
        results.Save(ar);
    ar.EndElement();
}

void CResults::Load(CXMLArchive& ar)
{
    // Consumes archive events up to the "Results" end tag. Other end tags are passed over, and
    // elements other than "Task" are ignored.
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (name == "Results")
                break;
            continue;
        }
        if (name == "Results" && ar.IsEmptyElement())
            break; // "<Results/>": no tasks and no end tag
        if (name == "Task") {
            CResultsTask task;
            task.Load(ar);
            // The key comes from the loaded TaskName, not from the element's position. If two
            // "Task" elements carry the same name, the later one wins, and an existing task of
            // that kind is replaced.
            Tasks[StringToTask(task.TaskName)] = std::move(task);
        }
    }
}
