/*
 * Runs the header section handlers one at a time over small maps built in memory. Each fixture
 * starts its reader when it is made, so the first handler can be called at once; before a second
 * section the test itself must call nextTag. The checks then look at the read position, the stored
 * map size, the console and the closed report.
 */
#include <gtest/gtest.h>

#include "classic/HeaderSections.hpp"
#include "classic/SectionTable.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/SectionFixture.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::text;
using testing::SectionFixture;

TEST(TilesetName, NamesTheThreeTilesetsAndOtherForAnyOtherCode) {
  // 256 has a low byte of 0, so it would come out as FOREST if the high byte were dropped. 8224 is
  // 0x2020, two blanks.
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {0, "FOREST"},  {1, "WINTER"},   {2, "WASTELAND"}, {3, "OTHER"},
      {256, "OTHER"}, {8224, "OTHER"}, {65535, "OTHER"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(tilesetName(code), name) << code;
}

// Where each handler leaves the read position, by the section's own rule.
struct PositionCase {
  const char* name;
  SectionHandler handler;
  Bytes file;
  std::uint64_t position;
};

TEST(HeaderSections, LeaveThePositionWhereTheirSectionKindSays) {
  // Positions count the 8 bytes of tag and length. TYPE ends at 8 + 3000 = 3008 although only
  // three payload bytes follow, while the map size ends at 8 + 4 = 12 whether its length says 40
  // or 0.
  const PositionCase cases[] = {
      {"TypeSkipsTheDeclaredLength", handleTypeSection,
       MapBuilder().sectionWithLength("TYPE", 3000, text("ABC")).bytes(), 3008},
      {"VersionSkipsTheDeclaredLength", handleVersionSection,
       MapBuilder().section("VER ", le16(17)).bytes(), 10},
      {"DescriptionLongerThanTheBuffer", handleDescriptionSection,
       MapBuilder().section("DESC", Bytes(5000, 'd')).bytes(), 5008},
      {"TilesetEmptyPayload", handleTilesetSection, MapBuilder().section("ERA ", {}).bytes(), 8},
      {"MapSizeLongerLength", handleMapSizeSection,
       MapBuilder().sectionWithLength("DIM ", 40, Bytes(40, 1)).bytes(), 12},
      {"MapSizeZeroLength", handleMapSizeSection,
       MapBuilder().sectionWithLength("DIM ", 0, {}).raw(text("XXXXYYYY")).bytes(), 12},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that no position or report carries over.
    SectionFixture f(c.file);
    c.handler(f.context);
    EXPECT_EQ(f.reader.position(), c.position);
  }
}

TEST(MapSizeSection, ReadsFourBytesWhateverTheLengthFieldSays) {
  // A zero length field: the four bytes after the header are still read, here
  // the next section's tag.
  SectionFixture f(MapBuilder().sectionWithLength("DIM ", 0, {}).raw(text("ABCD")).bytes());
  handleMapSizeSection(f.context);
  // The values are little-endian: "AB" is 0x4241 = 16961, kept as 961, and "CD" is 0x4443 = 17475,
  // kept as 475.
  EXPECT_EQ(f.mapSize.rows, ('A' | 'B' << 8) % 1000);
  EXPECT_EQ(f.mapSize.tilesPerRow, ('C' | 'D' << 8) % 1000);
  // The four bytes reach exactly to the end of the file, and no read has come up short yet.
  EXPECT_FALSE(f.reader.endOfInput());
}

TEST(MapSizeSection, ClearsTheBufferBetweenItsTwoReads) {
  // The second value has one byte; its high byte is a blank from the clear,
  // not the first value's high byte.
  SectionFixture f(MapBuilder().sectionWithLength("DIM ", 4, join({le16(32), {7}})).bytes());
  handleMapSizeSection(f.context);
  EXPECT_EQ(f.mapSize.rows, 32);
  // 0x2000 + 7 is 8199, kept as 199, the number in the line shown below.
  EXPECT_EQ(f.mapSize.tilesPerRow, (7 + 0x2000) % 1000);
  // The failed read is reported before the line is shown.
  EXPECT_TRUE(f.console.output.starts_with("ERROR READING FILE "));
  // The text has 19 characters, and 113 blanks fill it to 132.
  EXPECT_TRUE(f.console.output.ends_with("MAP SIZE: 032 x 199" + std::string(113, ' ') + "\n"));
}

TEST(MapSizeSection, KeepsEachValueModulo1000AndALaterSectionReplacesBoth) {
  SectionFixture f(MapBuilder().dimensions(1000, 65535).dimensions(128, 64).bytes());
  handleMapSizeSection(f.context);
  EXPECT_EQ(f.mapSize.rows, 0);
  EXPECT_EQ(f.mapSize.tilesPerRow, 535);
  // Moves on to the second DIM section, since the handler reads only what follows a tag.
  f.reader.nextTag();
  handleMapSizeSection(f.context);
  EXPECT_EQ(f.mapSize.rows, 128);
  EXPECT_EQ(f.mapSize.tilesPerRow, 64);
}

TEST(HeaderSections, ShowTheTilesetAndMapSizeLinesWholeOnTheConsole) {
  SectionFixture f(MapBuilder().section("ERA ", le16(2)).dimensions(32, 32).bytes());
  handleTilesetSection(f.context);
  f.reader.nextTag();
  handleMapSizeSection(f.context);
  const std::string tileset = "TILESET : WASTELAND";
  const std::string size = "MAP SIZE: 032 x 032";
  EXPECT_EQ(f.console.output, tileset + std::string(132 - tileset.size(), ' ') + "\n" + size +
                                  std::string(132 - size.size(), ' ') + "\n");
  // The report has the same lines without the padding, each ended by CR and LF.
  EXPECT_EQ(f.closedReport(), tileset + "\r\n" + size + "\r\n");
}

}  // namespace
}  // namespace keldorscan
