/*
 * Sorts 16-bit tile values into classes, each with a character, a tree flag and a name, through
 * one table and a linear search over it.
 */
#pragma once
// TEMPORARY: stands in for the shared tile-class table until it lands on main.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
namespace keldorscan {
inline constexpr std::uint8_t kGoldMineType = 92;
inline constexpr std::uint8_t kOilPatchType = 93;
struct TileClass {
  std::uint16_t first;
  std::uint16_t last;
  char character;
  bool isTree;
  std::string_view name;
};
// The ranges must stay in rising order without gaps, because the search looks only at each upper
// end.
inline constexpr std::array kTileClasses{
    TileClass{0, 15, '`', false, "shallow water"}, TileClass{16, 19, 'W', false, "deep water"},
    TileClass{20, 79, '*', false, "coast"},        TileClass{80, 111, ' ', false, "grass"},
    TileClass{112, 114, 'T', true, "forest"},      TileClass{115, 143, 'R', false, "rock"},
    TileClass{144, 200, '@', false, "at"},         TileClass{201, 1000, '*', false, "star"},
    TileClass{1001, 1200, 'r', false, "r"},        TileClass{1201, 1500, '.', false, "dirt"},
    TileClass{1501, 1749, ' ', false, "space"},    TileClass{1750, 2001, 't', true, "trees"},
    TileClass{2002, 65535, 'B', false, "B"},
};
// Value 113 passes the ends 15, 19, 79 and 111 and stops at 114, giving index 4. The last range
// ends at 65535, so the loop stops inside the table for every value.
constexpr std::size_t tileClassIndex(std::uint16_t value) {
  std::size_t i = 0;
  while (value > kTileClasses[i].last) ++i;
  return i;
}
}  // namespace keldorscan
