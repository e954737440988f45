#pragma once

#include <cstddef>

// Room that WriteDouble6 needs for its fast path: the longest text is 13
// characters, the rest is scratch it may overwrite.
constexpr std::ptrdiff_t kWriteDouble6Room = 32;

// Writes value with six significant digits, exactly the characters of
// std::to_chars(first, last, value, std::chars_format::general, 6), and
// returns the end of the text, or last where the text does not fit. Bytes
// between the end of the text and first + kWriteDouble6Room may be
// overwritten.
//
// Results files hold averages of thousands of such numbers; this writes the
// common case (finite, not zero, not on a rounding tie) without a branch that
// depends on the value and leaves the rest to std::to_chars.
char* WriteDouble6(char* first, char* last, double value);
