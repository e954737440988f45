// A header field splits into the tokens CStringParser makes with the
// delimiters "=", ":", CR and LF; the first token is the key.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CRawDataField.h"
#include "CStringParser.h"

TEST(RawDataField, ValuesAreTheTokensAfterTheKey)
{
    const char* const texts[] = {"",          "Key",
                                 "Key=",      "Key=5",
                                 "=5",        "Key==5",
                                 "Key=1:2:3", "Key=1::2",
                                 "Key=1:2:",  "Key=:1",
                                 ":",         "==",
                                 "Key=a b c", "Key=-3.5:7e2:x",
                                 "Key=1\r\n", "Tick=100:100:100:100:100:100:100:100:100:100:100:100"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The field as a file holds it: text, NULs, CR LF.
        const int width = 80;
        std::vector<char> field(width, '\0');
        std::memcpy(field.data(), text, std::strlen(text));
        field[width - 2] = '\r';
        field[width - 1] = '\n';
        const CRawDataField parsed(field.data(), width);

        const CStringParser parser(text, "=:\r\n");
        std::vector<std::string> expected;
        for (int i = 2; i <= parser.GetCount(); ++i)
            expected.push_back(parser.GetAt(i));
        ASSERT_EQ(parsed.GetValueCount(), static_cast<int>(expected.size()));
        EXPECT_EQ(parsed.GetString(), expected.empty() ? std::string() : expected.front());
        std::vector<double> numbers;
        for (const std::string& token : expected)
            numbers.push_back(CRawDataField::ToDouble(token));
        EXPECT_EQ(parsed.GetDoubleList(), numbers);
        EXPECT_EQ(parsed.GetText(), text);
    }
    // A field without NUL ends at its CR LF.
    const char full[] = "ID=12\r\n";
    const CRawDataField id(full, 7);
    EXPECT_EQ(id.GetInt(), 12);
    EXPECT_EQ(id.GetValueCount(), 1);
}
