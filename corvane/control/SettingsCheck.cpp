/*
 * Checks a settings document that a reader has already parsed. It returns one sentence naming
 * every item an analysis still needs, or an empty string when nothing is missing. A document
 * without its Settings section is reported on its own, before any other check.
 */
#include "SettingsCheck.h"

#include <cmath>
#include <vector>

#include "CISettingsReader.h"
#include "CodePage.h"

std::string CheckSettingsForAnalysis(const std::string& path, const CISettingsReader& reader)
{
    if (!reader.HasSection("Settings"))
        return "The settings file " + PathText(path) + " cannot be read.";
    const CPropRecording& recording = *reader.GetRecordingProperty();
    const CPropRecordPlate& plate = *reader.GetRecordPlateProperty();
    std::vector<std::string> missing;
    const bool hasRecording = reader.HasSection("PropertyRecording");
    // Besides its own test, each recording check also fails when the PropertyRecording section is
    // absent, so values from a missing section never pass. Only the formats 12 and 16 are
    // accepted.
    if (!hasRecording || (recording.GetDataFormat() != 12 && recording.GetDataFormat() != 16))
        missing.push_back("the recording format");
    if (!reader.HasSection("PropertyRecordPlate"))
        missing.push_back("the plate");
    else if (plate.GetSeries().empty())
        missing.push_back("the doses");
    if (!hasRecording || recording.GetTick() <= 0)
        missing.push_back("a positive Tick");
    const double scale = recording.GetVoltPerADStep();
    if (!hasRecording || !std::isfinite(scale) || scale <= 0.0)
        missing.push_back("a positive VoltPerADStep");
    if (missing.empty())
        return {};
    std::string text = "The settings file " + PathText(path) + " lacks ";
    // This joins the items with commas and a final "and". With the plate and the Tick missing, the
    // text ends "lacks the plate and a positive Tick."; with three items it reads "A, B and C.".
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return text + ".";
}
