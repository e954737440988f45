/*
 * Models the recording plate: a grid of wells built from the plate geometry, compounds that each
 * own a list of well IDs, a dose series, and pipetting settings. SetDefaults and SetLayout rebuild
 * geometry, wells and compounds in that order, because the wells take their labels and channels
 * from the geometry and the default compounds look up well IDs by grid position. The well and
 * compound lookups all scan the vectors linearly and return the first match. Save and Load handle
 * the full plate. SaveCompound and LoadCompound handle a reduced form with one compound, and both
 * forms share the plate-shape fields read by LoadPlateShape.
 */
#include "CPropRecordPlate.h"

#include "CIniFile.h"
#include "CPvExceptions.h"
#include "XMLPersist.h"

#include <algorithm>

namespace {

// This text is the fallback that SetDefaults passes to the configuration lookup, and it is used
// directly when no configuration file is given.
const char* const kDefaultSeries = "0pM 100pM 1nM 10nM 100nM 1\xB5M 10\xB5M 100\xB5M";

// State 1 is the only state that excludes a well. Every usable-well query goes through this test.
bool IsUsableState(int32_t state)
{
    return state == 0 || state == 2;
}

// A one-character field is written as a string of that character and read
// back as the first character of the text (blank when the text is empty).
std::string CharText(char c)
{
    return std::string(1, c);
}

char FirstChar(const std::string& text)
{
    return text.empty() ? ' ' : text.front();
}

} // namespace

// Benchline selects the 6 x 9 MEA layout with manual pipetting and zero volumes. Every other mode
// selects 8 x 12 with six wells per compound.
void CPropRecordPlate::SetDefaults(const CIniFile* config, enSystemMode mode)
{
    if (mode == SystemBenchline) {
        m_Layout = LayoutMEA6x9;
        m_PlateRows = 6;
        m_PlateColumns = 9;
        m_PipetMode = PipetManual;
        m_MinWellsPerCompound = 1;
        m_StdVolume = StringToVolume("0 \xB5l");
        m_MaxVolume = StringToVolume("0 \xB5l");
        m_MixVolume = StringToVolume("0 \xB5l");
    } else {
        m_Layout = Layout8x12;
        m_PlateRows = 8;
        m_PlateColumns = 12;
        // Arrayline pipets manually; any other non-Benchline mode uses PipetSaveCompounds.
        m_PipetMode = mode == SystemArrayline ? PipetManual : PipetSaveCompounds;
        m_MinWellsPerCompound = 6;
        m_StdVolume = StringToVolume("200 \xB5l");
        m_MaxVolume = StringToVolume("350 \xB5l");
        m_MixVolume = StringToVolume("20 \xB5l");
    }
    // The geometry has to be rebuilt before BuildWells, which reads labels and channels from it.
    // BuildWells in turn has to run before BuildDefaultCompounds, which resolves well IDs by row
    // and column.
    m_Geometry.Build(m_Layout);
    BuildWells();
    BuildDefaultCompounds();
    // Last, so that a configured series that does not parse leaves a
    // complete plate (with the previous series) behind its exception.
    const std::string series =
        config ? config->GetValue("General", "Series", kDefaultSeries) : kDefaultSeries;
    // validate is false, so a configured series is only parsed; the ordering and ratio rules are
    // not checked.
    SetSeries(series, false);
}

// Each run of non-blank characters is one dose. For example, "0pM  100pM 1nM" gives three doses,
// and repeated blanks add nothing. Empty text gives an empty list, which is stored when validate
// is off and rejected with code 1 when it is on.
void CPropRecordPlate::SetSeries(const std::string& text, bool validate)
{
    std::vector<uint64_t> doses;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = text.find_first_not_of(' ', pos);
        if (begin == std::string::npos) {
            break;
        }
        std::size_t end = text.find(' ', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A token that StringToDose cannot convert throws here, before m_Series is touched.
        doses.push_back(StringToDose(text.substr(begin, end - begin)));
        pos = end;
    }
    if (validate) {
        ValidateSeries(doses);
    }
    // The series is replaced only after parsing and validation have both finished.
    m_Series = std::move(doses);
}

