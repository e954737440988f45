/*
 * Holds one well's analysis results: an averaged trace of sampleCount samples, two response maps
 * chosen by a value type, and FPfast measurements. They are saved to and loaded from XML through
 * CXMLArchive. Save writes only the well's child elements, and stops after the detection times
 * when there are none. Load walks tags with Next() until the "Well" end tag and dispatches on each
 * name, so sibling order mostly does not matter. The FPfast fields are the exception, since they
 * need FPfastDetected to be read first. Malformed list sizes drain the reader, so the load stops
 * at every level.
 */
#include "CResultsWell.h"

#include <charconv>

CResultsWell::CResultsWell(uint64_t dose, const std::string& label, unsigned long sampleCount, int64_t tick,
                           int64_t preFPfastTime)
    : WellLabel(label), Dose(dose), AveragePreFPfastTime(preFPfastTime), Average(sampleCount, 0.0),
      AverageTick(tick)
{
}

// Any valueType other than ValueNormalized, out-of-range values included, selects Responses.
std::map<enResponseType, CResponse>& CResultsWell::Select(int valueType)
{
    return valueType == ValueNormalized ? NormalizedResponses : Responses;
}

const std::map<enResponseType, CResponse>& CResultsWell::Select(int valueType) const
{
    return valueType == ValueNormalized ? NormalizedResponses : Responses;
}

void CResultsWell::SetResults(enResponseType type, int valueType, double value)
{
    // operator[] inserts a default CResponse when the type is absent, so setting a value also
    // creates the entry and writes its label from the type.
    CResponse& response = Select(valueType)[type];
    response.Label = ResponseTypeToString(type);
    response.Value = value;
}

double CResultsWell::GetResults(enResponseType type, int valueType) const
{
    const auto& responses = Select(valueType);
    auto it = responses.find(type);
    // find keeps the const map unchanged; a missing entry reads as 0.0, the same as a stored zero,
    // so ResultsExist is needed to tell them apart.
    return it == responses.end() ? 0.0 : it->second.Value;
}

bool CResultsWell::ResultsExist(enResponseType type, int valueType) const
{
    return Select(valueType).count(type) != 0;
}

void CResultsWell::ClearResponses()
{
    Responses.clear();
    NormalizedResponses.clear();
}

void CResultsWell::ClearNormalizedResponses()
{
    NormalizedResponses.clear();
}

double CResultsWell::GetAveVoltage(unsigned int i) const
{
    return i < Average.size() ? Average[i] : 0.0;
}

int64_t CResultsWell::GetAveTimeStamp(unsigned int i) const
{
    // The cast comes before adding 1 so that i = UINT_MAX does not wrap to 0. Example: i = 0,
    // AverageTick = 100 and AveragePreFPfastTime = 300 give 1 * 100 - 300 = -200, before the
    // FPfast.
    return (static_cast<int64_t>(i) + 1) * AverageTick - AveragePreFPfastTime;
}

// Assigning a default-constructed well resets every member, so Average becomes empty, not
// sampleCount zeros.
void CResultsWell::Clear()
{
    *this = CResultsWell();
}

namespace {

// The reader has stopped: an error, or the end of the document.
bool LoadEnded(const CXMLArchive& ar)
{
    // Depth 0 means the reader is back outside the root element; in either case further Next()
    // calls read nothing.
    return ar.GetError() != 0 || ar.GetDepth() == 0;
}

void SaveResponses(CXMLArchive& ar, const char* container,
                   const std::map<enResponseType, CResponse>& responses)
{
    // std::map is ordered, so entries are written in enResponseType order after the count.
    ar.BeginElement(container).AddAttribute("Size").WriteValue(static_cast<int>(responses.size()));
    for (const auto& [type, response] : responses)
        response.Save(ar);
    ar.EndElement();
}

void LoadResponses(CXMLArchive& ar, std::map<enResponseType, CResponse>& responses)
{
    int size = 0;
    // A missing or unreadable Size counts as zero entries, which clears the map and reads nothing.
    if (!ar.ReadListSize(size))
        size = 0;
    if (LoadEnded(ar))
        return;
    // The map is replaced, not merged; a stopped reader returns before this and leaves the old
    // entries in place.
    responses.clear();
    for (int i = 0; i < size && !LoadEnded(ar); ++i) {
        CResponse response;
        response.Load(ar);
        // Entries are keyed by their label text, not their position; two entries with the same
        // label leave the later one.
        responses[StringToResponseType(response.Label)] = response;
    }
}

// Stores the values of an "Ave" text at the front of `average`, at most
// average.size() of them. A value that does not read as a number reads as 0.
void ParseAverage(const std::string& text, std::vector<double>& average)
{
    // index counts stored values and pos marks the start of the next ';'-separated field.
    // Whichever runs out first ends the loop, so surplus fields are dropped and slots without a
    // field keep their prior value.
    size_t index = 0;
    size_t pos = 0;
    while (index < average.size() && pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t first = pos;
        // from_chars accepts neither leading blanks nor '+', so they are skipped first. Example: "
        // +1.5;2" stores 1.5, then 2.
        while (first < end && (text[first] == ' ' || text[first] == '\t' || text[first] == '+'))
            ++first;
        double value = 0.0;
        // Only a numeric prefix is parsed: "1.5x" gives 1.5. Non-numeric and out-of-range fields
        // both store 0.
        if (std::from_chars(text.data() + first, text.data() + end, value).ec != std::errc())
            value = 0.0;
        average[index++] = value;
        // For the last field, end == text.size(), so pos moves past the end and the loop stops.
        pos = end + 1;
    }
}

// Ends a load at malformed input: the rest of the document is skipped, so
// every enclosing load loop stops too.
void EndLoad(CXMLArchive& ar)
{
    // Next() returns false at the end or on an error, after which LoadEnded is true for this and
    // every enclosing loader.
    while (ar.Next()) {
    }
}

} // namespace

