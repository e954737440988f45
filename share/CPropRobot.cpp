/*
 * Stores the robot record as the element CPropRobot::Element and reads it back field by field
 * through XMLLoadElement. Texts and integers go straight through XMLSaveValue and ReadValue. The
 * two stock plate letters are written as one-character texts and rebuilt by ReadLetter. The medium
 * names travel as a list of MediumName items. A child that is absent from the file leaves its
 * field untouched.
 */
#include "CPropRobot.h"

#include "XMLPersist.h"

#include <utility>

namespace {

const char* const kElement = CPropRobot::Element;

// A stock plate letter is stored as a one-character text. The reader drops
// leading blanks, so the blank letter comes back as an empty text.
void ReadLetter(CXMLArchive& ar, char& letter)
{
    std::string text;
    // On a failed read the letter keeps its value; characters after the first are dropped.
    if (ar.ReadValue(text))
        letter = text.empty() ? ' ' : text[0];
}

} // namespace

void CPropRobot::Save(CXMLArchive& ar) const
{
    ar.BeginElement(kElement);
    XMLSaveValue(ar, "RobotSerialNumber", RobotSerialNumber);
    XMLSaveValue(ar, "FirmwareVersion", FirmwareVersion);
    XMLSaveValue(ar, "FirmwareDate", FirmwareDate);
    XMLSaveValue(ar, "IPAddress", IPAddress);
    XMLSaveValue(ar, "CleanerID", CleanerID);
    XMLSaveValue(ar, "WasteID", WasteID);
    XMLSaveValue(ar, "TroughIDStockDilution", TroughIDStockDilution);
    XMLSaveValue(ar, "TroughIDWellMedium", TroughIDWellMedium);
    XMLSaveValueList(ar, "TroughMediumNames", "MediumName", TroughMediumNames);
    // std::string(1, c) writes a blank letter as " ", which ReadLetter turns back into ' '.
    XMLSaveValue(ar, "StockPlateIDL8x12", std::string(1, StockPlateIDL8x12));
    XMLSaveValue(ar, "StockPlateIDL16x6", std::string(1, StockPlateIDL16x6));
    ar.EndElement();
}

void CPropRobot::Load(CXMLArchive& ar)
{
    XMLLoadElement(ar, kElement, [&](const std::string& name) {
        if (name == "RobotSerialNumber") {
            ar.ReadValue(RobotSerialNumber);
        } else if (name == "FirmwareVersion") {
            ar.ReadValue(FirmwareVersion);
        } else if (name == "FirmwareDate") {
            ar.ReadValue(FirmwareDate);
        } else if (name == "IPAddress") {
            ar.ReadValue(IPAddress);
        } else if (name == "CleanerID") {
            ar.ReadValue(CleanerID);
        } else if (name == "WasteID") {
            ar.ReadValue(WasteID);
        } else if (name == "TroughIDStockDilution") {
            ar.ReadValue(TroughIDStockDilution);
        } else if (name == "TroughIDWellMedium") {
            ar.ReadValue(TroughIDWellMedium);
        } else if (name == "StockPlateIDL8x12") {
            ReadLetter(ar, StockPlateIDL8x12);
        } else if (name == "StockPlateIDL16x6") {
            ReadLetter(ar, StockPlateIDL16x6);
        } else if (name == "TroughMediumNames") {
            // The list holds exactly "Size" entries, filled from the MediumName items.
            std::vector<std::string> names;
            // Every item pushes exactly one entry, and an item not named MediumName adds an empty
            // text, so the entry count matches the item count.
            const bool complete = XMLLoadList(ar, [&](int) {
                std::string medium;
                if (ar.GetName() == "MediumName")
                    ar.ReadValue(medium);
                names.push_back(std::move(medium));
            });
            // A list that stops early still replaces the names if it yielded any entry. An
            // incomplete empty list keeps the old names, while a complete empty one clears them.
            if (complete || !names.empty())
                TroughMediumNames = std::move(names);
        }
    });
}
