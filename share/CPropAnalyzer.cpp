/*
 * Holds the parameters that steer the analysis, plus the per-task, per-recording and per-well
 * selections, and writes them to and reads them from an XML archive. SetDefaults resets the
 * parameters and drops all tasks. InitTask then creates the recordings of one task, and the
 * selection getters and setters reach a well through FindWell, which rejects unknown tasks,
 * recording indices out of range and unknown wells. Save and SaveWells both go through SaveRecord,
 * which writes nested Tasks, Task, Recordings, Recording, Wells and Well elements. Load walks the
 * same nesting through LoadTask, LoadRecording and LoadWell.
 */
#include "CPropAnalyzer.h"

#include "CIniFile.h"
#include "FileTime.h"
#include "XMLPersist.h"

#include <algorithm>
#include <utility>

namespace {

const char* const kElement = CPropAnalyzer::Element;

} // namespace

std::string FPAveIntervalTypeToString(enFPAveIntervalType type)
{
    switch (type) {
    case FPAveIntervalUserDefined:
        return "UserDefined";
    case FPAveIntervalHeartRateDefined:
        return "HeartRateDefined";
    default:
        return "Undefined";
    }
}

enFPAveIntervalType StringToFPAveIntervalType(std::string text)
{
    if (text == "UserDefined")
        return FPAveIntervalUserDefined;
    if (text == "HeartRateDefined")
        return FPAveIntervalHeartRateDefined;
    return FPAveIntervalUndefined;
}

std::string QTMethodToString(enQTMethod method)
{
    // Any value other than QTMethodPeakFit is written as "SlopeRuns".
    return method == QTMethodPeakFit ? "PeakFit" : "SlopeRuns";
}

enQTMethod StringToQTMethod(const std::string& text)
{
    return text == "PeakFit" ? QTMethodPeakFit : QTMethodSlopeRuns;
}

CAnalyzeWell::CAnalyzeWell()
{
    // The keys of Selections come from GetResponseTypes here and never from a file. LoadWell and
    // SetSelection only update keys that already exist.
    for (enResponseType type : GetResponseTypes())
        Selections[type] = SelectionAutomatic;
}

void CPropAnalyzer::SetDefaults(const CIniFile* ini)
{
    if (ini != nullptr)
        m_Operator = ini->GetValue("Company", "Operator", "");
    m_AnalyzingDate = 0;
    m_FPAveIntervalType = FPAveIntervalUserDefined;
    m_FPAveHRDefinedFactor = 0.7;
    // Every task and its selections are discarded, so InitTask has to be called again before any
    // selection lookup succeeds.
    m_Tasks.clear();
    // SetPreFPfastTime first measures against the old FPAverageTime. SetFPAverageTime then
    // recomputes from 600000 and 50000, so FPmaxSearchEnd ends up as 600000 - 50000 = 550000
    // whatever it was before.
    SetPreFPfastTime(50000);
    SetFPAverageTime(600000);
    m_FPSlopeInterval = 20000;
    m_FPfastAmplitude = -0.00006;
    m_FPfastAutoAdjust = true;
    m_FPfastAutoAdjustFactor = -10.0;
    m_FPfastAutoAdjustTime = 1000000;
    m_FPfastRiseTimeMin = 100;
    m_FPfastRiseTimeMax = 700;
    m_FPfastSlopeRangeMin = 10;
    m_FPfastSlopeRangeMax = 90;
    m_QTMethod = QTMethodSlopeRuns;
}

void CPropAnalyzer::SetPreFPfastTime(int64_t t)
{
    m_PreFPfastTime = t;
    m_FPmaxSearchEnd = SaturatedDifference(m_FPAverageTime, t);
}

void CPropAnalyzer::SetFPAverageTime(int64_t t)
{
    m_FPAverageTime = t;
    m_FPmaxSearchEnd = SaturatedDifference(t, m_PreFPfastTime);
}

void CPropAnalyzer::InitTask(enTask task, int recordingCount, const std::vector<int32_t>& wellIDs)
{
    CAnalyzeRecording recording;
    for (int32_t id : wellIDs)
        recording[id] = CAnalyzeWell();
    // A negative count gives zero recordings. Each recording gets its own copy of the same well
    // map, a repeated ID in wellIDs yields a single well, and any earlier entry for the task is
    // replaced.
    m_Tasks[task] = CAnalyzeTask(static_cast<size_t>(std::max(recordingCount, 0)), recording);
}

