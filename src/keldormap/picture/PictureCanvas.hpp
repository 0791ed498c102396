#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keldormap/picture/PicturePalette.hpp"

namespace keldorscan::keldormap {

// What the map picture shows of each tile: the terrain (or that the file
// does not hold the tile), the last ordinary unit on it and the last start
// location, gold mine or oil patch on it, in file order. Filled from a
// decoded map tile by tile and unit by unit, so that neither the tiles nor
// the units need be held elsewhere; it covers at most kMaxSide x kMaxSide
// tiles whatever the map claims, so it never holds more than a few MiB.
class PictureCanvas {
 public:
  static constexpr std::uint32_t kMaxSide = 512;

  enum class Mark : std::uint8_t { kNone, kStartLocation, kGoldMine, kOilPatch };

  // The map's size as "DIM " gives it: rows, then tiles per row.
  PictureCanvas(std::uint16_t mapRows, std::uint16_t mapColumns);

  // The tiles drawn: the map's, cut to kMaxSide each way.
  std::uint32_t rows() const { return rows_; }
  std::uint32_t columns() const { return columns_; }
  // Whether the map has more rows or columns than are drawn.
  bool isCut() const { return rows_ < mapRows_ || columns_ < mapColumns_; }

  // A tile the file holds, at its row and column of the map; tiles beyond
  // the drawn part are passed over. Tiles never set show "no data".
  void setTile(std::uint32_t row, std::uint32_t column, std::uint16_t value) {
    if (row < rows_ && column < columns_)
      tiles_[index(row, column)].terrain = palette::tileSlot(value);
  }

  // A unit at tile x (column), y (row), with its type code and owner byte.
  // A unit outside the map is not drawn and counted (unitsOutside); one
  // inside the map but beyond the drawn part is simply not drawn.
  void addUnit(std::uint16_t x, std::uint16_t y, std::uint8_t type, std::uint8_t owner);
  std::uint64_t unitsOutside() const { return unitsOutside_; }

  // Palette index of a tile's terrain, or kNoData.
  static constexpr std::uint8_t kNoData = 0xFF;
  std::uint8_t terrain(std::uint32_t row, std::uint32_t column) const {
    return tiles_[index(row, column)].terrain;
  }
  // Palette index of the ordinary unit's owner on a tile, or kNoUnit.
  static constexpr std::uint8_t kNoUnit = 0xFF;
  std::uint8_t unit(std::uint32_t row, std::uint32_t column) const {
    return tiles_[index(row, column)].unit;
  }
  Mark mark(std::uint32_t row, std::uint32_t column) const {
    return tiles_[index(row, column)].mark;
  }
  bool hasUnits(std::uint32_t row, std::uint32_t column) const {
    const Tile& tile = tiles_[index(row, column)];
    return tile.unit != kNoUnit || tile.mark != Mark::kNone;
  }
  // Palette index of the owner of a tile's mark (meaningful with a mark).
  std::uint8_t markOwner(std::uint32_t row, std::uint32_t column) const {
    return tiles_[index(row, column)].markOwner;
  }

 private:
  struct Tile {
    std::uint8_t terrain = kNoData;
    std::uint8_t unit = kNoUnit;
    Mark mark = Mark::kNone;
    std::uint8_t markOwner = 0;
  };
  std::size_t index(std::uint32_t row, std::uint32_t column) const {
    return static_cast<std::size_t>(row) * columns_ + column;
  }

  std::uint32_t mapRows_;
  std::uint32_t mapColumns_;
  std::uint32_t rows_;
  std::uint32_t columns_;
  std::vector<Tile> tiles_;
  std::uint64_t unitsOutside_ = 0;
};

}  // namespace keldorscan::keldormap