void CResultsWell::Save(CXMLArchive& ar) const
{
    ar.BeginElement("WellLabel").WriteValue(WellLabel).EndElement();
    ar.BeginElement("Dose").WriteValue(Dose).EndElement();

    ar.BeginElement("FPfastDetectionTimes")
        .AddAttribute("Size")
        .WriteValue(static_cast<int>(FPfastDetectionTimes.size()));
    for (int64_t time : FPfastDetectionTimes)
        ar.BeginElement("Time").WriteValue(time).EndElement();
    // Detection times are always written, even an empty list, so Load can distinguish zero times
    // from an absent element.
    ar.EndElement();
    // A well without detected FPs has nothing more worth keeping.
    if (FPfastDetectionTimes.empty())
        return;

    ar.BeginElement("AverageCount").WriteValue(AverageCount).EndElement();
    ar.BeginElement("AveragePreFPfastTime").WriteValue(AveragePreFPfastTime).EndElement();
    ar.BeginElement("AverageTick").WriteValue(AverageTick).EndElement();
    ar.BeginElement("Average").AddAttribute("Size").WriteValue(static_cast<int>(Average.size()));
    ar.BeginElement("Ave").WriteDouble6List(Average.data(), Average.size(), ';').EndElement();
    ar.EndElement();

    ar.BeginElement("FPfastDetected").WriteValue(FPfastDetected).EndElement();
    if (FPfastDetected) {
        ar.BeginElement("FPfastMaxAmp").WriteValue(FPfastMaxAmp).EndElement();
        ar.BeginElement("FPfastMaxAmpTimeStamp").WriteValue(FPfastMaxAmpTimeStamp).EndElement();
        ar.BeginElement("FPfastMinAmp").WriteValue(FPfastMinAmp).EndElement();
        ar.BeginElement("FPfastMinAmpTimeStamp").WriteValue(FPfastMinAmpTimeStamp).EndElement();
        ar.BeginElement("FPfastSlopeX0").WriteValue(FPfastSlopeX0).EndElement();
        ar.BeginElement("FPfastSlopeY0").WriteValue(FPfastSlopeY0).EndElement();
        ar.BeginElement("FPfastSlopeX1").WriteValue(FPfastSlopeX1).EndElement();
        ar.BeginElement("FPfastSlopeY1").WriteValue(FPfastSlopeY1).EndElement();
    } else {
        // An undetected well still writes the eight elements, empty. Load skips them because
        // FPfastDetected, written just before, is false by then.
        for (const char* name :
             {"FPfastMaxAmp", "FPfastMaxAmpTimeStamp", "FPfastMinAmp", "FPfastMinAmpTimeStamp",
              "FPfastSlopeX0", "FPfastSlopeY0", "FPfastSlopeX1", "FPfastSlopeY1"})
            ar.BeginElement(name).WriteValue(std::string()).EndElement();
    }
    // FPmaxType is stored as text and mapped back with StringToFPmaxType on load.
    ar.BeginElement("FPmaxType").WriteValue(FPmaxTypeToString(FPmaxType)).EndElement();
    SaveResponses(ar, "Responses", Responses);
    SaveResponses(ar, "NormalizedResponses", NormalizedResponses);
}

