/*
 * Builds one CResultsRecording per dose, all with the same well IDs, labels and FP shape. Saves
 * and loads the task as a "Task" element holding TaskName and a sized Recordings list.
 */
#include "CResultsTask.h"

CResultsTask::CResultsTask(const std::vector<uint64_t>& doses, const std::vector<int>& wellIDs,
                           const std::vector<std::string>& wellLabels, unsigned long sampleCount,
                           int64_t tick, int64_t preFPfastTime)
{
    // Recording indexes follow the order of the doses. For example, doses {0, 10, 100} give
    // recordings 0, 1 and 2 with those doses.
    Recordings.reserve(doses.size());
    for (uint64_t dose : doses)
        Recordings.emplace_back(dose, wellIDs, wellLabels, sampleCount, tick, preFPfastTime);
}

void CResultsTask::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Task");
    ar.BeginElement("TaskName").WriteValue(TaskName).EndElement();
    ar.BeginElement("Recordings").AddAttribute("Size").WriteValue(static_cast<int>(Recordings.size()));
    for (const CResultsRecording& recording : Recordings)
        recording.Save(ar);
    ar.EndElement();
    ar.EndElement();
}

void CResultsTask::Load(CXMLArchive& ar)
{
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (name == "Task")
                break;
            continue;
        }
        if (name == "TaskName") {
            ar.ReadValue(TaskName);
        } else if (name == "Recordings") {
            int size = 0;
            if (!ar.ReadListSize(size))
                size = 0;
            if (ar.GetError() != 0)
                return;
            // Existing recordings are dropped only once a Recordings list is found. Each loaded
            // recording is appended, so indexes follow document order.
            Recordings.clear();
            // The loop stops early on an archive error or when depth is back to zero, which can
            // leave fewer recordings than the Size attribute gave.
            for (int i = 0; i < size && ar.GetError() == 0 && ar.GetDepth() != 0; ++i) {
                CResultsRecording recording;
                recording.Load(ar);
                Recordings.push_back(std::move(recording));
            }
        }
    }
}
