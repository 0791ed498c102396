// The terrain picture: ruler, labels and tile characters, the picture's
// bounds, repeated and cut-short tile maps, and maps larger than the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "e2e/E2eHarness.hpp"

namespace keldorscan::e2e {
namespace {

using fixtures::MapBuilder;

// One tile value of each kind of character, in table order.
constexpr std::array<std::uint16_t, 13> kEveryKind = {0,   16,   20,   80,   112,  115, 144,
                                                      201, 1001, 1201, 1501, 1750, 2002};

// The tree ranges are spelled out here, so that the expected counts do not come from the program.
// The values in kEveryKind touch their edges: 112 and 1750 are trees, while 115 and 2002, one past
// each range, are not.
bool isTree(std::uint16_t value) {
  return (value >= 112 && value <= 114) || (value >= 1750 && value <= 2001);
}

// Tiles of rows x columns, each from `value(row, column)`.
template <typename Value>
std::vector<std::uint16_t> tileGrid(std::size_t rows, std::size_t columns, Value value) {
  // Row by row, the order in which a tile map holds them: the tile at row r and column c is number
  // r * columns + c. With the loops swapped the pictures would come out transposed.
  std::vector<std::uint16_t> tiles;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) tiles.push_back(value(r, c));
  }
  return tiles;
}

// Counts the whole grid, tiles outside the picture included, since the tree count of the summary
// covers them too.
unsigned long long treesIn(const std::vector<std::uint16_t>& tiles) {
  return static_cast<unsigned long long>(std::count_if(tiles.begin(), tiles.end(), isTree));
}

// Splits at CR LF and keeps blank lines as empty strings; text after the last CR LF is dropped. In
// a report that begins with its size line, index 0 is that line, 1 the ruler and 2 + row a line of
// the picture.
std::vector<std::string> linesOf(const std::string& report) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(report.substr(at, end - at));
  }
  return lines;
}

// Row 7 gives "007". The row must be below 1000, as the subtraction is unsigned; the largest one
// used here is 127.
std::string zeroPaddedLabel(std::size_t row) {
  std::string label = std::to_string(row);
  return std::string(3 - label.size(), '0') + label;
}

// The console's lines for `count` failed reads in a row. The callers count one more than the
// missing tiles: the read of the next tag at the end of the file fails too.
std::string failures(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += readFailure("map.pud");
  return text;
}

// The console pads the line with blanks to 132 columns: the 19 characters of "MAP SIZE: 032 x 032"
// get 113 of them. The line must not be longer than 132.
std::string sizeShown(const std::string& line) {
  return line + std::string(132 - line.size(), ' ') + "\n";
}

void expectCompleted(const MapRun& run, const std::string& duringSections) {
  EXPECT_EQ(run.outcome.out, consoleOfMapRun(duringSections));
  EXPECT_EQ(run.outcome.err, "");
  EXPECT_EQ(run.outcome.status, 0);
}

TEST(TerrainPicture, ThirtyTwoSquareHasItsRulerLabelsAndEveryKindOfTile) {
  const auto tiles = tileGrid(
      32, 32, [](std::size_t r, std::size_t c) { return kEveryKind[(r + c) % kEveryKind.size()]; });
  const MapRun run = runOnMap(MapBuilder().dimensions(32, 32).tiles(tiles));
  expectCompleted(run, sizeShown("MAP SIZE: 032 x 032") + failures(1));
  const std::vector<std::string> lines = linesOf(run.report);
  // The size line, the ruler and 32 rows, two blank lines and the four of the summary make 40. The
  // count is asserted because the indexes below rely on it.
  ASSERT_EQ(lines.size(), 1u + 33 + 2 + 4);
  EXPECT_EQ(lines[1], "   -|.........|.........|.........|.");
  for (std::size_t row = 0; row < 32; ++row) {
    EXPECT_EQ(lines[2 + row].substr(0, 4), zeroPaddedLabel(row) + "-");
  }
  // Row 0 runs through the 13 kinds twice and then through the first 6 again: 13 + 13 + 6 = 32.
  // Tiles 20 and 201 share '*', and 80 and 1501 are both blank.
  EXPECT_EQ(lines[2].substr(4), "`W* TR@*r. tB`W* TR@*r. tB`W* TR");
  EXPECT_EQ(lines[34], "");
  EXPECT_EQ(lines[35], "");
  EXPECT_TRUE(run.report.ends_with(summaryLines(treesIn(tiles))));
  expectGolden("picture-32x32.report", run.report);
}

