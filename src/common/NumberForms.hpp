#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keldorscan {

// The two ways the report shows a number in a field of `width` positions.
// Both show only the low-order digits of a number wider than its field.

// Every position a digit, leading zeros kept: zeroPadded(5, 2) is "05",
// zeroPadded(1234, 2) is "34".
void writeZeroPadded(char* out, std::uint64_t value, std::size_t width);
std::string zeroPadded(std::uint64_t value, std::size_t width);

// Right-aligned, leading zeros shown as blanks, the last position always a
// digit: blankPadded(0, 3) is "  0", blankPadded(255, 2) is "55".
void writeBlankPadded(char* out, std::uint64_t value, std::size_t width);
std::string blankPadded(std::uint64_t value, std::size_t width);

}  // namespace keldorscan
