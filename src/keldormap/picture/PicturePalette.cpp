#include "keldormap/picture/PicturePalette.hpp"

namespace keldorscan::keldormap::palette {

namespace {

constexpr Rgb hex(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

// Terrain, in the order of the tile classes (format/TileClasses.hpp).
constexpr std::array<Rgb, kTileClassCount> kTerrain{
    hex(0x69B9F6),  // shallow-water, light blue
    hex(0x004495),  // deep-water, dark blue
    hex(0xF6E1AD),  // coast, pale sand
    hex(0x6E9426),  // grass, green
    hex(0x0B3D12),  // forest, dark green
    hex(0x7A7A7A),  // rock, grey
    hex(0x7F4C7F),  // wall, plum
    hex(0xE0A66C),  // shore, ochre
    hex(0xC0C8C0),  // rock-edge, light grey
    hex(0x996E48),  // dirt, brown
    hex(0xCFE76A),  // grass-edge, light green
    hex(0x1E5405),  // forest-edge, green
    hex(0xE670B1),  // other, pink
};

// Players 1 to 8 (a colour-blind safe set of eight), then the neutral owner.
constexpr std::array<Rgb, kPlayers + 1> kOwners{
    hex(0xD55E00),  // 1 vermilion
    hex(0x0072B2),  // 2 blue
    hex(0x009E73),  // 3 bluish green
    hex(0xCC79A7),  // 4 reddish purple
    hex(0xE69F00),  // 5 orange
    hex(0x56B4E9),  // 6 sky blue
    hex(0xFFFFFF),  // 7 white
    hex(0x000000),  // 8 black
    hex(0x606060),  // neutral, dark grey
};

constexpr std::array<Rgb, kSize> makeColours() {
  std::array<Rgb, kSize> colours{};
  for (std::size_t i = 0; i < kTerrain.size(); ++i) colours[kFirstTileClass + i] = kTerrain[i];
  colours[kNoDataDark] = hex(0x000000);
  colours[kNoDataLight] = hex(0x353535);
  for (std::size_t i = 0; i < kOwners.size(); ++i) colours[kFirstPlayer + i] = kOwners[i];
  colours[kOutline] = hex(0x000000);
  colours[kGoldMine] = hex(0xF0E442);
  colours[kOilPatch] = hex(0x3B2F2F);
  colours[kOilRing] = hex(0xFFFFFF);
  colours[kBackground] = hex(0xFFFFFF);
  colours[kText] = hex(0x000000);
  colours[kLightOutline] = hex(0xFFFFFF);
  return colours;
}

}  // namespace

const std::array<Rgb, kSize> kColours = makeColours();

}  // namespace keldorscan::keldormap::palette
