#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace keldorscan {

// The classes of tile values: every 16-bit value of an "MTXM" tile falls in
// exactly one, and the classic report's character picture shows each class
// by its character. Trees are counted by their class.
struct TileClass {
  std::uint8_t id;  // the class's index in kTileClasses
  std::string_view name;
  std::uint16_t low;   // the first tile value of the class
  std::uint16_t high;  // its last, included
  char character;      // as the character picture shows it
  bool isTree;
};

inline constexpr std::array<TileClass, 13> kTileClasses = {{
    {0, "shallow-water", 0, 15, '`', false},
    {1, "deep-water", 16, 19, 'W', false},
    {2, "coast", 20, 79, '*', false},
    {3, "grass", 80, 111, ' ', false},
    {4, "forest", 112, 114, 'T', true},
    {5, "rock", 115, 143, 'R', false},
    {6, "wall", 144, 200, '@', false},
    {7, "shore", 201, 1000, '*', false},
    {8, "rock-edge", 1001, 1200, 'r', false},
    {9, "dirt", 1201, 1500, '.', false},
    {10, "grass-edge", 1501, 1749, ' ', false},
    {11, "forest-edge", 1750, 2001, 't', true},
    {12, "other", 2002, 65535, 'B', false},
}};

namespace detail {

// The class of every value below the last class, which holds every value
// from its bound on: one load per tile rather than a search.
inline constexpr auto kTileClassIds = [] {
  std::array<std::uint8_t, kTileClasses.back().low> ids{};
  for (const TileClass& tileClass : kTileClasses) {
    for (std::size_t value = tileClass.low; value <= tileClass.high && value < ids.size();
         ++value) {
      ids[value] = tileClass.id;
    }
  }
  return ids;
}();

constexpr bool tileClassesCoverEveryValue() {
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < kTileClasses.size(); ++i) {
    if (kTileClasses[i].id != i || kTileClasses[i].low != next) return false;
    if (kTileClasses[i].high < kTileClasses[i].low) return false;
    next = kTileClasses[i].high + 1u;
  }
  return next == 0x10000;
}
static_assert(tileClassesCoverEveryValue(), "the classes cover 0 to 65535, in order, once each");

}  // namespace detail

constexpr const TileClass& tileClassOf(std::uint16_t value) {
  return value < detail::kTileClassIds.size() ? kTileClasses[detail::kTileClassIds[value]]
                                              : kTileClasses.back();
}

namespace detail {

struct TileValueRange {
  std::uint16_t low;
  std::uint16_t high;
};

// The bounds of the classes that are trees, in the table's order.
inline constexpr auto kTreeRanges = [] {
  constexpr std::size_t kCount = [] {
    std::size_t count = 0;
    for (const TileClass& tileClass : kTileClasses) count += tileClass.isTree ? 1 : 0;
    return count;
  }();
  std::array<TileValueRange, kCount> ranges{};
  std::size_t next = 0;
  for (const TileClass& tileClass : kTileClasses) {
    if (tileClass.isTree) ranges[next++] = {tileClass.low, tileClass.high};
  }
  return ranges;
}();

}  // namespace detail

// The trees among the tiles of `bytes`, two bytes a tile, low byte first:
// the tiles whose class is a tree, counted by the classes' bounds (a few
// comparisons a tile, made for many tiles at once) instead of a class
// lookup each.
constexpr std::uint64_t countTrees(std::span<const std::uint8_t> bytes) {
  std::uint64_t trees = 0;
  // In pieces whose count fits 16 bits, so that the comparisons of a piece
  // are made and summed in 16-bit lanes.
  constexpr std::size_t kPiece = 0x7fff;
  for (std::size_t start = 0; start < bytes.size() / 2; start += kPiece) {
    const std::size_t end = std::min(bytes.size() / 2, start + kPiece);
    std::uint16_t inPiece = 0;
    for (std::size_t i = start; i < end; ++i) {
      const auto value = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      for (const detail::TileValueRange& range : detail::kTreeRanges) {
        inPiece += static_cast<std::uint16_t>(static_cast<std::uint16_t>(value - range.low) <=
                                              range.high - range.low);
      }
    }
    trees += inPiece;
  }
  return trees;
}

}  // namespace keldorscan