void CPropRecordPlate::ValidateSeries(const std::vector<uint64_t>& doses)
{
    // Twelve doses are accepted although the message names eleven: stored
    // series of twelve exist.
    if (doses.size() < 2 || doses.size() > 12) {
        throw CExcProperties(1);
    }
    // The doses must rise strictly. Equal neighbours, such as 100 and 100, throw code 2.
    for (std::size_t i = 1; i < doses.size(); ++i) {
        if (doses[i] <= doses[i - 1]) {
            throw CExcProperties(2);
        }
    }
    // The ratio test uses integer division. For 100 pM followed by 1000 pM, the quotient is 10 and
    // passes. For 100 followed by 150, it is 1 and throws code 3. For 100 followed by 6000, it is
    // 60 and throws code 4.
    for (std::size_t i = 1; i < doses.size(); ++i) {
        if (doses[i - 1] == 0) {
            continue; // the control dose has no ratio to the next one
        }
        const uint64_t quotient = doses[i] / doses[i - 1];
        if (quotient < 2) {
            throw CExcProperties(3);
        }
        if (quotient > 50) {
            throw CExcProperties(4);
        }
    }
}

std::vector<std::string> CPropRecordPlate::GetSeriesTexts() const
{
    std::vector<std::string> texts;
    texts.reserve(m_Series.size());
    for (uint64_t dose : m_Series) {
        texts.push_back(DoseToString(dose));
    }
    return texts;
}

// Unlike SetDefaults, this method takes the grid size from the geometry, then rebuilds the wells
// and compounds from it. Any loaded or hand-set wells and compounds are therefore discarded.
void CPropRecordPlate::SetLayout(enPlateLayout layout)
{
    m_Layout = layout;
    m_Geometry.Build(layout);
    // The grid follows the layout, so that every well has a label and a
    // channel in the geometry.
    m_PlateRows = m_Geometry.GetRows();
    m_PlateColumns = m_Geometry.GetColumns();
    BuildWells();
    BuildDefaultCompounds();
}

// Creates one well per grid cell, row by row. WellID is row * m_PlateColumns + column; on an 8 x
// 12 plate, row 2, column 3 is well 27.
void CPropRecordPlate::BuildWells()
{
    m_Wells.clear();
    int32_t id = 0;
    for (int32_t r = 0; r < m_PlateRows; ++r) {
        for (int32_t c = 0; c < m_PlateColumns; ++c) {
            CPlateWell well;
            well.WellID = id++;
            well.PlateRow = r;
            well.PlateColumn = c;
            well.Label = m_Geometry.GetLabel(r, c);
            // A cell for which the geometry returns a negative channel is stored with channel 0.
            well.ChID = std::max(m_Geometry.GetChannel(r, c), 0);
            well.State = 2;
            m_Wells.push_back(well);
        }
    }
    // On the MEA layout, rows 1 and 4 and columns 1, 4 and 7 give six electrodes in state 2. The
    // rest are set to 0.
    if (m_Layout == LayoutMEA6x9) {
        // Only the centre electrode of each 3 x 3 well is recorded.
        for (CPlateWell& well : m_Wells) {
            const bool centreRow = well.PlateRow == 1 || well.PlateRow == 4;
            const bool centreColumn = well.PlateColumn == 1 || well.PlateColumn == 4 || well.PlateColumn == 7;
            well.State = centreRow && centreColumn ? 2 : 0;
        }
    }
}

// Returns -1 when no well sits at that grid position.
int32_t CPropRecordPlate::WellIDAt(int32_t row, int32_t column) const
{
    for (const CPlateWell& well : m_Wells) {
        if (well.PlateRow == row && well.PlateColumn == column) {
            return well.WellID;
        }
    }
    return -1;
}