TEST(TerrainPicture, OneHundredTwentyEightSquareFillsAllColumns) {
  // Water at the edges, so that the last column is not blank.
  const auto tiles = tileGrid(128, 128, [](std::size_t r, std::size_t c) -> std::uint16_t {
    if (r == 0 || c == 0 || r == 127 || c == 127) return 16;
    return kEveryKind[(r * 7 + c * 3) / 5 % kEveryKind.size()];
  });
  const MapRun run = runOnMap(MapBuilder().dimensions(128, 128).tiles(tiles));
  expectCompleted(run, sizeShown("MAP SIZE: 128 x 128") + failures(1));
  const std::vector<std::string> lines = linesOf(run.report);
  ASSERT_EQ(lines.size(), 1u + 129 + 2 + 4);
  for (std::size_t i = 1; i <= 129; ++i) EXPECT_EQ(lines[i].size(), 132u) << i;
  // Columns are counted from 1 here, and the label takes the first four, so the ruler's '|' stands
  // at 5, 15, 25 and so on to 125.
  for (std::size_t column = 5; column <= 132; ++column) {
    EXPECT_EQ(lines[1][column - 1], (column - 5) % 10 == 0 ? '|' : '.') << column;
  }
  EXPECT_EQ(lines[129].substr(0, 4), "127-");
  EXPECT_TRUE(run.report.ends_with(summaryLines(treesIn(tiles))));
  expectGolden("picture-128x128.report", run.report);
}

TEST(TerrainPicture, TenColumnsLeaveTheRestOfEveryLineBlank) {
  // One tree in each row, on the diagonal, so that rows and columns taken for each other would
  // show.
  const auto tiles = tileGrid(3, 10, [](std::size_t r, std::size_t c) {
    return static_cast<std::uint16_t>(c == r ? 113 : 16);
  });
  const MapRun run = runOnMap(MapBuilder().dimensions(3, 10).tiles(tiles));
  expectCompleted(run, sizeShown("MAP SIZE: 003 x 010") + failures(1));
  EXPECT_EQ(run.report, reportLines({"MAP SIZE: 003 x 010", "   -|.........", "000-TWWWWWWWWW",
                                     "001-WTWWWWWWWW", "002-WWTWWWWWWW", "", ""}) +
                            summaryLines(3));
}

TEST(TerrainPicture, ASecondTileMapRewritesOnlyWhatItsSizeReaches) {
  const MapRun run = runOnMap(MapBuilder()
                                  .dimensions(2, 12)
                                  .tiles(std::vector<std::uint16_t>(24, 16))
                                  .dimensions(1, 3)
                                  .tiles({113, 1800, 113}));
  expectCompleted(
      run, sizeShown("MAP SIZE: 002 x 012") + sizeShown("MAP SIZE: 001 x 003") + failures(1));
  // The second map reaches row 0, columns 0 to 2. The rest of that row keeps the first map's water
  // and the ruler its 12 columns, but row 001 is not shown again. The three trees are all of the
  // second map.
  EXPECT_EQ(run.report, reportLines({"MAP SIZE: 002 x 012", "   -|.........|.", "000-WWWWWWWWWWWW",
                                     "001-WWWWWWWWWWWW", "", "", "MAP SIZE: 001 x 003",
                                     "   -|.........|.", "000-TtTWWWWWWWWW", "", ""}) +
                            summaryLines(3));
}

