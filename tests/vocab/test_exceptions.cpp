/*
 * Checks the exception classes: each code of the conversion and the properties exception maps to a
 * fixed message, and codes outside the table fall back to a generic text. It also checks that a
 * thrown exception can be caught and copied through its base class or through std::exception. The
 * message tables are walked row by row, building one exception per code and comparing GetCode and
 * GetMsg. The last test raises errors both through the conversion helpers and through direct
 * throws.
 */
#include "CPvExceptions.h"
#include "PvGlobal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expected pairing of an exception code with the text GetMsg must return; code 0 expects the
// empty string.
struct MessageCase
{
    int code;
    const char* message;
};

// Codes 1 to 10 have their own texts; 11 and -1 probe the fallback on both sides of the range, so
// a code outside the table is expected to give the same unknown-error text.
const MessageCase kConversionMessages[] = {
    {0, ""},
    {1, "Tessaplex exception! \nDose out of range."},
    {2, "Tessaplex exception! \nError in series definition."},
    {3, "Tessaplex exception! \nVolume out of range."},
    {4, "Tessaplex exception! \nError in volume string."},
    {5, "Tessaplex exception! \nVoltage out of range."},
    {6, "Tessaplex exception! \nError in voltage string."},
    {7, "Tessaplex exception! \nRate out of range."},
    {8, "Tessaplex exception! \nError in rate string."},
    {9, "Tessaplex exception! \nTime out of range."},
    {10, "Tessaplex exception! \nError in Time string."},
    {11, "Tessaplex: Unknown error occured"},
    {-1, "Tessaplex: Unknown error occured"},
};

// Properties codes run 1 to 4; 5 and -3 check just above and below the range, and their generic
// text differs in wording from the conversion fallback.
const MessageCase kPropertiesMessages[] = {
    {0, ""},
    {1, "Tessaplex exception! \nCompound series must consist of 2 - 11 doses"},
    {2, "Tessaplex exception! \nCompound series has wrong order"},
    {3, "Tessaplex exception! \nDifference between two successive doses is too small"},
    {4, "Tessaplex exception! \nDifference between two successive doses is too large"},
    {5, "Tessaplex: Unknown Exception."},
    {-3, "Tessaplex: Unknown Exception."},
};

TEST(PvExceptions, ConversionMessageTable)
{
    for (const auto& c : kConversionMessages) {
        CExcConversion e(c.code);
        EXPECT_EQ(e.GetCode(), c.code);
        // The streamed code names the failing row, which the two compared strings alone would not
        // show.
        EXPECT_EQ(e.GetMsg(), c.message) << "code " << c.code;
    }
}

TEST(PvExceptions, PropertiesMessageTable)
{
    for (const auto& c : kPropertiesMessages) {
        CExcProperties e(c.code);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(e.GetMsg(), c.message) << "code " << c.code;
    }
}

TEST(PvExceptions, CaughtThroughTheBaseKeepsCodeAndMessage)
{
    try {
        // Thrown as the derived type and caught by const reference to the base, so the copy below
        // is a CPvExceptions sliced from it that must still hold the code and message.
        throw CExcProperties(2);
    } catch (const CPvExceptions& e) {
        const CPvExceptions copy = e; // value semantics: both members are copied
        EXPECT_EQ(copy.GetCode(), 2);
        EXPECT_EQ(copy.GetMsg(), "Tessaplex exception! \nCompound series has wrong order");
        return;
    }
    FAIL() << "not caught as CPvExceptions";
}

// A caller that catches std::exception misses none of them: a conversion error
// used to slip past such a catch and end the program.
TEST(PvExceptions, EveryKindIsAStdExceptionWithItsMessage)
{
    // Each row pairs a function that must throw with the text what() must return; the capture-less
    // lambdas convert to plain function pointers.
    const struct
    {
        void (*raise)();
        const char* message;
    } cases[] = {
        {[] { DoseToString(1000000000000ULL); }, "Tessaplex exception! \nDose out of range."},
        {[] { StringToDose("1 M"); }, "Tessaplex exception! \nError in series definition."},
        {[] { VoltageToString(1000.0); }, "Tessaplex exception! \nVoltage out of range."},
        {[] { StringToRate("5 GHz"); }, "Tessaplex exception! \nError in rate string."},
        {[] { throw CExcProperties(1); },
         "Tessaplex exception! \nCompound series must consist of 2 - 11 doses"},
        {[] { throw CPvExceptions(42, "text"); }, "text"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // ADD_FAILURE rather than FAIL, so a row that throws nothing does not stop the
            // remaining rows.
            ADD_FAILURE() << "nothing thrown for " << c.message;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            // Confirms that what reached the std::exception handler is one of the program's own
            // exception types, not another standard exception carrying the same text.
            EXPECT_NE(dynamic_cast<const CPvExceptions*>(&e), nullptr) << c.message;
        }
    }
}

} // namespace