// 8 x 12 gives eight compounds, one per row of stock plate A, each filling columns 0 to 11 of its
// grid row. 16 x 6 gives sixteen compounds. The MEA layout gives one compound holding every well.
// Any other layout gives no compounds.
void CPropRecordPlate::BuildDefaultCompounds()
{
    m_Compounds.clear();
    int count = 0;
    if (m_Layout == Layout8x12) {
        count = 8;
    } else if (m_Layout == Layout16x6) {
        count = 16;
    } else if (m_Layout == LayoutMEA6x9) {
        count = 1;
    }
    for (int n = 0; n < count; ++n) {
        CPlateCompound compound;
        compound.CompoundID = n;
        int32_t gridRow = n;
        int32_t firstColumn = 0;
        int32_t lastColumn = 11;
        if (m_Layout == Layout8x12) {
            compound.StockPlateID = 'A';
            compound.StockPlateRow = n;
        } else if (m_Layout == Layout16x6) {
            compound.StockPlateID = n <= 7 ? 'A' : 'B';
            compound.StockPlateRow = n <= 7 ? n : n - 8;
            gridRow = compound.StockPlateRow;
            firstColumn = n <= 7 ? 0 : 6;
            lastColumn = n <= 7 ? 5 : 11;
        }
        if (m_Layout == LayoutMEA6x9) {
            compound.StockPlateID = ' ';
            compound.StockPlateRow = 0;
            for (const CPlateWell& well : m_Wells) {
                compound.Wells.push_back(well.WellID);
            }
        } else {
            // A column outside the current grid gives -1 and is skipped, so a compound can end up
            // with fewer wells than its column range.
            for (int32_t c = firstColumn; c <= lastColumn; ++c) {
                const int32_t id = WellIDAt(gridRow, c);
                if (id >= 0) {
                    compound.Wells.push_back(id);
                }
            }
        }
        m_Compounds.push_back(compound);
    }
}

const CPlateWell* CPropRecordPlate::GetWell(int32_t wellID) const
{
    for (const CPlateWell& well : m_Wells) {
        if (well.WellID == wellID) {
            return &well;
        }
    }
    return nullptr;
}

std::string CPropRecordPlate::GetWellLabel(int32_t wellID) const
{
    const CPlateWell* well = GetWell(wellID);
    return well ? well->Label : std::string();
}

int32_t CPropRecordPlate::GetWellID(const std::string& label) const
{
    for (const CPlateWell& well : m_Wells) {
        if (well.Label == label) {
            return well.WellID;
        }
    }
    return -1;
}

int32_t CPropRecordPlate::GetWellChannel(int32_t wellID) const
{
    const CPlateWell* well = GetWell(wellID);
    return well ? well->ChID : 0;
}

int32_t CPropRecordPlate::GetWellRow(int32_t wellID) const
{
    const CPlateWell* well = GetWell(wellID);
    return well ? well->PlateRow : 0;
}

int32_t CPropRecordPlate::GetWellColumn(int32_t wellID) const
{
    const CPlateWell* well = GetWell(wellID);
    return well ? well->PlateColumn : 0;
}

// BuildWells maps negative channels to 0, so a query for channel 0 can return a well that has no
// real channel.
int32_t CPropRecordPlate::GetWellIDOfChannel(int32_t channel) const
{
    for (const CPlateWell& well : m_Wells) {
        if (well.ChID == channel) {
            return well.WellID;
        }
    }
    return -1;
}

// Returns 0 for a position with no well, and 0 counts as usable in IsUsableState.
int32_t CPropRecordPlate::GetWellState(int32_t row, int32_t column) const
{
    for (const CPlateWell& well : m_Wells) {
        if (well.PlateRow == row && well.PlateColumn == column) {
            return well.State;
        }
    }
    return 0;
}

std::vector<int32_t> CPropRecordPlate::GetUsableWells() const
{
    std::vector<int32_t> ids;
    for (const CPlateWell& well : m_Wells) {
        if (IsUsableState(well.State)) {
            ids.push_back(well.WellID);
        }
    }
    return ids;
}

// A well listed under several compounds reports the first of them in list order.
int32_t CPropRecordPlate::GetCompoundIDOfWell(int32_t wellID) const
{
    for (const CPlateCompound& compound : m_Compounds) {
        if (std::find(compound.Wells.begin(), compound.Wells.end(), wellID) != compound.Wells.end()) {
            return compound.CompoundID;
        }
    }
    return NoCompound;
}

