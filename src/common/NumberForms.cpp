/*
 * Wraps the in-place digit writers, handing each a string of exactly `width` characters to
 * overwrite.
 */
#include "common/NumberForms.hpp"

namespace keldorscan {

std::string zeroPadded(std::uint64_t value, std::size_t width) {
  std::string text(width, '0');
  writeZeroPadded(text.data(), value, width);
  return text;
}

std::string blankPadded(std::uint64_t value, std::size_t width) {
  std::string text(width, ' ');
  // A width of 0 leaves the text empty.
  writeBlankPadded(text.data(), value, width);
  return text;
}

}  // namespace keldorscan
