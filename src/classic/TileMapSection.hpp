#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldorscan {

struct SectionContext;

// The character that stands for a tile value in the picture, and whether the
// tile is a tree tile (counted into the tree count).
struct TileCharacter {
  char character;
  bool isTree;
};

TileCharacter tileCharacter(std::uint16_t value);

// The terrain picture: the ruler row and one row per map row, 128 map rows
// of 129 cells. It lives for the whole run and is never cleared, so a later
// tile map rewrites only the labels and cells that its size reaches.
class MapPicture {
 public:
  static constexpr std::size_t kMapRows = 128;
  static constexpr std::size_t kCells = 129;
  // Label (3), separator (1), cells: the first 132 characters are a report line.
  static constexpr std::size_t kRowWidth = 3 + 1 + kCells;

  MapPicture();

  // Row 0 is the ruler; row k + 1 holds map row k.
  char* row(std::size_t pictureRow) { return rows_[pictureRow].data(); }
  // The report line of a row: label, separator and cells 1 to 128.
  std::string_view reportText(std::size_t pictureRow) const;
  // The 1-based cell `cell` (map column cell - 1) of a row.
  char& cell(std::size_t pictureRow, std::size_t cell) { return rows_[pictureRow][3 + cell]; }

 private:
  std::array<std::array<char, kRowWidth>, kMapRows + 1> rows_;
};

// "MTXM": reads the tile map by the current map size, stores it in the
// picture, counts the tree tiles and writes the picture to the report.
void handleTileMapSection(SectionContext& context);

}  // namespace keldorscan