int32_t CPropRecordPlate::GetCompoundID(char stockPlateID, int32_t stockPlateRow) const
{
    for (const CPlateCompound& compound : m_Compounds) {
        if (compound.StockPlateID == stockPlateID && compound.StockPlateRow == stockPlateRow) {
            return compound.CompoundID;
        }
    }
    return NoCompound;
}

const CPlateCompound* CPropRecordPlate::GetCompound(int32_t compoundID) const
{
    for (const CPlateCompound& compound : m_Compounds) {
        if (compound.CompoundID == compoundID) {
            return &compound;
        }
    }
    return nullptr;
}

std::string CPropRecordPlate::GetCompoundLabel(int32_t compoundID) const
{
    const CPlateCompound* compound = GetCompound(compoundID);
    return compound ? compound->Label : std::string();
}

std::vector<int32_t> CPropRecordPlate::UsableWellsOf(const CPlateCompound& compound) const
{
    std::vector<int32_t> ids;
    for (int32_t id : compound.Wells) {
        const CPlateWell* well = GetWell(id);
        if (well && IsUsableState(well->State)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<int32_t> CPropRecordPlate::GetUsableWellsOfCompound(int32_t compoundID) const
{
    const CPlateCompound* compound = GetCompound(compoundID);
    return compound ? UsableWellsOf(*compound) : std::vector<int32_t>();
}

// Any negative index is treated as 0, so -1 and -5 both pick the first compound. An index at or
// past the end gives null, and so does an empty list.
const CPlateCompound* CPropRecordPlate::CompoundAt(int compoundIndex) const
{
    const std::size_t index = compoundIndex < 0 ? 0 : static_cast<std::size_t>(compoundIndex);
    return index < m_Compounds.size() ? &m_Compounds[index] : nullptr;
}

std::vector<int32_t> CPropRecordPlate::GetUsableWellsOfCompoundAt(int compoundIndex) const
{
    const CPlateCompound* compound = CompoundAt(compoundIndex);
    return compound ? UsableWellsOf(*compound) : std::vector<int32_t>();
}

// A compound whose wells are all in state 1, or whose IDs match no well, is left out.
std::vector<int32_t> CPropRecordPlate::GetUsableCompounds() const
{
    std::vector<int32_t> ids;
    for (const CPlateCompound& compound : m_Compounds) {
        if (!UsableWellsOf(compound).empty()) {
            ids.push_back(compound.CompoundID);
        }
    }
    return ids;
}

// ---- Persistence ----

namespace {

const char* const kElement = CPropRecordPlate::Element;

} // namespace

void CPropRecordPlate::SaveWell(CXMLArchive& ar, const CPlateWell& well)
{
    ar.BeginElement("Well");
    XMLSaveValue(ar, "WellID", well.WellID);
    XMLSaveValue(ar, "ChID", well.ChID);
    XMLSaveValue(ar, "Label", well.Label);
    XMLSaveValue(ar, "PlateColumn", well.PlateColumn);
    XMLSaveValue(ar, "PlateRow", well.PlateRow);
    XMLSaveValue(ar, "State", well.State);
    ar.EndElement();
}

// The element order written here is Layout, PlateID, grid size, Compounds, Wells, Series, then the
// volumes and pipetting mode. Load matches children by name, so the reader does not depend on this
// order.
void CPropRecordPlate::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "Layout", LayoutToString(m_Layout));
    XMLSaveValue(ar, "PlateID", CharText(m_PlateID));
    XMLSaveValue(ar, "PlateRows", m_PlateRows);
    XMLSaveValue(ar, "PlateColumns", m_PlateColumns);

    // Size is written for each list, and Load requires an element of this name to read it as a
    // list.
    ar.BeginElement("Compounds").AddAttribute("Size").WriteValue(static_cast<int>(m_Compounds.size()));
    for (const CPlateCompound& compound : m_Compounds) {
        ar.BeginElement("Compound");
        XMLSaveValue(ar, "CompoundID", compound.CompoundID);
        XMLSaveValue(ar, "Label", compound.Label);
        XMLSaveValue(ar, "StockPlateID", CharText(compound.StockPlateID));
        XMLSaveValue(ar, "StockPlateRow", compound.StockPlateRow);
        XMLSaveValueList(ar, "Wells", "WellID", compound.Wells);
        ar.EndElement();
    }
    ar.EndElement();

    ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(m_Wells.size()));
    for (const CPlateWell& well : m_Wells) {
        SaveWell(ar, well);
    }
    ar.EndElement();

    XMLSaveValueList(ar, "Series", "Dose", m_Series);
    XMLSaveValue(ar, "MaxVolume", m_MaxVolume);
    XMLSaveValue(ar, "MinWellsPerCompound", m_MinWellsPerCompound);
    XMLSaveValue(ar, "MixVolume", m_MixVolume);
    XMLSaveValue(ar, "PipetMode", PipetModeToString(m_PipetMode));
    XMLSaveValue(ar, "StdVolume", m_StdVolume);
    ar.EndElement();
}

