#pragma once

#include <cstdint>
#include <string_view>

namespace keldorscan {

struct SectionContext;

// The map size of the most recent "DIM " section, each value modulo 1000
// (kept as three decimal digits). Both are 0 until a "DIM " section is read.
// The rows come first in the section and in the map-size line.
struct MapSize {
  static constexpr std::uint16_t kModulus = 1000;

  std::uint16_t rows = 0;
  std::uint16_t tilesPerRow = 0;
};

// The name printed for a tileset code: "FOREST", "WINTER", "WASTELAND", or
// "OTHER" for any other code.
std::string_view tilesetName(std::uint16_t code);

// One report line each, in file order, every time the section is met.
void handleTypeSection(SectionContext& context);
void handleVersionSection(SectionContext& context);
void handleDescriptionSection(SectionContext& context);
// The tileset and map-size lines are shown on the console too.
void handleTilesetSection(SectionContext& context);
void handleMapSizeSection(SectionContext& context);

}  // namespace keldorscan
