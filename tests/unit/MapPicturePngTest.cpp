#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "support/DecodedPng.hpp"
#include "support/MemoryPlatform.hpp"
#include "support/PictureColours.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using testing::DecodedPng;
using testing::decodePng;

struct Drawn {
  MapCanvas drawing;
  DecodedPng image;
  std::vector<std::string> problems;
};

// The picture of `map`, drawn in one pass and, where there is one, written
// and decoded.
Drawn draw(const Bytes& map, PictureStyle style = {}) {
  testing::MemoryMapFile file(map);
  MapDecoder decoder(file, map.size());
  std::vector<std::string> problems;
  MapCanvas drawing = drawMapPicture(
      decoder, [&](const MapProblem& problem) { problems.push_back(problem.message); });
  DecodedPng image;
  if (drawing.canvas) {
    testing::ImageSink sink;
    EXPECT_TRUE(writePicturePng(*drawing.canvas, style, sink));
    image = decodePng(sink.bytes);
  }
  return {std::move(drawing), std::move(image), std::move(problems)};
}

namespace colours = testing::colours;

// Tiles of a 3-row, 4-column map: one value of a different class each, and
// the colour of each class.
const std::vector<std::uint16_t> kTiles{0, 16, 20, 80, 112, 115, 144, 201, 1001, 1201, 1501, 2002};
const std::vector<DecodedPng::Colour> kTileColours{
    colours::kTerrain[0], colours::kTerrain[1], colours::kTerrain[2],  colours::kTerrain[3],
    colours::kTerrain[4], colours::kTerrain[5], colours::kTerrain[6],  colours::kTerrain[7],
    colours::kTerrain[8], colours::kTerrain[9], colours::kTerrain[10], colours::kTerrain[12],
};

TEST(MapPicturePng, DrawsEveryTileInItsClassColourAndTheUnitsOnTheMap) {
  const Bytes map = MapBuilder()
                        .dimensions(3, 4)
                        .tiles(kTiles)
                        .units({{.x = 3, .y = 2, .type = 0, .owner = 4},
                                {.x = 4, .y = 0, .type = 0, .owner = 0},
                                {.x = 0, .y = 3, .type = 92, .owner = 15}})
                        .bytes();
  const Drawn terrain = draw(map, {.scale = 2, .units = false});
  ASSERT_TRUE(terrain.drawing.canvas);
  ASSERT_EQ(terrain.image.error, "");
  ASSERT_EQ(terrain.image.width, 8U);
  ASSERT_EQ(terrain.image.height, 6U);
  for (std::size_t i = 0; i < kTiles.size(); ++i) {
    const auto x = static_cast<std::uint32_t>(i % 4 * 2), y = static_cast<std::uint32_t>(i / 4 * 2);
    for (const auto& [dx, dy] : {std::pair{0U, 0U}, {1U, 0U}, {0U, 1U}, {1U, 1U}}) {
      EXPECT_EQ(terrain.image.at(x + dx, y + dy), kTileColours[i]) << i;
    }
  }
  // Two units lie outside the 3 x 4 map, whether or not units are drawn: a
  // problem of the map's one unit section.
  EXPECT_EQ(terrain.drawing.canvas->unitsOutside(), 2U);
  EXPECT_EQ(terrain.drawing.facts.problems, 1U);

  // At scale 1 a unit is its tile's pixel: player 5's at column 3, row 2.
  const Drawn withUnits = draw(map, {.scale = 1});
  ASSERT_EQ(withUnits.image.error, "");
  EXPECT_EQ(withUnits.image.at(3, 2), colours::kPlayers[4]);
  EXPECT_EQ(withUnits.image.at(2, 2), kTileColours[10]);
}

TEST(MapPicturePng, TilesACutShortMapDoesNotHoldShowNoData) {
  // The file ends after five and a half tiles of the twelve.
  MapBuilder builder;
  builder.dimensions(3, 4).tiles(kTiles);
  const Bytes map = builder.cutAt(builder.size() - 2 * 7 + 1).bytes();
  const Drawn drawn = draw(map, {.scale = 1});
  ASSERT_TRUE(drawn.drawing.canvas);
  ASSERT_EQ(drawn.image.error, "");
  EXPECT_GT(drawn.drawing.facts.problems, 0U);
  EXPECT_FALSE(drawn.problems.empty());
  for (std::size_t i = 0; i < kTiles.size(); ++i) {
    const DecodedPng::Colour pixel = drawn.image.at(i % 4, i / 4);
    if (i < 5) {
      EXPECT_EQ(pixel, kTileColours[i]) << i;
    } else {
      EXPECT_TRUE(pixel == colours::kNoDataDark || pixel == colours::kNoDataLight) << i;
    }
  }
}

