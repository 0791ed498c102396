#pragma once

#include <array>
#include <cstdint>

#include "support/DecodedPng.hpp"

// The colours that the map pictures should show, written out by hand apart
// from the program's palette, so that a colour drawn in the wrong place (two
// players' colours swapped, a tile class given its neighbour's) fails the
// picture tests. A deliberate change of a colour changes this table too.
namespace keldorscan::testing::colours {

using Colour = DecodedPng::Colour;

constexpr Colour hex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// The tile classes, in their order: shallow water, deep water, coast,
// grass, forest, rock, wall, shore, rock edge, dirt, grass edge, forest
// edge, other.
inline constexpr std::array<Colour, 13> kTerrain{
    hex(0x69B9F6), hex(0x004495), hex(0xF6E1AD), hex(0x6E9426), hex(0x0B3D12),
    hex(0x7A7A7A), hex(0x7F4C7F), hex(0xE0A66C), hex(0xC0C8C0), hex(0x996E48),
    hex(0xCFE76A), hex(0x1E5405), hex(0xE670B1),
};
inline constexpr Colour kGrass = kTerrain[3];

// Players 1 to 8.
inline constexpr std::array<Colour, 8> kPlayers{
    hex(0xD55E00), hex(0x0072B2), hex(0x009E73), hex(0xCC79A7),
    hex(0xE69F00), hex(0x56B4E9), hex(0xFFFFFF), hex(0x000000),
};
inline constexpr Colour kNeutral = hex(0x606060);

// The checkerboard of tiles the file does not hold.
inline constexpr Colour kNoDataDark = hex(0x000000);
inline constexpr Colour kNoDataLight = hex(0x353535);

// Marks: the outline of units (white round player 8 and the neutral owner),
// the gold mine, the oil patch and its ring.
inline constexpr Colour kOutline = hex(0x000000);
inline constexpr Colour kLightOutline = hex(0xFFFFFF);
inline constexpr Colour kGoldMine = hex(0xF0E442);
inline constexpr Colour kOilPatch = hex(0x3B2F2F);
inline constexpr Colour kOilRing = hex(0xFFFFFF);

}  // namespace keldorscan::testing::colours
