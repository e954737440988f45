// Segment headers are read through views of their bytes (TextOf, FirstValueOf)
// instead of a parsed field: both readings must agree on every field,
// including the odd ones a damaged file holds.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "CRawDataField.h"

TEST(RawDataFieldView, AgreesWithTheParsedFieldOnAnyBytes)
{
    // Keys, values, every delimiter, NULs anywhere and a missing CR LF.
    const std::string alphabet = std::string("ab19-+ .=:\r\n") + '\0';
    std::mt19937 rng(17);
    for (int i = 0; i < 200000; ++i) {
        const int width = 2 + static_cast<int>(rng() % 20);
        std::string field(static_cast<size_t>(width), '\0');
        for (char& c : field)
            c = alphabet[rng() % alphabet.size()];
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
