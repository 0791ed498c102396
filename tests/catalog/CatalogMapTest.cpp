// One map into the catalog, in memory: its page, its two pictures and its
// row of the index, from maps made by the fixture builder.
#include <gtest/gtest.h>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/catalog/CatalogMap.hpp"
#include "support/DecodedPng.hpp"
#include "support/MemoryPlatform.hpp"
#include "support/MemorySiteOutput.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::Bytes;
using fixtures::join;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;
using fixtures::UnitRecord;
using testing::decodePng;
using testing::MemoryMapFile;
using testing::MemorySiteOutput;

// Each record is x, y, type, owner, value, extra. The value counts lots of 2,500, so the mine's 40
// gives 100,000 and the patch's 8 gives 20,000; the totals expected below rest on these numbers.
const std::vector<UnitRecord> kUnits = {
    {5, 6, 0, 0, 0, 0},     // a footman of player 1
    {9, 3, 92, 15, 40, 0},  // a gold mine: 100,000
    {2, 2, 93, 15, 8, 0},   // an oil patch: 20,000
};

// A rows x columns map of grass, with its unit list before or after its tiles.
Bytes map(std::uint16_t rows, std::uint16_t columns, bool unitsFirst) {
  MapBuilder builder;
  // The twelve 3s fill the owners up to 16 with players who do not play. Of the first four,
  // players 1, 2 and 4 play, and their races 0, 1, 1 read as human, orc, orc.
  builder.section("DESC", join({text("Grass & <units>"), repeat(0, 1)}))
      .section("OWNR", join({Bytes{5, 4, 3, 6}, repeat(3, 12)}))
      .section("SIDE", Bytes{0, 1, 0, 1, 0, 0, 0, 0})
      .section("ERA ", le16(2))
      .dimensions(rows, columns);
  if (unitsFirst) builder.units(kUnits);
  // One side is widened to size_t before the product: two uint16_t would be multiplied as int,
  // which large sides can overflow.
  builder.tiles(std::vector<std::uint16_t>(std::size_t{rows} * columns, 96));
  if (!unitsFirst) builder.units(kUnits);
  return builder.bytes();
}

// Decodes a map held in memory and leaves its files in `site`. The stem is fixed as grass-0, and
// the folder e0 comes from a hash of that stem, so another stem would change the paths the tests
// look up.
CatalogMapOutcome catalog(const Bytes& bytes, MemorySiteOutput& site) {
  MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  return catalogMap({"north/grass.pud", "grass-0", SiteSettings{}}, decoder, site);
}