const CAnalyzeWell* CPropAnalyzer::FindWell(enTask task, int recording, int32_t wellID) const
{
    const auto t = m_Tasks.find(task);
    // The negative check comes before the conversion to size_t, so index -1 fails here and never
    // becomes a large unsigned value.
    if (t == m_Tasks.end() || recording < 0 || static_cast<size_t>(recording) >= t->second.size())
        return nullptr;
    const CAnalyzeRecording& wells = t->second[static_cast<size_t>(recording)];
    const auto w = wells.find(wellID);
    return w == wells.end() ? nullptr : &w->second;
}

CAnalyzeWell* CPropAnalyzer::FindWell(enTask task, int recording, int32_t wellID)
{
    // The non-const overload reuses the const lookup. The object itself is non-const here, so the
    // returned well may be modified.
    return const_cast<CAnalyzeWell*>(std::as_const(*this).FindWell(task, recording, wellID));
}

bool CPropAnalyzer::GetAnalyze(enTask task, int recording, int32_t wellID) const
{
    const CAnalyzeWell* well = FindWell(task, recording, wellID);
    return well != nullptr && well->Analyze;
}

void CPropAnalyzer::SetAnalyze(enTask task, int recording, int32_t wellID, bool analyze)
{
    // An unknown task, recording or well changes nothing and gives no signal.
    if (CAnalyzeWell* well = FindWell(task, recording, wellID))
        well->Analyze = analyze;
}

enSelection CPropAnalyzer::GetSelection(enTask task, int recording, int32_t wellID, enResponseType type) const
{
    const CAnalyzeWell* well = FindWell(task, recording, wellID);
    if (well == nullptr)
        return SelectionUndefined;
    const auto s = well->Selections.find(type);
    return s == well->Selections.end() ? SelectionUndefined : s->second;
}

void CPropAnalyzer::SetSelection(enTask task, int recording, int32_t wellID, enResponseType type,
                                 enSelection selection)
{
    CAnalyzeWell* well = FindWell(task, recording, wellID);
    if (well == nullptr)
        return;
    // Only a response type the well already holds is changed; no new key is added.
    const auto s = well->Selections.find(type);
    if (s != well->Selections.end())
        s->second = selection;
}

int CPropAnalyzer::GetRecordingCount(enTask task) const
{
    const auto t = m_Tasks.find(task);
    return t == m_Tasks.end() ? 0 : static_cast<int>(t->second.size());
}

void CPropAnalyzer::Save(CXMLArchive& ar) const
{
    SaveRecord(ar, nullptr);
}

void CPropAnalyzer::SaveWells(CXMLArchive& ar, const std::vector<int32_t>& wellIDs) const
{
    SaveRecord(ar, &wellIDs);
}

namespace {

void SaveWell(CXMLArchive& ar, int32_t id, const CAnalyzeWell& well)
{
    ar.BeginElement("Well");
    XMLSaveValue(ar, "WellID", id);
    XMLSaveValue(ar, "Analyze", well.Analyze);
    ar.BeginElement("Responses").AddAttribute("Size").WriteValue(static_cast<int>(well.Selections.size()));
    for (const auto& [type, selection] : well.Selections)
        XMLSaveValue(ar, ResponseTypeToString(type), SelectionToString(selection));
    ar.EndElement();
    ar.EndElement();
}

} // namespace