// Writes Layout, PlateID and grid size just as Save does. Then come the chosen compound's ID and
// label directly under the plate element, followed by its wells, PipetMode and Series. The volumes
// and the other compounds are not written.
void CPropRecordPlate::SaveCompound(CXMLArchive& ar, int compoundIndex) const
{
    const CPlateCompound* compound = CompoundAt(compoundIndex);

    ar.BeginElement(kElement);
    XMLSaveValue(ar, "Layout", LayoutToString(m_Layout));
    XMLSaveValue(ar, "PlateID", CharText(m_PlateID));
    XMLSaveValue(ar, "PlateRows", m_PlateRows);
    XMLSaveValue(ar, "PlateColumns", m_PlateColumns);
    std::vector<const CPlateWell*> wells;
    // With no compound, the Wells list is still written, with Size 0, so LoadCompound finds an
    // empty list.
    if (compound) {
        XMLSaveValue(ar, "CompoundID", compound->CompoundID);
        XMLSaveValue(ar, "Label", compound->Label);
        for (int32_t id : compound->Wells) {
            if (const CPlateWell* well = GetWell(id)) {
                wells.push_back(well);
            }
        }
    }
    // Size counts the wells actually written: an ID of the compound with no
    // well on the plate is left out rather than written as a dangling entry.
    ar.BeginElement("Wells").AddAttribute("Size").WriteValue(static_cast<int>(wells.size()));
    for (const CPlateWell* well : wells) {
        SaveWell(ar, *well);
    }
    ar.EndElement();
    XMLSaveValue(ar, "PipetMode", PipetModeToString(m_PipetMode));
    XMLSaveValueList(ar, "Series", "Dose", m_Series);
    ar.EndElement();
}

// Unknown child names are ignored, and fields missing from the file keep their values in `well`.
void CPropRecordPlate::LoadWell(CXMLArchive& ar, CPlateWell& well)
{
    XMLLoadElement(ar, "Well", [&](const std::string& name) {
        if (name == "WellID") {
            ar.ReadValue(well.WellID);
        } else if (name == "ChID") {
            ar.ReadValue(well.ChID);
        } else if (name == "Label") {
            ar.ReadValue(well.Label);
        } else if (name == "PlateColumn") {
            ar.ReadValue(well.PlateColumn);
        } else if (name == "PlateRow") {
            ar.ReadValue(well.PlateRow);
        } else if (name == "State") {
            ar.ReadValue(well.State);
        }
    });
}

// The stock-plate letter is stored as text, and an empty text reads back as a blank.
void CPropRecordPlate::LoadCompoundEntry(CXMLArchive& ar, CPlateCompound& compound)
{
    XMLLoadElement(ar, "Compound", [&](const std::string& name) {
        std::string text;
        if (name == "CompoundID") {
            ar.ReadValue(compound.CompoundID);
        } else if (name == "Label") {
            ar.ReadValue(compound.Label);
        } else if (name == "StockPlateID") {
            if (ar.ReadValue(text)) {
                compound.StockPlateID = FirstChar(text);
            }
        } else if (name == "StockPlateRow") {
            ar.ReadValue(compound.StockPlateRow);
        } else if (name == "Wells") {
            XMLLoadNamedValues(ar, "WellID", compound.Wells);
        }
    });
}