// A view of the string's bytes, not a copy: the string must outlive it, as the files kept in
// `site` do.
std::span<const std::uint8_t> bytesOf(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

TEST(CatalogMap, PageAndPicturesAndRowOfASoundMap) {
  MemorySiteOutput site;
  const CatalogMapOutcome outcome = catalog(map(32, 64, false), site);
  EXPECT_EQ(outcome.outputFailure, "");
  ASSERT_EQ(site.files.size(), 3U);
  EXPECT_EQ(site.files.count("maps/e0/grass-0.picture.html"), 1U);
  // The picture fits 256 pixels: 4 a tile.
  const auto picture = decodePng(bytesOf(site.files.at("maps/e0/grass-0.png")));
  EXPECT_EQ(picture.error, "");
  // The longer side sets the scale: 256 / 64 columns is 4, and 32 rows at 4 pixels give 128.
  EXPECT_EQ(picture.width, 256U);
  EXPECT_EQ(picture.height, 128U);

  const CatalogRow& row = outcome.row;
  EXPECT_EQ(row.name, "north/grass.pud");
  EXPECT_EQ(row.description, "Grass & <units>");
  EXPECT_EQ(row.rows, 32U);
  EXPECT_EQ(row.columns, 64U);
  EXPECT_EQ(row.tileset, "wasteland");
  // Players 1, 2 and 4 play (person, computer, rescue); 3 does not.
  EXPECT_EQ(row.races, (std::vector<std::string>{"human", "orc", "orc"}));
  EXPECT_EQ(row.units, 3U);
  EXPECT_EQ(row.gold, 100'000U);
  EXPECT_EQ(row.oil, 20'000U);
  EXPECT_EQ(row.pictureWidth, 256U);
  EXPECT_EQ(row.pictureHeight, 128U);

  const std::string& page = site.files.at("maps/e0/grass-0.html");
  // Shown twice as large on the page.
  EXPECT_NE(page.find("<img src=\"grass-0.png\" width=\"512\" height=\"256\""), std::string::npos);
  // The row above keeps the description as it is in the map; the page has to escape it.
  EXPECT_NE(page.find("Grass &amp; &lt;units&gt;"), std::string::npos);
  // Owner 15 shows as player 16, since the page counts players from 1.
  EXPECT_NE(page.find("<tr><td>16<td>Gold Mine<td>9<td>3<td>40<td>0<td>100,000"),
            std::string::npos);
}

// Compares the PNG files byte for byte, so the order of the two sections must leave no trace in
// the picture.
TEST(CatalogMap, UnitsBeforeTheTilesAreDrawnAllTheSame) {
  MemorySiteOutput after;
  MemorySiteOutput before;
  catalog(map(20, 20, false), after);
  catalog(map(20, 20, true), before);
  EXPECT_EQ(before.files.at("maps/e0/grass-0.png"), after.files.at("maps/e0/grass-0.png"));
  // And the units are drawn at all: grass alone looks otherwise.
  MapBuilder bare;
  bare.dimensions(20, 20).tiles(std::vector<std::uint16_t>(400, 96));
  MemorySiteOutput grass;
  catalog(bare.bytes(), grass);
  EXPECT_NE(grass.files.at("maps/e0/grass-0.png"), after.files.at("maps/e0/grass-0.png"));
}

// With neither dimensions nor tiles there is nothing to draw: the page is the one file written,
// and the row's picture width stays 0.
TEST(CatalogMap, MapWithoutTilesGetsAPageWithoutPictures) {
  MemorySiteOutput site;
  const Bytes bytes = MapBuilder().section("DESC", text("only words")).bytes();
  const CatalogMapOutcome outcome = catalog(bytes, site);
  EXPECT_EQ(outcome.outputFailure, "");
  ASSERT_EQ(site.files.size(), 1U);
  EXPECT_EQ(site.files.count("maps/e0/grass-0.html"), 1U);
  EXPECT_EQ(outcome.row.pictureWidth, 0U);
  EXPECT_EQ(site.files.at("maps/e0/grass-0.html").find("<figure>"), std::string::npos);
}

// Refuses one of the three files at a time, with a fresh site each round, and expects the failure
// to begin with the path of that file.
TEST(CatalogMap, FileThatCannotBeWrittenIsNamed) {
  for (const std::string refused :
       {"maps/e0/grass-0.png", "maps/e0/grass-0.picture.html", "maps/e0/grass-0.html"}) {
    MemorySiteOutput site;
    site.refused.insert(refused);
    EXPECT_EQ(catalog(map(8, 8, false), site).outputFailure, refused + ": refused");
  }
}

// The scale is the side divided by the longer of rows and columns, rounded down and kept within 1
// to 16: 512 / 96 gives 5, 512 / 513 is raised to 1, and 512 / 1 is lowered to 16. An empty map
// gets 16, with no division by zero.
TEST(CatalogMap, PictureScaleFitsTheLongerSide) {
  const std::tuple<std::uint32_t, std::uint32_t, unsigned, unsigned> cases[] = {
      {32, 32, 512, 16}, {128, 128, 512, 4}, {96, 64, 512, 5},  {512, 512, 512, 1},
      {513, 1, 512, 1},  {1, 1, 512, 16},    {128, 128, 96, 1}, {0, 0, 96, 16},
  };
  for (const auto& [rows, columns, side, scale] : cases) {
    EXPECT_EQ(pictureScale(rows, columns, side), scale) << rows << " x " << columns;
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
