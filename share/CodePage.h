#pragma once

#include <cstdint>
#include <string>

// Texts inside the program are Windows-1252 bytes ("\xB5" is the micro sign).
// These are the only conversions between that code page and Unicode; the Qt
// layer, terminal output and the workbook writer all go through them.

// The Unicode code point of one Windows-1252 byte. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control of the same value, as Windows itself does.
char32_t Win1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a code point, or '?' where the code page has none.
unsigned char CodePointToWin1252(char32_t cp);

std::string Win1252ToUtf8(const std::string& text);

// Malformed UTF-8 sequences become '?', one per offending byte.
std::string Utf8ToWin1252(const std::string& text);

// The C library's text for an errno value, in Windows-1252. The library gives
// it in the code set of the locale, UTF-8 wherever a language is set (the
// desktop program takes the user's locale), which the program's texts are not.
std::string SystemErrorText(int error);

// A path as the text of a message. Paths stay as the file system names them
// (UTF-8 on Linux) everywhere else, so that a folder named in any language
// opens; only where one is shown inside a Windows-1252 text is it converted.
std::string PathText(const std::string& path);