void CPropAnalyzer::SaveRecord(CXMLArchive& ar, const std::vector<int32_t>* wellIDs) const
{
    // Save is const but stamps the time through the mutable field, so after saving, the object
    // carries the date that was written.
    m_AnalyzingDate = GetFileTimeNow();

    ar.BeginElement(kElement);
    XMLSaveValue(ar, "Operator", m_Operator);
    XMLSaveValue(ar, "Program", m_Program);
    XMLSaveValue(ar, "ProgramVersion", m_ProgramVersion);
    XMLSaveValue(ar, "AnalyzingDate", m_AnalyzingDate);
    // The readable form is written for people only; Load reads the numeric AnalyzingDate and
    // ignores this element.
    XMLSaveValue(ar, "AnalyzingDateString", FormatFileTime(m_AnalyzingDate));

    ar.BeginElement("AnalyzeSettings");
    // Each Size attribute is the number of child elements that follow it.
    ar.BeginElement("Tasks").AddAttribute("Size").WriteValue(static_cast<int>(m_Tasks.size()));
    for (const auto& [task, recordings] : m_Tasks) {
        ar.BeginElement("Task");
        XMLSaveValue(ar, "TaskName", TaskToString(task));
        ar.BeginElement("Recordings").AddAttribute("Size").WriteValue(static_cast<int>(recordings.size()));
        for (size_t r = 0; r < recordings.size(); ++r) {
            const CAnalyzeRecording& wells = recordings[r];
            ar.BeginElement("Recording");
            // This inner element is also named "Recording"; LoadRecording skips it and relies on
            // file order instead.
            XMLSaveValue(ar, "Recording", static_cast<int32_t>(r));
            if (wellIDs == nullptr) {
                ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(wells.size()));
                for (const auto& [id, well] : wells)
                    SaveWell(ar, id, well);
            } else {
                // The listed wells that the record holds, in list order, each once.
                std::vector<int32_t> ids;
                for (int32_t id : *wellIDs) {
                    // The duplicate check searches the list so far, and IDs not held by this
                    // recording are dropped.
                    if (wells.count(id) != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
                        ids.push_back(id);
                }
                ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(ids.size()));
                for (int32_t id : ids)
                    SaveWell(ar, id, wells.at(id));
            }
            ar.EndElement(); // Wells
            ar.EndElement(); // Recording
        }
        ar.EndElement(); // Recordings
        ar.EndElement(); // Task
    }
    ar.EndElement(); // Tasks
    ar.EndElement(); // AnalyzeSettings

    XMLSaveValue(ar, "FPAveIntervalType", FPAveIntervalTypeToString(m_FPAveIntervalType));
    XMLSaveValue(ar, "FPAveHRDefinedFactor", m_FPAveHRDefinedFactor);
    XMLSaveValue(ar, "PreFPfastTime", m_PreFPfastTime);
    XMLSaveValue(ar, "FPAverageTime", m_FPAverageTime);
    XMLSaveValue(ar, "FPmaxSearchBegin", m_FPmaxSearchBegin);
    XMLSaveValue(ar, "FPmaxSearchEnd", m_FPmaxSearchEnd);
    XMLSaveValue(ar, "FPSlopeInterval", m_FPSlopeInterval);
    XMLSaveValue(ar, "FPfastAutoAdjust", m_FPfastAutoAdjust);
    XMLSaveValue(ar, "FPfastAutoAdjustFactor", m_FPfastAutoAdjustFactor);
    XMLSaveValue(ar, "FPfastAutoAdjustTime", m_FPfastAutoAdjustTime);
    XMLSaveValue(ar, "FPfastAmplitude", m_FPfastAmplitude);
    XMLSaveValue(ar, "FPfastRiseTimeMin", m_FPfastRiseTimeMin);
    XMLSaveValue(ar, "FPfastRiseTimeMax", m_FPfastRiseTimeMax);
    XMLSaveValue(ar, "FPfastSlopeRangeMin", m_FPfastSlopeRangeMin);
    XMLSaveValue(ar, "FPfastSlopeRangeMax", m_FPfastSlopeRangeMax);
    if (m_QTMethod != QTMethodSlopeRuns)
        XMLSaveValue(ar, "QTMethod", QTMethodToString(m_QTMethod));
    ar.EndElement();
}

namespace {

// The reader stands on a <Well> start tag. False when the well names no ID.
bool LoadWell(CXMLArchive& ar, int32_t& id, CAnalyzeWell& well)
{
    // The "|| haveID" keeps the result true once one WellID has been read, even if a later WellID
    // element fails to read.
    bool haveID = false;
    XMLLoadElement(ar, "Well", [&](const std::string& name) {
        if (name == "WellID") {
            haveID = ar.ReadValue(id) || haveID;
        } else if (name == "Analyze") {
            ar.ReadValue(well.Analyze);
        } else if (name == "Responses") {
            XMLLoadList(ar, [&](int) {
                // Only the response types the record already holds are taken.
                for (auto& [type, selection] : well.Selections) {
                    std::string text;
                    // A child whose name matches no held response type is not read at all.
                    if (ar.GetName() == ResponseTypeToString(type) && ar.ReadValue(text))
                        selection = StringToSelection(text);
                }
            });
        }
    });
    return haveID;
}

// The reader stands on the outer <Recording> start tag of one recording record.
CAnalyzeRecording LoadRecording(CXMLArchive& ar)
{
    CAnalyzeRecording wells;
    // The inner <Recording> element holds the index, which the order already gives.
    XMLLoadElement(ar, "Recording", [&](const std::string& name) {
        if (name != "Wells")
            return;
        XMLLoadList(ar, [&](int) {
            if (ar.GetName() != "Well")
                return;
            int32_t id = 0;
            CAnalyzeWell well;
            // Wells without an ID are dropped, and a repeated ID overwrites the well read before
            // it.
            if (LoadWell(ar, id, well))
                wells[id] = std::move(well);
        });
    });
    return wells;
}

// The reader stands on a <Task> start tag.
void LoadTask(CXMLArchive& ar, std::map<enTask, CAnalyzeTask>& tasks)
{
    std::string taskName;
    CAnalyzeTask recordings;
    bool haveRecordings = false;
    XMLLoadElement(ar, "Task", [&](const std::string& name) {
        if (name == "TaskName") {
            ar.ReadValue(taskName);
        } else if (name == "Recordings") {
            haveRecordings = true;
            XMLLoadList(ar, [&](int) {
                // Recordings are appended in file order. Any child with another name is skipped.
                if (ar.GetName() == "Recording")
                    recordings.push_back(LoadRecording(ar));
            });
        }
    });
    // A Task with no Recordings element leaves the map unchanged. A later task with the same name
    // replaces an earlier one.
    if (haveRecordings)
        tasks[StringToTask(taskName)] = std::move(recordings);
}

} // namespace

