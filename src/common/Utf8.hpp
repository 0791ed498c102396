#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldorscan {

// The character that starts at `at` in `text`, when a whole, shortest-form
// UTF-8 sequence of a Unicode scalar value stands there.
struct Utf8Character {
  std::size_t length = 0;  // 0 when no whole character stands there
  std::uint32_t point = 0;
};

constexpr Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::size_t length = byte < 0x80                      ? 1
                             : (byte >= 0xC2 && byte <= 0xDF) ? 2
                             : (byte >= 0xE0 && byte <= 0xEF) ? 3
                             : (byte >= 0xF0 && byte <= 0xF4) ? 4
                                                              : 0;
  if (length == 0 || text.size() - at < length) return {};
  std::uint32_t point = length == 1 ? byte : byte & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    point = point << 6 | (next & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {};
  }
  return {length, point};
}

}  // namespace keldorscan
