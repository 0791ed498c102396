#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keldorscan {

// The two ways the report shows a number in a field of `width` positions.
// Both show only the low-order digits of a number wider than its field.

// Every position a digit, leading zeros kept: zeroPadded(5, 2) is "05",
// zeroPadded(1234, 2) is "34".
constexpr void writeZeroPadded(char* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}
std::string zeroPadded(std::uint64_t value, std::size_t width);

// Right-aligned, leading zeros shown as blanks, the last position always a
// digit: blankPadded(0, 3) is "  0", blankPadded(255, 2) is "55".
constexpr void writeBlankPadded(char* out, std::uint64_t value, std::size_t width) {
  if (width == 0) return;
  writeZeroPadded(out, value, width);
  for (std::size_t i = 0; i + 1 < width && out[i] == '0'; ++i) out[i] = ' ';
}
std::string blankPadded(std::uint64_t value, std::size_t width);

}  // namespace keldorscan