void CPropAnalyzer::LoadAnalyzeSettings(CXMLArchive& ar)
{
    XMLLoadElement(ar, "AnalyzeSettings", [&](const std::string& name) {
        if (name != "Tasks")
            return;
        // m_Tasks is not cleared first, so tasks held before Load but missing from the file stay
        // as they were.
        XMLLoadList(ar, [&](int) {
            if (ar.GetName() == "Task")
                LoadTask(ar, m_Tasks);
        });
    });
}

void CPropAnalyzer::Load(CXMLArchive& ar)
{
    // Children are matched by name, in any order. Names not listed here, such as
    // AnalyzingDateString, are skipped.
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "Operator") {
            ar.ReadValue(m_Operator);
        } else if (name == "Program") {
            ar.ReadValue(m_Program);
        } else if (name == "ProgramVersion") {
            ar.ReadValue(m_ProgramVersion);
        } else if (name == "AnalyzingDate") {
            ar.ReadValue(m_AnalyzingDate);
        } else if (name == "FPAveIntervalType") {
            std::string text;
            if (ar.ReadValue(text))
                m_FPAveIntervalType = StringToFPAveIntervalType(text);
        } else if (name == "AnalyzeSettings") {
            LoadAnalyzeSettings(ar);
        } else if (name == "FPAveHRDefinedFactor") {
            ar.ReadValue(m_FPAveHRDefinedFactor);
        } else if (name == "PreFPfastTime") {
            // Reading the intervals directly leaves FPmaxSearchEnd as it was. For example, after
            // SetDefaults it stays 550000 even if the file gives PreFPfastTime 100000.
            ar.ReadValue(m_PreFPfastTime);
        } else if (name == "FPAverageTime") {
            ar.ReadValue(m_FPAverageTime);
        } else if (name == "FPSlopeInterval") {
            ar.ReadValue(m_FPSlopeInterval);
        } else if (name == "FPfastAutoAdjust") {
            ar.ReadValue(m_FPfastAutoAdjust);
        } else if (name == "FPfastAutoAdjustFactor") {
            ar.ReadValue(m_FPfastAutoAdjustFactor);
        } else if (name == "FPfastAutoAdjustTime") {
            ar.ReadValue(m_FPfastAutoAdjustTime);
        } else if (name == "FPfastAmplitude") {
            ar.ReadValue(m_FPfastAmplitude);
        } else if (name == "FPfastRiseTimeMin") {
            ar.ReadValue(m_FPfastRiseTimeMin);
        } else if (name == "FPfastRiseTimeMax") {
            ar.ReadValue(m_FPfastRiseTimeMax);
        } else if (name == "FPfastSlopeRangeMin") {
            ar.ReadValue(m_FPfastSlopeRangeMin);
        } else if (name == "FPfastSlopeRangeMax") {
            ar.ReadValue(m_FPfastSlopeRangeMax);
        } else if (name == "QTMethod") {
            // Save leaves this element out for the slope-run search. An object that is already set
            // to PeakFit therefore keeps PeakFit when it loads a slope-run record.
            std::string text;
            if (ar.ReadValue(text))
                m_QTMethod = StringToQTMethod(text);
        }
    });
}
