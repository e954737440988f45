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

// WriteDouble6Block writes this many numbers, and needs this much room.
constexpr std::ptrdiff_t kWriteDouble6Block = 16;
constexpr std::ptrdiff_t kWriteDouble6BlockRoom = kWriteDouble6Block * 14 + kWriteDouble6Room;

// Writes the kWriteDouble6Block values at values, each as WriteDouble6 writes
// it and followed by separator, and returns the end of the text. first has
// kWriteDouble6BlockRoom bytes of room; bytes past the end of the text may be
// overwritten. Where the processor has the vector instructions for it, the
// numbers are worked out side by side.
char* WriteDouble6Block(char* first, const double* values, char separator);
