#pragma once

#include "CPvProperty.h"

#include <cstdint>
#include <string>
#include <vector>

// The pipetting robot that served an experiment, as recorded in its settings
// file. Carried through unchanged; nothing in the analysis depends on it.
// Persisted as the element "PropertyRobot".
class CPropRobot final : public CPvProperty
{
public:
    // The element the record is saved as.
    static constexpr const char* Element = "PropertyRobot";

    std::string RobotSerialNumber = "not read";
    std::string FirmwareVersion = "not read";
    std::string FirmwareDate = "not read";
    std::string IPAddress; // address and TCP port of the robot controller, as one text
    int32_t CleanerID = -1;
    int32_t WasteID = -1;
    int32_t TroughIDStockDilution = -1;
    int32_t TroughIDWellMedium = -1;
    std::vector<std::string> TroughMediumNames; // in trough order
    char StockPlateIDL8x12 = ' ';
    char StockPlateIDL16x6 = ' ';

    void Save(CXMLArchive& ar) const override;
    // Reads the children of "PropertyRobot" up to its end tag; fields whose
    // elements are missing keep their values.
    void Load(CXMLArchive& ar) override;
};
