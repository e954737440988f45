#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CRateEndpoints.h"

// The endpoints of one well at one dose. Texts in the program's code page;
// amplitudes in volts, slopes in microvolts per microsecond, times in
// microseconds (the table shows them in the units its header names).
struct CWellDoseEndpoints
{
    std::string File; // raw data file
    std::string Compound;
    int WellID = 0;
    std::string Well;  // label, "A1"
    uint64_t Dose = 0; // picomolar
    bool Analysed = false;
    int Beats = 0;        // detected Na peaks
    CRateEndpoints Rate;  // QT-corrected when a QT was measured
    std::string QTMethod; // "SlopeRuns" or "PeakFit"
    std::string QTSelection;
    std::string TWave; // FPmax type of the QT
    bool HasNa = false;
    double NaAmplitude = 0.0;
    double NaSlope = 0.0;
    // Normalized responses in percent of the first dose; NaN where there is none.
    double NaAmplitudePercent = 0.0;
    double NaSlopePercent = 0.0;
    double QTPercent = 0.0;
};

// One field of the table: its type and value, and the text the CSV table
// shows. The workbook and the Python package take the types and the full
// values; the CSV table shows numbers with a fixed number of decimals.
struct CTableField
{
    enum enKind { FieldText, FieldPath, FieldInteger, FieldNumber, FieldBoolean };
    enKind Kind = FieldText;
    bool Missing = false; // no value: an empty field, NA / NaN
    std::string Utf8;     // Text: UTF-8; Path: as the file system names it
    int64_t Integer = 0;  // Integer; Boolean 0 or 1
    double Value = 0.0;   // Number
    int Decimals = 0;     // Number: the decimals of the CSV table

    // The field as the CSV table writes it.
    std::string Csv() const;
};

// A tidy table for spreadsheets, R and pandas: one comma-separated row per well
// and dose, a header of plain lower-case names with their units, UTF-8, a point
// as decimal separator whatever the locale, and empty fields where a value is
// missing (read as NA / NaN).
class CEndpointTable
{
public:
    static std::string Header();
    static std::string Row(const CWellDoseEndpoints& row);
    // The header's names, in order, and the fields of a row, one per name:
    // what every other form of the table (workbook, DataFrame) is made of.
    static std::vector<std::string> Columns();
    static std::vector<CTableField> Fields(const CWellDoseEndpoints& row);
    // The dose's text in the program's code page ("10nM"); a dose beyond
    // the texts as its picomolar ("2000000000000pM").
    static std::string DoseText(uint64_t dose);
    // Writes the header and the rows; false with a message when the file cannot be written.
    static bool Write(const std::string& path, const std::vector<CWellDoseEndpoints>& rows,
                      std::string& error);
};
