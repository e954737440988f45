#pragma once

#include <cstddef>

// Writes value with six significant digits, exactly the characters of
// std::to_chars(first, last, value, std::chars_format::general, 6), and
// returns the end of the text, or last where the text does not fit.
//
// Results files hold averages of thousands of such numbers; this writes the
// common case (finite, not zero, not on a rounding tie) several times faster
// and leaves the rest to std::to_chars.
char* WriteDouble6(char* first, char* last, double value);