// Reading a layout rebuilds only the geometry. The grid size comes from PlateRows and
// PlateColumns, and the wells come from the file, not from BuildWells.
bool CPropRecordPlate::LoadPlateShape(CXMLArchive& ar, const std::string& name)
{
    std::string text;
    if (name == "Layout") {
        if (ar.ReadValue(text)) {
            m_Layout = StringToLayout(text);
            m_Geometry.Build(m_Layout);
        }
    } else if (name == "PlateID") {
        if (ar.ReadValue(text)) {
            m_PlateID = FirstChar(text);
        }
    } else if (name == "PipetMode") {
        if (ar.ReadValue(text)) {
            m_PipetMode = StringToPipetMode(text);
        }
    } else if (name == "PlateRows") {
        ar.ReadValue(m_PlateRows);
    } else if (name == "PlateColumns") {
        ar.ReadValue(m_PlateColumns);
    } else {
        return false;
    }
    return true;
}

// Only the lists and fields present in the file are replaced. A plate element without a Compounds
// child, for example, keeps the current compounds.
void CPropRecordPlate::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (LoadPlateShape(ar, name)) {
            return;
        }
        if (name == "Compounds") {
            m_Compounds.clear();
            // An entry not named "Compound" still adds a default compound, so each list entry
            // keeps its position.
            XMLLoadList(ar, [&](int) {
                CPlateCompound compound;
                if (ar.GetName() == "Compound") {
                    LoadCompoundEntry(ar, compound);
                }
                m_Compounds.push_back(compound);
            });
        } else if (name == "Wells") {
            m_Wells.clear();
            // As with the compounds, an entry of another name adds a default well with ID 0.
            XMLLoadList(ar, [&](int) {
                CPlateWell well;
                if (ar.GetName() == "Well") {
                    LoadWell(ar, well);
                }
                // State 1 marks a well in the session that set it, never in a file.
                if (well.State == 1) {
                    well.State = 0;
                }
                m_Wells.push_back(well);
            });
        } else if (name == "Series") {
            // The series is taken as saved, without the checks that SetSeries applies.
            XMLLoadNamedValues(ar, "Dose", m_Series);
        } else if (name == "MaxVolume") {
            ar.ReadValue(m_MaxVolume);
        } else if (name == "MinWellsPerCompound") {
            ar.ReadValue(m_MinWellsPerCompound);
        } else if (name == "MixVolume") {
            ar.ReadValue(m_MixVolume);
        } else if (name == "StdVolume") {
            ar.ReadValue(m_StdVolume);
        }
    });
}

// The wells and compounds are reset before reading. The volumes, which this form does not hold,
// keep their current values. The series and plate shape change only when the file has them.
void CPropRecordPlate::LoadCompound(CXMLArchive& ar)
{
    m_Wells.clear();
    m_Compounds.assign(1, CPlateCompound());
    CPlateCompound& compound = m_Compounds.front();
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (LoadPlateShape(ar, name)) {
            return;
        }
        if (name == "CompoundID") {
            ar.ReadValue(compound.CompoundID);
        } else if (name == "Label") {
            ar.ReadValue(compound.Label);
        } else if (name == "Series") {
            XMLLoadNamedValues(ar, "Dose", m_Series);
        } else if (name == "Wells") {
            // The compound lists exactly the wells read, in the file's order
            // (state 1 is kept in this form).
            compound.Wells.clear();
            // Unlike Load, entries of another name are skipped, so every stored well is also
            // listed under the compound.
            XMLLoadList(ar, [&](int) {
                if (ar.GetName() != "Well") {
                    return;
                }
                CPlateWell well;
                LoadWell(ar, well);
                m_Wells.push_back(well);
                compound.Wells.push_back(well.WellID);
            });
        }
    });
}