TEST(TerrainPicture, WithoutAMapSizeIsTheRulerRowAlone) {
  // No tile is read: the search for the next section starts at the tile data.
  const MapRun run = runOnMap(MapBuilder().tiles({113, 113}).section("VER ", fixtures::le16(17)));
  expectCompleted(run, failures(1));
  // Had the two tiles of 113 been read, the summary would count two trees.
  EXPECT_EQ(run.report, reportLines({"   -", "", "", "VERSION: 17"}) + summaryLines(0));
}

TEST(TerrainPicture, MissingTilesRepeatTheLastTileReadEachReported) {
  // Two of six tiles are in the file; four tile reads fail, then the next tag's.
  const MapRun run =
      runOnMap(MapBuilder().dimensions(2, 3).tiles({16, 113, 80, 80, 80, 80}).cutAt(12 + 8 + 4));
  // The cut keeps 12 bytes of the size section, the 8 of the tile section's header and two tiles,
  // 16 and 113. Repeating 113 four times makes 1 + 4 = 5 trees; the 80s never reach the file.
  expectCompleted(run, sizeShown("MAP SIZE: 002 x 003") + failures(4 + 1));
  EXPECT_EQ(run.report,
            reportLines({"MAP SIZE: 002 x 003", "   -|..", "000-WTT", "001-TTT", "", ""}) +
                summaryLines(5));
}

TEST(TerrainPicture, NoTileDataAtAllIsBlanksShownAsB) {
  const MapRun run = runOnMap(MapBuilder().dimensions(128, 128).tiles({}));
  // One failure for each of the 16,384 tiles and one for the next tag.
  expectCompleted(run, sizeShown("MAP SIZE: 128 x 128") + failures(128 * 128 + 1));
  std::vector<std::string> expected = {"MAP SIZE: 128 x 128", "   -"};
  for (std::size_t i = 0; i < 128; ++i) expected[1] += i % 10 == 0 ? '|' : '.';
  // With no tile read before, the value repeated is two blank bytes, 0x2020 or 8224, which is
  // drawn as 'B' and is no tree.
  for (std::size_t row = 0; row < 128; ++row) {
    expected.push_back(zeroPaddedLabel(row) + "-" + std::string(128, 'B'));
  }
  expected.insert(expected.end(), {"", ""});
  EXPECT_EQ(run.report, reportLines(expected) + summaryLines(0));
}

TEST(TerrainPicture, ALargerMapIsReadWholeAndShownWithinThePicture) {
  // 200 rows of 300 tiles: trees everywhere beyond the picture too; a
  // section after the tiles shows where the read position ends.
  const auto tiles = tileGrid(200, 300, [](std::size_t r, std::size_t c) -> std::uint16_t {
    if (r >= 128 || c >= 129) return (r + c) % 2 == 0 ? 113 : 1800;
    return kEveryKind[(r / 3 + c / 4) % kEveryKind.size()];
  });
  const MapRun run =
      runOnMap(MapBuilder().dimensions(200, 300).tiles(tiles).section("VER ", fixtures::le16(17)));
  expectCompleted(run, sizeShown("MAP SIZE: 200 x 300") + failures(1));
  const std::vector<std::string> lines = linesOf(run.report);
  // The size line, 129 lines of picture, two blank lines, the version and the summary make 137, so
  // the version has index 132. Its being found shows that the tiles beyond the picture were read
  // past as well.
  ASSERT_EQ(lines.size(), 1u + 129 + 2 + 1 + 4);
  EXPECT_EQ(lines[129].substr(0, 4), "127-");
  EXPECT_EQ(lines[132], "VERSION: 17");
  EXPECT_TRUE(run.report.ends_with(summaryLines(treesIn(tiles))));
  expectGolden("picture-200x300.report", run.report);
}

}  // namespace
}  // namespace keldorscan::e2e
