// One map into the catalog, in memory: its page, its two pictures, its line
// of catalog.json and its row of the index read back from that line, from
// maps made by the fixture builder.
#include <gtest/gtest.h>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/catalog/CatalogLine.hpp"
#include "keldormap/catalog/CatalogMap.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "keldormap/info/Sha256Digest.hpp"
#include "keldormap/model/MapFindings.hpp"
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

// Whether the map got a picture, or why a file of it could not be written.
Expected<bool> catalog(const Bytes& bytes, MemorySiteOutput& site) {
  MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  return catalogMap({"north/grass.pud", "grass-0", SiteSettings{}}, decoder, site);
}

// A view of the string's bytes, not a copy: the string must outlive it, as the files kept in
// `site` do.
std::span<const std::uint8_t> bytesOf(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// The map's summary object, as catalog.json's line begins, and that line
// with a picture and a download.
std::optional<CatalogLine> lineOf(const Bytes& bytes) {
  MemoryMapFile file(bytes);
  MapDecoder decoder(file, bytes.size());
  Sha256Digest digest;
  decoder.digestWith(digest);
  StringSink summary;
  writeInfoObject(summary, "north/grass.pud", decoder, JsonLayout::kLine, MapContent::kSummary);
  return catalogLine(summary.bytes(), mapFiles("north/grass.pud", "grass-0"), true, true);
}

TEST(CatalogMap, PageAndPicturesOfASoundMap) {
  MemorySiteOutput site;
  const Expected<bool> pictured = catalog(map(32, 64, false), site);
  ASSERT_TRUE(pictured) << pictured.error().text;
  EXPECT_TRUE(*pictured);
  ASSERT_EQ(site.files.size(), 2U);
  EXPECT_EQ(site.files.count("maps/e0/grass-0/index.html"), 1U);
  // The picture fits 256 pixels: 4 a tile.
  const auto picture = decodePng(bytesOf(site.files.at("maps/e0/grass-0/picture.png")));
  EXPECT_EQ(picture.error, "");
  EXPECT_EQ(picture.width, 256U);
  EXPECT_EQ(picture.height, 128U);

  const std::string& page = site.files.at("maps/e0/grass-0/index.html");
  // Shown twice as large on the page.
  EXPECT_NE(page.find("<img src=\"picture.png\" width=\"512\" height=\"256\""), std::string::npos);
  EXPECT_NE(page.find("Grass &amp; &lt;units&gt;"), std::string::npos);
  // Its units counted, its places listed.
  EXPECT_NE(page.find("<li><strong>Player 1, human:</strong> 1 Footman</li>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>Gold mine<td>x 9, y 3<td>100,000</tr>\n"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>Oil patch<td>x 2, y 2<td>20,000</tr>\n"), std::string::npos);
  // The download keeps the map's own name.
  EXPECT_NE(page.find("<a class=\"download\" href=\"grass.pud\" download=\"grass.pud\">"),
            std::string::npos);
}

TEST(CatalogMap, RowOfTheIndexIsReadFromTheMapsLine) {
  const std::optional<CatalogLine> line = lineOf(map(32, 64, false));
  ASSERT_TRUE(line.has_value());
  // The addresses of its files, relative to the site, at the line's end.
  EXPECT_TRUE(line->text.ends_with(
      ",\"site\":{\"page\":\"maps/e0/grass-0/index.html\",\"picture\":\"maps/e0/grass-0/"
      "picture.png\",\"download\":\"maps/e0/grass-0/grass.pud\"}}\n"))
      << line->text;
  EXPECT_EQ(line->sha256.size(), 64U);
  const CatalogRow& row = line->row;
  EXPECT_EQ(row.name, "north/grass.pud");
  EXPECT_EQ(row.stem, "grass-0");
  EXPECT_TRUE(row.download);
  EXPECT_EQ(row.description, "Grass & <units>");
  EXPECT_EQ(row.rows, 32U);
  EXPECT_EQ(row.columns, 64U);
  EXPECT_EQ(row.tileset, "wasteland");
  // Players 1, 2 and 4 play (person, computer, rescue); 3 does not.
  // Human, orc and orc; person, computer and rescue (passive).
  EXPECT_EQ(row.players, (std::vector<CatalogRow::Player>{{0, 5}, {1, 4}, {1, 6}}));
  EXPECT_EQ(row.units, 3U);
  EXPECT_EQ(row.gold, 100'000U);
  EXPECT_EQ(row.oil, 20'000U);
  EXPECT_EQ(row.pictureWidth, 256U);
  EXPECT_EQ(row.pictureHeight, 128U);

  // Read back as an earlier site's line, it gives the same row; a line of
  // another map's folder, or of a site without downloads, gives none.
  const std::optional<CatalogLine> again =
      readCatalogLine(line->text, "north/grass.pud", "grass-0", true);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->row.players, row.players);
  EXPECT_EQ(again->row.gold, row.gold);
  EXPECT_EQ(again->text, line->text);
  EXPECT_FALSE(readCatalogLine(line->text, "north/grass.pud", "grass-0-2", true));
  EXPECT_FALSE(readCatalogLine(line->text, "north/grass.pud", "grass-0", false));
  EXPECT_FALSE(readCatalogLine(line->text, "south/grass.pud", "grass-0", true));
}

// A member renamed or of another kind makes no row, never a row of zeros.
TEST(CatalogMap, LineWithAMemberMissingOrChangedGivesNoRow) {
  const std::optional<CatalogLine> line = lineOf(map(8, 8, false));
  ASSERT_TRUE(line.has_value());
  const std::pair<std::string, std::string> changes[] = {
      {"\"unitCount\":", "\"unitTotal\":"},
      {"\"totals\":{", "\"sums\":{"},
      {"\"gold\":100000", "\"gold\":\"100000\""},
      {"\"playersInPlay\":[1,2,4]", "\"playersInPlay\":[1,2,9]"},
      {"\"controller\":{\"code\":5", "\"controller\":{\"kind\":5"},
      {"\"sha256\":", "\"sha1\":"},
      {"\"size\":{\"rows\":8", "\"size\":{\"row\":8"},
  };
  for (const auto& [from, to] : changes) {
    std::string changed = line->text;
    const std::size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    changed.replace(at, from.size(), to);
    EXPECT_FALSE(readCatalogLine(changed, "north/grass.pud", "grass-0", true)) << to;
  }
}

TEST(CatalogMap, UnitsBeforeTheTilesAreDrawnAllTheSame) {
  MemorySiteOutput after;
  MemorySiteOutput before;
  catalog(map(20, 20, false), after);
  catalog(map(20, 20, true), before);
  EXPECT_EQ(before.files.at("maps/e0/grass-0/picture.png"),
            after.files.at("maps/e0/grass-0/picture.png"));
  // And the units are drawn at all: grass alone looks otherwise.
  MapBuilder bare;
  bare.dimensions(20, 20).tiles(std::vector<std::uint16_t>(400, 96));
  MemorySiteOutput grass;
  catalog(bare.bytes(), grass);
  EXPECT_NE(grass.files.at("maps/e0/grass-0/picture.png"),
            after.files.at("maps/e0/grass-0/picture.png"));
}

TEST(CatalogMap, MapWithoutTilesGetsAPageWithoutPictures) {
  MemorySiteOutput site;
  const Bytes bytes = MapBuilder().section("DESC", text("only words")).bytes();
  const Expected<bool> picture = catalog(bytes, site);
  ASSERT_TRUE(picture) << picture.error().text;
  ASSERT_EQ(site.files.size(), 1U);
  EXPECT_EQ(site.files.count("maps/e0/grass-0/index.html"), 1U);
  EXPECT_FALSE(*picture);
  EXPECT_EQ(site.files.at("maps/e0/grass-0/index.html").find("<figure>"), std::string::npos);
}

TEST(CatalogMap, FileThatCannotBeWrittenIsNamed) {
  for (const std::string refused : {"maps/e0/grass-0/picture.png", "maps/e0/grass-0/index.html"}) {
    MemorySiteOutput site;
    site.refused.insert(refused);
    const Expected<bool> picture = catalog(map(8, 8, false), site);
    ASSERT_FALSE(picture) << refused;
    EXPECT_EQ(picture.error().text, refused + ": refused");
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
