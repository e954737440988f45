// Segment headers are read through views of their bytes (TextOf, FirstValueOf)
// instead of a parsed field: both readings must agree on every field,
// including the odd ones a damaged file holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "CRawDataField.h"

namespace {

// A field of 2 to widths + 1 bytes, each drawn from the alphabet.
std::string RandomField(std::mt19937& rng, const std::string& alphabet, int widths)
{
    const int width = 2 + static_cast<int>(rng() % static_cast<unsigned>(widths));
    std::string field(static_cast<size_t>(width), '\0');
    for (char& c : field)
        c = alphabet[rng() % alphabet.size()];
    return field;
}

} // namespace

TEST(RawDataFieldView, AgreesWithTheParsedFieldOnAnyBytes)
{
    // Keys, values, every delimiter, NULs anywhere and a missing CR LF.
    const std::string alphabet = std::string("ab19-+ .=:\r\n") + '\0';
    std::mt19937 rng(17);
    for (int i = 0; i < 200000; ++i) {
        const std::string field = RandomField(rng, alphabet, 20);
        const int width = static_cast<int>(field.size());
        const CRawDataField parsed(field.data(), width);
        ASSERT_EQ(CRawDataField::TextOf(field.data(), width), parsed.GetText()) << i;
        ASSERT_EQ(std::string(CRawDataField::FirstValueOf(field.data(), width)), parsed.GetString()) << i;
    }
}

TEST(RawDataFieldView, ReadsTheFieldsOfASegmentHeader)
{
    struct Case
    {
        std::string bytes;
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {std::string("Size=1000") + std::string(39, '\0') + "\r\n", "Size=1000", "1000"},
        {std::string("FPosNextSegmentHdr=-1") + std::string(27, '\0') + "\r\n", "FPosNextSegmentHdr=-1",
         "-1"},
        {std::string("Type=Well") + std::string(39, '\0') + "\r\n", "Type=Well", "Well"},
        {std::string("AuxIDs") + std::string(42, '\0') + "\r\n", "AuxIDs", ""},
        {std::string("ID==:7:8\r\n"), "ID==:7:8", "7"}, // a run of delimiters is one
        {std::string("ID=7\r\nID=8\r\n"), "ID=7", "7"}, // no NUL: the text ends at the first CR LF
        {std::string("ID=\r\n"), "ID=", ""},            // a key and "=" alone
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.bytes.size());
        EXPECT_EQ(CRawDataField::TextOf(c.bytes.data(), width), c.text) << c.text;
        EXPECT_EQ(CRawDataField::FirstValueOf(c.bytes.data(), width), c.value) << c.text;
    }
}

// The numbers of a segment header are read at once where a field has the
// common form "Key=digits"; every other form is read token by token. Both
// must give what the conversion of the first value gives, on any bytes.
TEST(RawDataFieldView, NumbersAgreeWithTheConvertedFirstValueOnAnyBytes)
{
    const std::string alphabet = std::string("ab0123456789-+ .=:\r\n") + '\0';
    std::mt19937 rng(19);
    for (int i = 0; i < 200000; ++i) {
        std::string field = RandomField(rng, alphabet, 30);
        const int width = static_cast<int>(field.size());
        if (i % 2 == 0) {
            // Mostly the common form, with something odd after the digits.
            const std::string digits = std::to_string(rng() % 1000000000000ULL);
            const std::string head = "ID=" + digits;
            field.replace(0, std::min(head.size(), field.size()), head.substr(0, field.size()));
        }
        const std::string_view value = CRawDataField::FirstValueOf(field.data(), width);
        ASSERT_EQ(CRawDataField::FirstInt64Of(field.data(), width), CRawDataField::ToInt64(value)) << i;
        ASSERT_EQ(CRawDataField::FirstIntOf(field.data(), width), CRawDataField::ToInt(value)) << i;
    }
}

TEST(RawDataFieldView, ReadsTheNumbersOfASegmentHeader)
{
    struct Case
    {
        std::string bytes;
        int64_t value;
        int asInt;
    };
    const std::string pad(30, '\0');
    const Case cases[] = {
        {"Size=1000" + pad + "\r\n", 1000, 1000},
        {"FPosNextSegmentHdr=-1" + pad, -1, -1},
        {"TimeTo=99900\r\n", 99900, 99900},
        {"TimeFrom=+12" + pad, 12, 12},                   // a plus sign is read
        {"TimeFrom= 12" + pad, 12, 12},                   // so are leading blanks
        {"ID=12ab" + pad, 12, 12},                        // the leading number
        {"ID==:7" + pad, 7, 7},                           // a run of delimiters
        {"ID:7=8" + pad, 7, 7},                           // ":" separates too
        {"I" + std::string(1, '\0') + "D=7" + pad, 0, 0}, // the text ends at the NUL
        {"ID=" + pad, 0, 0},                              // no value
        {"ID=3000000000" + pad, 3000000000LL, 0},         // too large for an int
        {"ID=123456789012345678" + pad, 123456789012345678LL, 0},
        {"ID=99999999999999999999" + pad, 0, 0},      // too large for either
        {"ID=00000000000000000000042" + pad, 42, 42}, // many digits, a small value
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.bytes.size());
        EXPECT_EQ(CRawDataField::FirstInt64Of(c.bytes.data(), width), c.value) << c.bytes.c_str();
        EXPECT_EQ(CRawDataField::FirstIntOf(c.bytes.data(), width), c.asInt) << c.bytes.c_str();
    }
}
