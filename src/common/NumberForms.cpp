#include "common/NumberForms.hpp"

namespace keldorscan {

void writeZeroPadded(char* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::string zeroPadded(std::uint64_t value, std::size_t width) {
  std::string text(width, '0');
  writeZeroPadded(text.data(), value, width);
  return text;
}

void writeBlankPadded(char* out, std::uint64_t value, std::size_t width) {
  if (width == 0) return;
  writeZeroPadded(out, value, width);
  for (std::size_t i = 0; i + 1 < width && out[i] == '0'; ++i) out[i] = ' ';
}

std::string blankPadded(std::uint64_t value, std::size_t width) {
  std::string text(width, ' ');
  writeBlankPadded(text.data(), value, width);
  return text;
}

}  // namespace keldorscan