void CResultsWell::Load(CXMLArchive& ar)
{
    // Only these members are reset. The slope values, lists and maps keep whatever they held
    // unless the document supplies them, so load into a cleared or new well.
    FPfastDetected = false;
    FPfastMaxAmp = 0.0;
    FPfastMaxAmpTimeStamp = 0;
    FPfastMinAmp = 0.0;
    FPfastMinAmpTimeStamp = 0;
    FPmaxType = FPmaxUndefined;

    // End tags of child elements are skipped; only the first "Well" end tag stops the loop.
    while (ar.Next()) {
        const std::string& name = ar.GetName();
        if (ar.IsEndTag()) {
            if (name == "Well")
                break;
            continue;
        }
        if (name == "WellLabel") {
            ar.ReadValue(WellLabel);
        } else if (name == "Dose") {
            ar.ReadValue(Dose);
        } else if (name == "FPfastDetectionTimes") {
            int size = 0;
            if (!ar.ReadListSize(size))
                size = 0;
            if (LoadEnded(ar))
                return;
            // Grown while the tags are read, so the list never outgrows the document.
            FPfastDetectionTimes.clear();
            // Each iteration takes one tag, and anything other than a "Time" start tag adds 0. The
            // list gets at most Size entries, cut short only when the reader ends.
            for (int i = 0; i < size; ++i) {
                if (!ar.Next())
                    return;
                int64_t time = 0;
                if (ar.GetName() == "Time" && !ar.IsEndTag())
                    ar.ReadValue(time);
                FPfastDetectionTimes.push_back(time);
            }
        } else if (name == "AverageCount") {
            ar.ReadValue(AverageCount);
        } else if (name == "AveragePreFPfastTime") {
            ar.ReadValue(AveragePreFPfastTime);
        } else if (name == "AverageTick") {
            ar.ReadValue(AverageTick);
        } else if (name == "Average") {
            // Not ReadListSize: a sample can take as little as two bytes ("0;").
            int size = 0;
            if (!ar.ReadAttribute("Size", size))
                size = 0;
            // A negative size, or a positive one on an element with no children, is malformed and
            // ends the whole load.
            if (size < 0 || (size > 0 && ar.IsEmptyElement())) {
                EndLoad(ar);
                return;
            }
            std::string text;
            // "<Average Size="0"/>" has no "Ave" child to read.
            if (!ar.IsEmptyElement()) {
                if (!ar.Next())
                    return;
                // If the next tag is not "Ave", text stays empty, so any positive size fails the
                // length check below.
                if (ar.GetName() == "Ave" && !ar.IsEndTag())
                    ar.ReadValue(text);
            }
            // Every sample needs a character of the text at least: a larger
            // size is not what the document holds and must not be allocated.
            if (static_cast<size_t>(size) > text.size()) {
                EndLoad(ar);
                return;
            }
            // resize keeps earlier values below the old size and zero-fills the rest; ParseAverage
            // then overwrites from the front. Example: Size 3 with text "1;2" stores 1 and 2, and
            // slot 2 keeps its prior value, or 0 if newly added.
            Average.resize(static_cast<size_t>(size), 0.0);
            ParseAverage(text, Average);
        } else if (name == "FPfastDetected") {
            ar.ReadValue(FPfastDetected);
        } else if (FPfastDetected && name == "FPfastMaxAmp") {
            ar.ReadValue(FPfastMaxAmp);
        } else if (FPfastDetected && name == "FPfastMaxAmpTimeStamp") {
            ar.ReadValue(FPfastMaxAmpTimeStamp);
        } else if (FPfastDetected && name == "FPfastMinAmp") {
            ar.ReadValue(FPfastMinAmp);
        } else if (FPfastDetected && name == "FPfastMinAmpTimeStamp") {
            ar.ReadValue(FPfastMinAmpTimeStamp);
        } else if (FPfastDetected && name == "FPfastSlopeX0") {
            ar.ReadValue(FPfastSlopeX0);
        } else if (FPfastDetected && name == "FPfastSlopeY0") {
            ar.ReadValue(FPfastSlopeY0);
        } else if (FPfastDetected && name == "FPfastSlopeX1") {
            ar.ReadValue(FPfastSlopeX1);
        } else if (FPfastDetected && name == "FPfastSlopeY1") {
            ar.ReadValue(FPfastSlopeY1);
        } else if (name == "FPmaxType") {
            std::string text;
            ar.ReadValue(text);
            FPmaxType = StringToFPmaxType(text);
        } else if (name == "Responses") {
            LoadResponses(ar, Responses);
        } else if (name == "NormalizedResponses") {
            LoadResponses(ar, NormalizedResponses);
        }
    }
}
