#pragma once

#include <string>

class CISettingsReader;

// Why the settings document the reader has just read from `path` cannot be
// the base of an analysis, or empty. A document without its "Settings"
// element "cannot be read" (empty, garbage, another encoding, a folder); a
// readable one must hold the recording format (12 or 16 bits), the plate
// with its doses, a positive Tick and a positive VoltPerADStep. Without them
// an analysis would run on default values and save empty results as if
// they were good ones.
std::string CheckSettingsForAnalysis(const std::string& path, const CISettingsReader& reader);