TEST(MapPicturePng, AMapWithoutSizeOrTileMapGivesNoImageAndSaysWhy) {
  struct Case {
    const char* what;
    Bytes map;
    std::string why;
  };
  const std::string noSize = "no map size (no \"DIM \" section): no picture to draw";
  const std::vector<Case> cases{
      {"no size", MapBuilder().section("MTXM", fixtures::repeat(0, 8)).bytes(), noSize},
      {"no rows", MapBuilder().dimensions(0, 4).tiles({}).bytes(),
       "the map is 0 x 4 tiles: no picture to draw"},
      {"no columns", MapBuilder().dimensions(4, 0).tiles({}).bytes(),
       "the map is 4 x 0 tiles: no picture to draw"},
      {"no tile map", MapBuilder().dimensions(3, 4).bytes(),
       "no tile map (no \"MTXM\" section): no picture to draw"},
      {"an empty file", {}, noSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = draw(c.map);
    ASSERT_FALSE(drawn.drawing.canvas);
    EXPECT_EQ(drawn.drawing.canvas.error().text, c.why);
    EXPECT_FALSE(drawn.drawing.canvas.error().usage);
  }
}

}  // namespace
}  // namespace keldorscan::keldormap

namespace keldorscan::keldormap {
namespace {

// A map file that counts the bytes read from it.
class CountingMapFile final : public MapFile {
 public:
  explicit CountingMapFile(const Bytes& bytes) : inner_(bytes) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const ByteRead read = inner_.readAt(offset, into);
    bytesRead += read.count;
    return read;
  }
  bool close() override { return true; }
  std::uint64_t bytesRead = 0;

 private:
  testing::MemoryMapFile inner_;
};

// The picture gathered in one pass is the picture of the two-pass drawing
// (size and tile map first, then tiles and units), whatever order the
// sections come in; in the usual order the file is read once.
TEST(MapPicturePng, OnePassDrawsWhatTwoPassesDrawInAnyOrder) {
  const std::vector<std::uint16_t> tiles(600 * 1000, 0x50);  // 1.2 MB: more than one window
  const std::vector<fixtures::UnitRecord> units = {
      {.x = 3, .y = 4, .owner = 2}, {.x = 999, .y = 599, .type = 92}, {.x = 1000, .y = 0}};
  struct Case {
    const char* what;
    MapBuilder map;
    // Whether the file is read once; a small file is read once whatever is
    // done with it.
    std::optional<bool> readOnce;
  };
  MapBuilder usual;
  usual.dimensions(600, 1000).tiles(tiles).units(units);
  MapBuilder unitsFirst;
  unitsFirst.dimensions(600, 1000).units(units).tiles(tiles);
  MapBuilder laterSize;
  laterSize.dimensions(600, 1000).tiles(tiles).units(units).dimensions(20, 30);
  MapBuilder sizeAfter;
  sizeAfter.tiles(std::vector<std::uint16_t>(16, 0x50)).dimensions(4, 4);
  MapBuilder twoTileMaps;
  twoTileMaps.dimensions(2, 3)
      .tiles({0x50, 0x50, 0x50, 0x50, 0x50, 0x50})
      .units(units)
      .tiles({16, 16, 16});
  const Case cases[] = {
      {"usual", usual, true},
      {"units before the tiles", unitsFirst, false},
      {"a later size", laterSize, false},
      {"the size after the tile map", sizeAfter, std::nullopt},
      {"two tile maps", twoTileMaps, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingMapFile file(c.map.bytes());
    MapDecoder decoder(file, c.map.size());
    const MapCanvas onePass = drawMapPicture(decoder);
    // Once: each byte, and a little more where the reader's blocks overlap.
    if (c.readOnce) {
      EXPECT_EQ(file.bytesRead < c.map.size() * 3 / 2, *c.readOnce) << file.bytesRead;
    }

    testing::MemoryMapFile again(c.map.bytes());
    MapDecoder reference(again, c.map.size());
    const MapCanvas twoPasses = drawMapCanvas(reference);
    ASSERT_TRUE(onePass.canvas);
    ASSERT_TRUE(twoPasses.canvas);
    testing::ImageSink onePassImage;
    testing::ImageSink twoPassesImage;
    EXPECT_TRUE(writePicturePng(*onePass.canvas, {.scale = 1}, onePassImage));
    EXPECT_TRUE(writePicturePng(*twoPasses.canvas, {.scale = 1}, twoPassesImage));
    EXPECT_EQ(onePassImage.bytes, twoPassesImage.bytes);
    EXPECT_EQ(onePass.canvas->unitsOutside(), twoPasses.canvas->unitsOutside());
    EXPECT_EQ(onePass.canvas->isCut(), twoPasses.canvas->isCut());
    EXPECT_EQ(onePass.facts.problems, twoPasses.facts.problems);
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
