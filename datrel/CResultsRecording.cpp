/*
 * Builds a recording's wells from parallel lists of IDs and labels. Saves the recording as a
 * "Recording" element with Dose, a sized NormalizedResponses list and a sized Wells list. Loading
 * reads each list's Size attribute and then loads that many items, stopping early if the archive
 * reports an error or its depth drops to zero. Save writes each well's WellID right after the
 * "Well" start tag, and Load depends on that order to read the ID by position before passing the
 * rest to CResultsWell::Load.
 */
#include "CResultsRecording.h"

CResultsRecording::CResultsRecording(uint64_t dose, const std::vector<int>& wellIDs,
                                     const std::vector<std::string>& wellLabels, unsigned long sampleCount,
                                     int64_t tick, int64_t preFPfastTime)
    : Dose(dose)
{
    // Static so the reference below can bind to it when labels run out. For example, 3 IDs with 2
    // labels give the third well an empty label.
    static const std::string noLabel;
    for (size_t i = 0; i < wellIDs.size(); ++i) {
        const std::string& label = i < wellLabels.size() ? wellLabels[i] : noLabel;
        // A repeated ID overwrites the earlier well, so the map can end up with fewer wells than
        // IDs were given.
        Wells[wellIDs[i]] = CResultsWell(dose, label, sampleCount, tick, preFPfastTime);
    }
}

void CResultsRecording::Clear()
{
    Dose = 0;
    Wells.clear();
    NormalizedResponses.clear();
}

void CResultsRecording::ClearResponses()
{
    NormalizedResponses.clear();
}

bool CResultsRecording::ResultsExist(enResponseType type) const
{
    return NormalizedResponses.count(type) != 0;
}

namespace {

// The reader has stopped: an error, or the end of the document.
bool LoadEnded(const CXMLArchive& ar)
{
    return ar.GetError() != 0 || ar.GetDepth() == 0;
}

} // namespace

void CResultsRecording::Save(CXMLArchive& ar) const
{
    ar.BeginElement("Recording");
    ar.BeginElement("Dose").WriteValue(Dose).EndElement();
    ar.BeginElement("NormalizedResponses")
        .AddAttribute("Size")
        .WriteValue(static_cast<int>(NormalizedResponses.size()));
    for (const auto& [type, mean] : NormalizedResponses)
        mean.Save(ar);
    ar.EndElement();
    ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(Wells.size()));
    for (const auto& [id, well] : Wells) {
        ar.BeginElement("Well");
        ar.BeginElement("WellID").WriteValue(id).EndElement();
        well.Save(ar);
        ar.EndElement();
    }
    ar.EndElement();
    ar.EndElement();
}

void CResultsRecording::Load(CXMLArchive& ar)
{
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (name == "Recording")
                break;
            continue;
        }
        if (name == "Dose") {
            ar.ReadValue(Dose);
        } else if (name == "NormalizedResponses") {
            int size = 0;
            // A failed size read is treated as an empty list.
            if (!ar.ReadListSize(size))
                size = 0;
            if (LoadEnded(ar))
                return;
            // Cleared only once the list is reached, so a document without NormalizedResponses
            // keeps the existing means.
            NormalizedResponses.clear();
            for (int i = 0; i < size && !LoadEnded(ar); ++i) {
                CResponseMean mean;
                mean.Load(ar);
                // Keyed by the type parsed from Label, so the order of the saved entries does not
                // matter, and a repeated label keeps only the last entry.
                NormalizedResponses[StringToResponseType(mean.Label)] = mean;
            }
        } else if (name == "Wells") {
            int size = 0;
            if (!ar.ReadListSize(size))
                size = 0;
            if (LoadEnded(ar))
                return;
            // An empty container ("/>") has no end tag of its own to consume.
            const bool hasEndTag = !ar.IsEmptyElement();
            for (int i = 0; i < size; ++i) {
                // The "Well" start tag, then its "WellID", which directly follows it.
                if (!ar.Next() || !ar.Next())
                    return;
                int wellID = 0;
                ar.ReadValue(wellID);
                CResultsWell well;
                well.Load(ar);
                // Wells is not cleared before loading, so loaded wells are merged into the
                // existing ones by ID.
                Wells[wellID] = std::move(well);
                if (LoadEnded(ar))
                    return;
            }
            if (hasEndTag && !ar.Next())
                return;
        }
    }
}
