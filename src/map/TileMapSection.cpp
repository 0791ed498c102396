#include "map/TileMapSection.hpp"

#include <algorithm>

#include "common/NumberForms.hpp"
#include "map/SectionContext.hpp"
#include "map/TileClasses.hpp"

namespace keldorscan {

namespace {

// The character of every value below the last class, which holds every
// value from its bound on: the tile loop does one load per tile rather than
// a search.
constexpr auto kTileLookup = [] {
  std::array<TileCharacter, kTileClasses.back().low> lookup{};
  for (std::size_t value = 0; value < lookup.size(); ++value) {
    const TileClass& tileClass = tileClassOf(static_cast<std::uint16_t>(value));
    lookup[value] = {tileClass.character, tileClass.isTree};
  }
  return lookup;
}();

constexpr TileCharacter kLastClassCharacter{kTileClasses.back().character,
                                            kTileClasses.back().isTree};

// Places the ruler in the first `columns` cells of picture row 0: a bar for
// every tenth map column from column 0 on, a full stop for the others.
void placeRuler(MapPicture& picture, std::size_t columns) {
  for (std::size_t cell = 1; cell <= columns; ++cell) {
    picture.cell(0, cell) = (cell - 1) % 10 == 0 ? '|' : '.';
  }
}

// Columns 1-3 the label, 4 the separator, 5-132 cells 1 to 128: the ruler
// and `mapRows` map rows, then two blank lines.
void writePicture(ReportWriter& report, const MapPicture& picture, std::size_t mapRows) {
  ReportLine& line = report.line();
  for (std::size_t row = 0; row <= mapRows; ++row) {
    line.placeText(1, picture.reportText(row));
    report.writeReportLine();
  }
  line.clear();
  report.writeReportLine();
  report.writeReportLine();
}

}  // namespace

TileCharacter tileCharacter(std::uint16_t value) {
  return value < kTileLookup.size() ? kTileLookup[value] : kLastClassCharacter;
}

MapPicture::MapPicture() {
  for (auto& r : rows_) {
    r.fill(' ');
    r[3] = '-';
  }
}

std::string_view MapPicture::reportText(std::size_t pictureRow) const {
  return {rows_[pictureRow].data(), kRowWidth - 1};
}

// "MTXM" payload: R rows of C tiles, row after row, each tile an unsigned
// little-endian 16-bit value; R and C come from the map size, not from the
// length field. Every tile is read, one read per tile, and the position ends
// 2 x R x C bytes after the section header whatever the length field says.
//
// The picture holds 128 map rows of 129 cells: the tiles of larger maps are
// still read and counted, but only those of rows 0-127 and columns 0-128 are
// stored, and the picture printed has at most 128 map rows.
void handleTileMapSection(SectionContext& context) {
  SectionReader& reader = context.reader;
  MapPicture& picture = context.mapPicture;
  const std::size_t rows = context.mapSize.rows;
  const std::size_t columns = context.mapSize.tilesPerRow;
  const std::size_t storedColumns = std::min(columns, MapPicture::kCells);

  // The header leaves the buffer blank, and the tile reads keep what is
  // stale: a tile read that fails leaves the last tile's bytes in place, so
  // its cell repeats that tile; when no tile has been read yet it is two
  // blanks, 8224, a "B".
  reader.readSectionHeader();

  placeRuler(picture, storedColumns);
  std::uint64_t trees = 0;
  for (std::size_t mapRow = 0; mapRow < rows; ++mapRow) {
    const bool stored = mapRow < MapPicture::kMapRows;
    if (stored) writeZeroPadded(picture.row(mapRow + 1), mapRow, 3);
    const std::size_t cellsHere = stored ? storedColumns : 0;
    for (std::size_t column = 0; column < columns; ++column) {
      reader.readBytes(2, BufferPolicy::kKeepStale);
      const TileCharacter shown = tileCharacter(reader.bufferWord(0));
      if (column < cellsHere) picture.cell(mapRow + 1, column + 1) = shown.character;
      trees += shown.isTree;
      reader.advance(2);
    }
  }
  // Fewer than 10^12 tiles to a section: one addition counts as one per tree.
  ResourceTotals::addTo(context.totals.treeCount, trees);

  writePicture(context.report, picture, std::min(rows, MapPicture::kMapRows));
}

}  // namespace keldorscan
