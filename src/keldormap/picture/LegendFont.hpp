#pragma once

#include <array>
#include <cstdint>

namespace keldorscan::keldormap {

// The legend's lettering: a fixed 5 x 7 pixel font of the characters the
// legend needs (capital letters, digits, the report's picture characters and
// a few signs). Each row is five bits, the leftmost pixel in bit 4; a
// character the font lacks is drawn as "?".
inline constexpr unsigned kGlyphWidth = 5;
inline constexpr unsigned kGlyphHeight = 7;
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

const Glyph& glyphOf(char character);

}  // namespace keldorscan::keldormap
