#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/MapFormat.hpp"
#include "platform/MapFile.hpp"

namespace keldorscan::keldormap {

// A player in play on a new map.
struct NewPlayer {
  std::uint8_t number = 1;  // 1 to 8
  std::uint8_t race = 0;
  std::uint8_t controller = 0;
};

// What a new map is made of; the rest is the same for every new map.
struct NewMapPlan {
  MapDimensions size{64, 64};
  std::uint16_t tileset = 0;
  std::uint16_t tile = 96;         // a grass tile, as the example maps have it
  std::vector<NewPlayer> players;  // by number, at most one each
};

// The most tiles a map may have: its tile map's length field, 32 bits,
// holds their bytes.
inline constexpr std::uint64_t kMostTiles = 0xFFFFFFFFu / kTileSize;

// The map file of a plan, as a file to read: every section the format
// defines, in the order of the example maps (TYPE, VER, DESC, ERA, DIM, the
// player sections, MTXM, UNIT), each player in play with its race,
// controller, land-attack AI, 2000 gold, 1000 lumber and 1000 oil and a
// start location of its race, the start locations spread along the map's
// diagonal; every other player controlled by nobody. The tiles are made as
// they are read, so that a map of any size costs no memory.
class NewMapFile final : public MapFile {
 public:
  // `plan`'s size holds at most kMostTiles tiles.
  explicit NewMapFile(const NewMapPlan& plan);

  std::uint64_t size() const { return head_.size() + tileBytes_ + tail_.size(); }
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  bool close() override { return true; }

 private:
  std::vector<std::uint8_t> head_;  // the sections before the tiles, and the tile map's header
  std::uint64_t tileBytes_ = 0;
  std::array<std::uint8_t, kTileSize> tile_{};
  std::vector<std::uint8_t> tail_;  // the unit section
};

}  // namespace keldorscan::keldormap
