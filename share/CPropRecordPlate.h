#pragma once

#include "CPlateGeometry.h"
#include "CPvProperty.h"
#include "PvGlobal.h"

#include <cstdint>
#include <string>
#include <vector>

class CIniFile;

// One compound of the plate and the wells that receive it.
class CPlateCompound
{
public:
    std::string Label;
    std::vector<int32_t> Wells; // well IDs in the compound's order
    int32_t CompoundID = 0;
    char StockPlateID = ' ';
    int32_t StockPlateRow = 0;
};

// One well (or, on MEA plates, one electrode) of the plate.
class CPlateWell
{
public:
    int32_t WellID = 0; // running index in creation order, row by row
    std::string Label;  // from the geometry: "A1", "C7" ...
    int32_t ChID = 0;   // recording channel
    int32_t PlateColumn = 0;
    int32_t PlateRow = 0;
    // 0 or 2: usable; 1: left out of the usable-well lookups. A loaded
    // record never keeps 1 (see Load).
    int32_t State = 0;
};

// The recording plate of an experiment: layout and geometry, wells,
// compounds, the dose series applied to every compound and the pipetting
// volumes (microlitres, carried for the robot, not interpreted here).
// A value type: copies carry their own wells and compounds.
class CPropRecordPlate : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyRecordPlate";

    // Value the compound lookups return when nothing matches.
    static constexpr int32_t NoCompound = 0xFFFF;

    // Sets layout, grid, pipetting mode and volumes for a system mode, the
    // series from section "General", key "Series" of the configuration file
    // (or the built-in default text without one), and rebuilds geometry,
    // wells and default compounds. A configured series that is no dose list
    // throws CExcConversion (code 2) and leaves the previous series.
    void SetDefaults(const CIniFile* config, enSystemMode mode);

    // Parses blank-separated dose texts ("0pM 100pM 1nM"). Throws
    // CExcConversion (code 2) for a text that is no dose, and with validate
    // set CExcProperties (codes 1 to 4) when the series breaks a rule; the
    // series is replaced only on success.
    void SetSeries(const std::string& text, bool validate);
    std::vector<std::string> GetSeriesTexts() const;
    const std::vector<uint64_t>& GetSeries() const { return m_Series; }

    // Stores the layout and rebuilds geometry, grid size, wells and the
    // default compounds.
    void SetLayout(enPlateLayout layout);
    enPlateLayout GetLayout() const { return m_Layout; }
    const CPlateGeometry& GetGeometry() const { return m_Geometry; }

    // Lookups over the wells.
    std::string GetWellLabel(int32_t wellID) const;          // empty when absent
    int32_t GetWellID(const std::string& label) const;       // -1 when absent
    int32_t GetWellChannel(int32_t wellID) const;            // 0 when absent
    int32_t GetWellRow(int32_t wellID) const;                // 0 when absent
    int32_t GetWellColumn(int32_t wellID) const;             // 0 when absent
    int32_t GetWellIDOfChannel(int32_t channel) const;       // -1 when absent
    int32_t GetWellState(int32_t row, int32_t column) const; // 0 when absent
    const CPlateWell* GetWell(int32_t wellID) const;         // null when absent
    // Wells in state 0 or 2 (the wells marked for analysis), in plate order.
    std::vector<int32_t> GetUsableWells() const;

    // Lookups over the compounds.
    int32_t GetCompoundIDOfWell(int32_t wellID) const;                     // NoCompound when absent
    int32_t GetCompoundID(char stockPlateID, int32_t stockPlateRow) const; // NoCompound when absent
    std::string GetCompoundLabel(int32_t compoundID) const;                // empty when absent
    const CPlateCompound* GetCompound(int32_t compoundID) const;           // null when absent
    // Usable wells of a compound, in the compound's order.
    std::vector<int32_t> GetUsableWellsOfCompound(int32_t compoundID) const;
    // The same for the compound at a position of the compound list (-1: the
    // first), as SaveCompound picks it; empty outside the list.
    std::vector<int32_t> GetUsableWellsOfCompoundAt(int compoundIndex) const;
    // IDs of the compounds with at least one usable well, in compound order.
    std::vector<int32_t> GetUsableCompounds() const;

    // Plain access.
    char GetPlateID() const { return m_PlateID; }
    void SetPlateID(char id) { m_PlateID = id; }
    enPipetMode GetPipetMode() const { return m_PipetMode; }
    void SetPipetMode(enPipetMode mode) { m_PipetMode = mode; }
    void SetSeries(const std::vector<uint64_t>& doses) { m_Series = doses; }
    uint32_t GetStdVolume() const { return m_StdVolume; }
    void SetStdVolume(uint32_t ul) { m_StdVolume = ul; }
    uint32_t GetMaxVolume() const { return m_MaxVolume; }
    void SetMaxVolume(uint32_t ul) { m_MaxVolume = ul; }
    uint32_t GetMixVolume() const { return m_MixVolume; }
    void SetMixVolume(uint32_t ul) { m_MixVolume = ul; }
    uint32_t GetMinWellsPerCompound() const { return m_MinWellsPerCompound; }
    void SetMinWellsPerCompound(uint32_t n) { m_MinWellsPerCompound = n; }
    int32_t GetPlateRows() const { return m_PlateRows; }
    void SetPlateRows(int32_t rows) { m_PlateRows = rows; }
    int32_t GetPlateColumns() const { return m_PlateColumns; }
    void SetPlateColumns(int32_t columns) { m_PlateColumns = columns; }
    const std::vector<CPlateCompound>& GetCompounds() const { return m_Compounds; }
    void SetCompounds(const std::vector<CPlateCompound>& compounds) { m_Compounds = compounds; }
    const std::vector<CPlateWell>& GetWells() const { return m_Wells; }
    void SetWells(const std::vector<CPlateWell>& wells) { m_Wells = wells; }

    void Save(CXMLArchive& ar) const override;
    void Load(CXMLArchive& ar) override;

    // Writes the plate restricted to one compound (by index into the
    // compound list; -1 means the first): the compound's ID and label sit
    // directly under the plate element and only its wells are written.
    // An index outside the list writes the plate with no compound fields
    // and no wells.
    void SaveCompound(CXMLArchive& ar, int compoundIndex) const;
    // Reads the form SaveCompound writes: afterwards the plate holds that
    // compound only, and exactly its wells.
    void LoadCompound(CXMLArchive& ar);

