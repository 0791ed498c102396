// Writes the example map files, made with the tests' map builder so that
// every map in the project comes from the project's own code.
//
//   make_examples DIR           DIR/example.pud, the map of the demo
//   make_examples --bench DIR   DIR/terrain-128.pud, a full 128 x 128 map, and
//                               DIR/terrain-128-no-tiles.pud, the same with
//                               its tile data cut off
//
// The terrain is an island drawn with integer arithmetic only, so that the
// bytes are the same on every machine: deep and shallow water, a coast, grass,
// a forest in the north-west and a ridge of rock in the east.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace {

using keldorscan::fixtures::le16;
using keldorscan::fixtures::MapBuilder;
using keldorscan::fixtures::text;

// Tile values of each kind of terrain, as the picture shows them.
constexpr std::uint16_t kDeepWater = 16;  // "W"
constexpr std::uint16_t kShallows = 4;    // "`"
constexpr std::uint16_t kCoast = 40;      // "*"
constexpr std::uint16_t kGrass = 96;      // " "
constexpr std::uint16_t kTree = 112;      // "T", 112 to 114
constexpr std::uint16_t kRock = 120;      // "R"
constexpr std::uint16_t kDirt = 1300;     // ".", a track across the island

// The terrain at map row `r`, column `c` of a rows x columns map. Positions
// are scaled to a 128 x 128 square, so that the island keeps its shape at
// any size.
std::uint16_t terrainAt(int r, int c, int rows, int columns) {
  const int y = (2 * r + 1) * 64 / rows - 64;     // -64 to 63
  const int x = (2 * c + 1) * 64 / columns - 64;  // -64 to 63
  // The squared distance from the centre, made uneven by a few ripples.
  const int ripple = ((x * 7 + y * 3 + 640) % 23 - 11) * 18 + ((y * 5 + 640) % 13 - 6) * 25;
  const int distance = x * x + y * y + ripple;
  if (distance > 3000) return kDeepWater;
  if (distance > 2300) return kShallows;
  if (distance > 1850) return kCoast;

  // A ridge of rock running from the north-east towards the south.
  const int ridge = x - 18 - (y + 64) / 6;
  if (ridge >= 0 && ridge <= 4 && y > -36 && y < 28) return kRock;
  // A forest in the north-west, with a ragged edge.
  const int forestEdge = (x + 60) * (x + 60) / 40 + (y + 60) * (y + 60) / 30 + (x * y % 7);
  if (forestEdge < 110) return static_cast<std::uint16_t>(kTree + (r + c) % 3);
  // A track from the west coast to the ridge, rising to the east.
  const int track = y - (8 - x / 3);
  if (track >= -2 && track < 2 && ridge < 0) return kDirt;
  return kGrass;
}

std::vector<std::uint16_t> islandTiles(int rows, int columns) {
  std::vector<std::uint16_t> tiles;
  tiles.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) tiles.push_back(terrainAt(r, c, rows, columns));
  }
  return tiles;
}

// The header sections and the terrain of an island map of rows x columns.
MapBuilder islandMap(std::uint16_t rows, std::uint16_t columns, std::string_view description) {
  MapBuilder map;
  map.section("TYPE", text("KELDOR MAP"))
      .section("VER ", le16(17))
      .section("DESC", text(description))
      .section("ERA ", le16(0))
      .dimensions(rows, columns)
      .tiles(islandTiles(rows, columns));
  return map;
}

MapBuilder exampleMap() {
  return islandMap(32, 64, "AN ISLAND IN A NARROW SEA: FOREST TO THE NORTH-WEST, ROCK TO THE EAST");
}

void writeBenchMaps(const std::string& dir) {
  const MapBuilder full = islandMap(128, 128, "BENCH: A FULL 128 X 128 ISLAND");
  full.writeTo(dir + "/terrain-128.pud");
  // The file ends right after the tile map's header: every tile read fails.
  MapBuilder cut = full;
  cut.cutAt(full.size() - 2 * 128 * 128);
  cut.writeTo(dir + "/terrain-128-no-tiles.pud");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] != "--bench") {
      exampleMap().writeTo(args[0] + "/example.pud");
    } else if (args.size() == 2 && args[0] == "--bench") {
      writeBenchMaps(args[1]);
    } else {
      std::fputs("usage: make_examples DIR | make_examples --bench DIR\n", stderr);
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_examples: %s\n", error.what());
    return 1;
  }
  return 0;
}
