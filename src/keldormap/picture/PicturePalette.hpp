#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/TileClasses.hpp"
#include "keldormap/picture/IndexedPng.hpp"

// The colours of the map picture: one per tile class, a pattern for tiles
// the file does not hold, one per player and the neutral owner, and the marks
// of start locations, gold mines and oil patches. Chosen to read at once
// (water blue, forest dark green, rock grey) and to stay apart for readers
// with red-green colour blindness: every two terrain colours, and every two
// owner and mark colours, differ clearly also as protanopes and deuteranopes
// see them (PicturePaletteTest checks it).
namespace keldorscan::keldormap::palette {

inline constexpr std::size_t kTileClassCount = kTileClasses.size();
inline constexpr std::size_t kPlayers = 8;

// Palette indices, in this order: the tile classes, the two colours of the
// "no data" checkerboard, the eight players and the neutral owner, the
// outline of units, the gold mine, the oil patch and its ring, the
// legend's background and text, and the light outline of dark owners'
// marks (last, so that the indices before it stay as they were).
inline constexpr std::uint8_t kFirstTileClass = 0;
inline constexpr std::uint8_t kNoDataDark = kFirstTileClass + kTileClassCount;
inline constexpr std::uint8_t kNoDataLight = kNoDataDark + 1;
inline constexpr std::uint8_t kFirstPlayer = kNoDataLight + 1;
inline constexpr std::uint8_t kNeutral = kFirstPlayer + kPlayers;
inline constexpr std::uint8_t kOutline = kNeutral + 1;
inline constexpr std::uint8_t kGoldMine = kOutline + 1;
inline constexpr std::uint8_t kOilPatch = kGoldMine + 1;
inline constexpr std::uint8_t kOilRing = kOilPatch + 1;
inline constexpr std::uint8_t kBackground = kOilRing + 1;
inline constexpr std::uint8_t kText = kBackground + 1;
inline constexpr std::uint8_t kLightOutline = kText + 1;
inline constexpr std::size_t kSize = kLightOutline + 1;

extern const std::array<Rgb, kSize> kColours;

// The palette index of a tile value's class.
constexpr std::uint8_t tileSlot(std::uint16_t value) {
  return static_cast<std::uint8_t>(kFirstTileClass + tileClassOf(value).id);
}

// The colour of a unit's owner byte: owners 0 to 7 are players 1 to 8; any
// other owner (15, player 16, is the neutral one) is neutral.
constexpr std::uint8_t ownerSlot(std::uint8_t owner) {
  return owner < kPlayers ? static_cast<std::uint8_t>(kFirstPlayer + owner) : kNeutral;
}

// The edge of a mark filled with an owner's colour (ownerSlot): black
// around the light and middle colours, white around the dark ones (player
// 8's black and the neutral grey), so that every mark stands out on every
// terrain by its fill or by its edge (PicturePaletteTest checks it).
constexpr std::uint8_t edgeSlot(std::uint8_t ownerColour) {
  return ownerColour == kFirstPlayer + 7 || ownerColour == kNeutral ? kLightOutline : kOutline;
}

}  // namespace keldorscan::keldormap::palette
