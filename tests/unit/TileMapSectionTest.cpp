#include <gtest/gtest.h>

#include "classic/TileMapSection.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/SectionFixture.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using testing::SectionFixture;

TEST(TileCharacter, ChangesExactlyAtEachBoundOfItsTable) {
  struct Case {
    std::uint16_t value;
    char character;
    bool isTree;
  };
  const Case cases[] = {
      {0, '`', false},    {15, '`', false},   {16, 'W', false},    {19, 'W', false},
      {20, '*', false},   {79, '*', false},   {80, ' ', false},    {111, ' ', false},
      {112, 'T', true},   {114, 'T', true},   {115, 'R', false},   {143, 'R', false},
      {144, '@', false},  {200, '@', false},  {201, '*', false},   {1000, '*', false},
      {1001, 'r', false}, {1200, 'r', false}, {1201, '.', false},  {1500, '.', false},
      {1501, ' ', false}, {1749, ' ', false}, {1750, 't', true},   {2001, 't', true},
      {2002, 'B', false}, {8224, 'B', false}, {28672, 'B', false}, {65535, 'B', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const TileCharacter shown = tileCharacter(c.value);
    EXPECT_EQ(shown.character, c.character);
    EXPECT_EQ(shown.isTree, c.isTree);
  }
}

// A file of "DIM " rows x columns, then "MTXM" with `tiles` and its length.
// Left on the "MTXM" tag, the map size read.
std::unique_ptr<SectionFixture> tileMap(std::uint16_t rows, std::uint16_t columns,
                                        const std::vector<std::uint16_t>& tiles) {
  auto f =
      std::make_unique<SectionFixture>(MapBuilder().dimensions(rows, columns).tiles(tiles).bytes());
  handleMapSizeSection(f->context);
  f->reader.nextTag();
  return f;
}

constexpr std::uint64_t kTileData = 12 + 8;  // after "DIM " and the "MTXM" header

std::string pictureRow(SectionFixture& f, std::size_t row) {
  return std::string(f.mapPicture.reportText(row));
}

TEST(TileMapSection, GoesByTheMapSizeNotByTheLengthField) {
  // 3 x 4 tiles: 24 bytes, whatever the section holds or says.
  SectionFixture longer(
      MapBuilder().dimensions(3, 4).sectionWithLength("MTXM", 2, Bytes(100, 0x10)).bytes());
  handleMapSizeSection(longer.context);
  longer.reader.nextTag();
  handleTileMapSection(longer.context);
  EXPECT_EQ(longer.reader.position(), kTileData + 24);
  EXPECT_FALSE(longer.reader.endOfInput());

  // No "DIM " first: nothing is read and the position stays on the tile data.
  SectionFixture none(MapBuilder().tiles({113, 113}).bytes());
  handleTileMapSection(none.context);
  EXPECT_EQ(none.reader.position(), 8u);
  EXPECT_EQ(none.totals.treeCount, 0u);
  EXPECT_EQ(none.closedReport(), "   -\r\n\r\n\r\n");
}

TEST(TileMapSection, AMissingTileRepeatsTheLastTileReadOrIsBWhenNoneWas) {
  const auto owned = tileMap(2, 3, {16, 113});
  SectionFixture& cut = *owned;  // four of six tiles missing
  handleTileMapSection(cut.context);
  EXPECT_EQ(pictureRow(cut, 1).substr(0, 7), "000-WTT");
  EXPECT_EQ(pictureRow(cut, 2).substr(0, 7), "001-TTT");
  EXPECT_EQ(cut.totals.treeCount, 5u);  // the repeated tree tiles count too
  EXPECT_EQ(cut.reader.position(), kTileData + 12);
  std::size_t failures = 0;
  for (std::size_t at = 0; (at = cut.console.output.find("ERROR READING", at)) != std::string::npos;
       ++at) {
    ++failures;
  }
  EXPECT_EQ(failures, 4u);

  const auto ownedEmpty = tileMap(1, 2, {});
  SectionFixture& empty = *ownedEmpty;
  handleTileMapSection(empty.context);
  EXPECT_EQ(pictureRow(empty, 1).substr(0, 6), "000-BB");
}

TEST(TileMapSection, CountsTreeTilesModuloTenToTheTwelfth) {
  const auto owned = tileMap(1, 7, {113, 115, 1800, 113, 2002, 113, 1800});
  SectionFixture& f = *owned;
  f.totals.treeCount = ResourceTotals::kModulus - 2;
  handleTileMapSection(f.context);
  EXPECT_EQ(f.totals.treeCount, 3u);
}

TEST(TileMapSection, ASecondTileMapRewritesOnlyWhatItsSizeReaches) {
  SectionFixture f(MapBuilder()
                       .dimensions(3, 12)
                       .tiles(std::vector<std::uint16_t>(36, 16))
                       .dimensions(1, 2)
                       .tiles({113, 113})
                       .bytes());
  for (int section = 0; section < 4; ++section) {
    const Tag tag = f.reader.tag();
    (tag == makeTag("DIM ") ? handleMapSizeSection : handleTileMapSection)(f.context);
    f.reader.nextTag();
  }
  EXPECT_EQ(pictureRow(f, 0).substr(0, 17), "   -|.........|. ");
  EXPECT_EQ(pictureRow(f, 1).substr(0, 17), "000-TTWWWWWWWWWW ");
  EXPECT_EQ(pictureRow(f, 3).substr(0, 17), "002-WWWWWWWWWWWW ");
  // The second picture: the ruler and one map row.
  const std::string& report = f.closedReport();
  const std::string second = "   -|.........|.\r\n000-TTWWWWWWWWWW\r\n\r\n\r\n";
  EXPECT_TRUE(report.ends_with("MAP SIZE: 001 x 002\r\n" + second)) << report;
}

TEST(TileMapSection, ALargerMapIsReadWholeButStoredOnlyWithinThePicture) {
  // 200 rows of 300 tiles: trees in column 128 of every row and in row 128.
  const std::size_t rows = 200, columns = 300;
  std::vector<std::uint16_t> tiles(rows * columns, 80);
  for (std::size_t r = 0; r < rows; ++r) tiles[r * columns + 128] = 112;
  for (std::size_t c = 0; c < columns; ++c) tiles[128 * columns + c] = 1750;
  tiles[127 * columns + 129] = 1750;
  const auto owned = tileMap(rows, columns, tiles);
  SectionFixture& f = *owned;
  handleTileMapSection(f.context);
  EXPECT_EQ(f.reader.position(), kTileData + 2 * rows * columns);
  EXPECT_EQ(f.totals.treeCount, rows + columns);  // the crossing tile counted once
  EXPECT_FALSE(f.reader.endOfInput());
  EXPECT_EQ(f.mapPicture.cell(128, 129), 'T');  // map row 127, column 128
  EXPECT_EQ(f.mapPicture.cell(128, 128), ' ');
  EXPECT_EQ(pictureRow(f, 128).substr(0, 4), "127-");
  // The report: the ruler, 128 map rows and two blank lines, before nothing.
  const std::string& report = f.closedReport();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 1u + 1 + 128 + 2);  // the map-size line, then the picture
}

}  // namespace
}  // namespace keldorscan
