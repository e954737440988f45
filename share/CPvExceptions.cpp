/*
 * Maps the numeric codes of two exception kinds to their message texts and passes the code and its
 * text to the CPvExceptions base. Each kind has its own table, so the same number gives different
 * texts in the two kinds. Codes outside a table fall to a generic text, so every int32_t value
 * yields a message.
 */
#include "CPvExceptions.h"

namespace {

std::string ConversionMessage(int32_t code)
{
    switch (code) {
    case 0:
        // Code 0 carries no message text.
        return "";
    case 1:
        return "Tessaplex exception! \nDose out of range.";
    case 2:
        return "Tessaplex exception! \nError in series definition.";
    case 3:
        return "Tessaplex exception! \nVolume out of range.";
    case 4:
        return "Tessaplex exception! \nError in volume string.";
    case 5:
        return "Tessaplex exception! \nVoltage out of range.";
    case 6:
        return "Tessaplex exception! \nError in voltage string.";
    case 7:
        return "Tessaplex exception! \nRate out of range.";
    case 8:
        return "Tessaplex exception! \nError in rate string.";
    case 9:
        return "Tessaplex exception! \nTime out of range.";
    case 10:
        return "Tessaplex exception! \nError in Time string.";
    // Negative codes and codes above 10 end here.
    default:
        return "Tessaplex: Unknown error occured";
    }
}

std::string PropertiesMessage(int32_t code)
{
    switch (code) {
    case 0:
        return "";
    case 1:
        return "Tessaplex exception! \nCompound series must consist of 2 - 11 doses";
    case 2:
        return "Tessaplex exception! \nCompound series has wrong order";
    case 3:
        return "Tessaplex exception! \nDifference between two successive doses is too small";
    case 4:
        return "Tessaplex exception! \nDifference between two successive doses is too large";
    default:
        // Negative codes and codes above 4 end here.
        return "Tessaplex: Unknown Exception.";
    }
}

} // namespace

// The message is built from the code before the base constructor runs, so the stored code and its
// text always match.
CExcConversion::CExcConversion(int32_t code) : CPvExceptions(code, ConversionMessage(code)) {}

CExcProperties::CExcProperties(int32_t code) : CPvExceptions(code, PropertiesMessage(code)) {}
