#include "CStringParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TokenCase
{
    const char* text;
    const char* delimiters;
    char quote;
    std::vector<std::string> tokens;
};

class StringParserTokens : public testing::TestWithParam<TokenCase>
{
};

TEST_P(StringParserTokens, SplitsIntoTheExpectedTokens)
{
    const TokenCase& c = GetParam();
    CStringParser parser(c.text, c.delimiters, c.quote);
    std::vector<std::string> tokens;
    for (int i = 1; i <= parser.GetCount(); ++i)
        tokens.push_back(parser.GetAt(i));
    EXPECT_EQ(tokens, c.tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringParserTokens,
                         testing::Values(
                             // A run of delimiters separates two tokens.
                             TokenCase{"a==b", "=", 0, {"a", "b"}}, TokenCase{"=a", "=", 0, {"", "a"}},
                             TokenCase{"a=", "=", 0, {"a", ""}},
                             TokenCase{"a,,;b;c", ",;", 0, {"a", "b", "c"}},
                             TokenCase{",,", ",", 0, {"", ""}}, TokenCase{"", ",", 0, {""}},
                             // No delimiters: the whole text is the one token.
                             TokenCase{"a b,c", "", 0, {"a b,c"}},
                             // Delimiters inside quotes belong to the token; the quotes stay.
                             TokenCase{"\"x,y\",z", ",", '"', {"\"x,y\"", "z"}},
                             TokenCase{"\"x,y\"w,z", ",", '"', {"\"x,y\"w", "z"}},
                             TokenCase{"a,\"b,c\"", ",", '"', {"a", "\"b,c\""}},
                             // An unclosed quote runs to the end of the text.
                             TokenCase{"\"x,y", ",", '"', {"\"x,y"}},
                             // Without a quote character quotes are ordinary bytes.
                             TokenCase{"\"x,y\",z", ",", 0, {"\"x", "y\"", "z"}},
                             // Header-style fields with Windows-1252 bytes.
                             TokenCase{"Volt\xB5:12\xB1", ":", 0, {"Volt\xB5", "12\xB1"}}));

TEST(StringParser, IndexOutsideTheTokensGivesTheErrorText)
{
    CStringParser parser("a=b", "=");
    ASSERT_EQ(parser.GetCount(), 2);
    EXPECT_EQ(parser.GetAt(1), "a");
    EXPECT_EQ(parser.GetAt(2), "b");
    for (int index : {3, 0, -1, 1000})
        EXPECT_EQ(parser.GetAt(index), "ERROR: Array index out of range.") << index;
}

TEST(StringParser, UnquoteRemovesOnlyAMatchingPair)
{
    CStringParser parser("\"x,y\",\"\",z\"", ",", '"');
    ASSERT_EQ(parser.GetCount(), 3);
    EXPECT_EQ(parser.GetAt(1, true), "x,y");
    EXPECT_EQ(parser.GetAt(1, false), "\"x,y\"");
    EXPECT_EQ(parser.GetAt(2, true), "");    // "" loses both quotes
    EXPECT_EQ(parser.GetAt(3, true), "z\""); // no opening quote: unchanged
    EXPECT_EQ(parser.GetAt(4, true), "ERROR: Array index out of range.");

    CStringParser single("\"", ",", '"');
    EXPECT_EQ(single.GetAt(1, true), "\""); // one character is not a pair
}

} // namespace
