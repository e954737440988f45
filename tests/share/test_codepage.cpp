#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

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

// The C library's error texts come in the locale's code set: under a German
// UTF-8 locale (the desktop program takes the user's locale) they must reach
// the program's texts as Windows-1252, not as UTF-8 bytes that would show as
// "GerÃ¤t" once the texts are converted for the screen.
TEST(CodePage, SystemErrorTextsInTheProgramsCodePage)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(SystemErrorText(ENOSPC).empty(), false);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    const std::string german = SystemErrorText(ENOSPC);
    const std::string utf8 = std::strerror(ENOSPC);
    // Every text is the library's, converted: back in UTF-8 it is the same.
    for (int e = 1; e < 134; ++e)
        EXPECT_EQ(Win1252ToUtf8(SystemErrorText(e)), std::string(std::strerror(e))) << e;
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
    std::setlocale(LC_ALL, saved.c_str());
    if (utf8 == "No space left on device")
        GTEST_SKIP() << "the C library's German messages are not installed";
    EXPECT_EQ(german, "Auf dem Ger\xE4t ist kein Speicherplatz mehr verf\xFCgbar");
}
