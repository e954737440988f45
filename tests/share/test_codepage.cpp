#include <gtest/gtest.h>

#include "CodePage.h"

TEST(CodePage, ConvertsMicroPlusMinusAndEuroToUtf8)
{
    EXPECT_EQ(Win1252ToUtf8("60 \xB5V"), "60 \xC2\xB5V");
    EXPECT_EQ(Win1252ToUtf8("\xB1"), "\xC2\xB1");
    // 0x80 is the euro sign in Windows-1252, not a C1 control as in Latin-1.
    EXPECT_EQ(Win1252ToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(Win1252ToUtf8("\x9F"), "\xC5\xB8");
}

TEST(CodePage, ReadsUtf8BackToTheSameBytes)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
    EXPECT_EQ(Utf8ToWin1252("-60 uV"), "-60 uV");
    EXPECT_EQ(Utf8ToWin1252("700 \xC2\xB5s"), "700 \xB5s");
}

TEST(CodePage, ReplacesWhatTheCodePageCannotHold)
{
    EXPECT_EQ(Utf8ToWin1252("\xE2\x88\x9E"), "?"); // infinity sign
    EXPECT_EQ(Utf8ToWin1252("a\xC2"), "a?");       // truncated sequence
    EXPECT_EQ(Utf8ToWin1252("\xFF"
                            "b"),
              "?b"); // invalid lead byte
    EXPECT_EQ(Utf8ToWin1252("\xC2"
                            "b"),
              "?b"); // missing continuation
}
