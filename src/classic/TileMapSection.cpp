#include "classic/TileMapSection.hpp"

#include <algorithm>

#include "classic/SectionContext.hpp"
#include "common/NumberForms.hpp"
#include "format/TileClasses.hpp"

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

// The character and the tree flag of every value up to the last class's
// first value, which stands for every value from there on: the tile loop
// looks a tile up without a test of its class.
constexpr std::size_t kLastLookup = kTileLookup.size();
constexpr auto kCharacterOf = [] {
  std::array<char, kLastLookup + 1> characters{};
  for (std::size_t value = 0; value < kLastLookup; ++value) {
    characters[value] = kTileLookup[value].character;
  }
  characters[kLastLookup] = kLastClassCharacter.character;
  return characters;
}();
constexpr auto kIsTreeOf = [] {
  std::array<std::uint8_t, kLastLookup + 1> trees{};
  for (std::size_t value = 0; value < kLastLookup; ++value)
    trees[value] = kTileLookup[value].isTree;
  trees[kLastLookup] = kLastClassCharacter.isTree;
  return trees;
}();

std::size_t lookupIndex(const std::uint8_t* tile) {
  return std::min<std::size_t>(static_cast<std::size_t>(tile[0] | tile[1] << 8), kLastLookup);
}

// The tiles of `tiles` (two bytes each), from map column `column` on: the
// cells of those below `cellsHere` are set. Returns how many are trees.
std::uint64_t showTiles(std::span<const std::uint8_t> tiles, std::size_t column, char* cells,
                        std::size_t cellsHere) {
  const std::size_t count = tiles.size() / 2;
  const std::size_t shown = column < cellsHere ? std::min(count, cellsHere - column) : 0;
  std::uint64_t trees = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::size_t index = lookupIndex(&tiles[2 * i]);
    cells[column + i] = kCharacterOf[index];
    trees += kIsTreeOf[index];
  }
  for (std::size_t i = shown; i < count; ++i) trees += kIsTreeOf[lookupIndex(&tiles[2 * i])];
  return trees;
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
// length field. Every tile is read, one read per tile (those the file holds
// many at a time), and the position ends 2 x R x C bytes after the section
// header whatever the length field says.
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
    char* const cells = stored ? &picture.cell(mapRow + 1, 1) : nullptr;
    for (std::size_t column = 0; column < columns;) {
      const std::span<const std::uint8_t> held = reader.heldEntries(2, columns - column);
      if (!held.empty()) {
        trees += showTiles(held, column, cells, cellsHere);
        column += held.size() / 2;
        reader.passEntries(2, held.size() / 2, BufferPolicy::kKeepStale);
        continue;
      }
      // This tile's read fails (and is reported): its cell shows what the
      // buffer still holds.
      reader.readBytes(2, BufferPolicy::kKeepStale);
      trees += showTiles(reader.buffer().first(2), column, cells, cellsHere);
      reader.advance(2);
      ++column;
    }
  }
  // Fewer than 10^12 tiles to a section: one addition counts as one per tree.
  ResourceTotals::addTo(context.totals.treeCount, trees);

  writePicture(context.report, picture, std::min(rows, MapPicture::kMapRows));
}

}  // namespace keldorscan