private:
    void BuildWells();
    void BuildDefaultCompounds();
    int32_t WellIDAt(int32_t row, int32_t column) const;
    static void ValidateSeries(const std::vector<uint64_t>& doses);
    static void SaveWell(CXMLArchive& ar, const CPlateWell& well);
    static void LoadWell(CXMLArchive& ar, CPlateWell& well);
    static void LoadCompoundEntry(CXMLArchive& ar, CPlateCompound& compound);
    // Reads the plate's layout, ID, pipetting mode or grid size when `name` is
    // one of them, as both document forms hold them; false for other names.
    bool LoadPlateShape(CXMLArchive& ar, const std::string& name);
    const CPlateCompound* CompoundAt(int compoundIndex) const;
    std::vector<int32_t> UsableWellsOf(const CPlateCompound& compound) const;

    CPlateGeometry m_Geometry;
    char m_PlateID = ' ';
    enPlateLayout m_Layout = static_cast<enPlateLayout>(0);
    enPipetMode m_PipetMode = static_cast<enPipetMode>(0);
    std::vector<uint64_t> m_Series; // pM, ascending; 0 pM is the control
    uint32_t m_StdVolume = 0;
    uint32_t m_MaxVolume = 0;
    uint32_t m_MixVolume = 0;
    std::vector<CPlateCompound> m_Compounds;
    uint32_t m_MinWellsPerCompound = 0;
    int32_t m_PlateRows = 0;
    int32_t m_PlateColumns = 0;
    std::vector<CPlateWell> m_Wells;
};
