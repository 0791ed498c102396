#include <gtest/gtest.h>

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
  MapPictureOutcome outcome;
  std::vector<std::uint8_t> bytes;
  DecodedPng image;
  std::vector<std::string> problems;
};

Drawn draw(const Bytes& map, PictureStyle style = {}) {
  testing::MemoryMapFile file(map);
  MapDecoder decoder(file, map.size());
  Drawn drawn;
  testing::ImageSink sink;
  drawn.outcome = writeMapPicturePng(decoder, style, sink, [&](const MapProblem& problem) {
    drawn.problems.push_back(problem.message);
  });
  drawn.bytes = std::move(sink.bytes);
  if (!drawn.bytes.empty()) drawn.image = decodePng(drawn.bytes);
  return drawn;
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
  ASSERT_EQ(terrain.outcome.result, MapPictureOutcome::Result::kWritten);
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
  EXPECT_EQ(terrain.outcome.unitsOutside, 2U);
  EXPECT_EQ(terrain.outcome.facts.problems, 1U);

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
  ASSERT_EQ(drawn.outcome.result, MapPictureOutcome::Result::kWritten);
  ASSERT_EQ(drawn.image.error, "");
  EXPECT_GT(drawn.outcome.facts.problems, 0U);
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

TEST(MapPicturePng, AMapWithoutSizeOrTileMapGivesNoImage) {
  struct Case {
    const char* what;
    Bytes map;
    MapPictureOutcome::Result result;
  };
  const std::vector<Case> cases{
      {"no size", MapBuilder().section("MTXM", fixtures::repeat(0, 8)).bytes(),
       MapPictureOutcome::Result::kNoSize},
      {"no rows", MapBuilder().dimensions(0, 4).tiles({}).bytes(),
       MapPictureOutcome::Result::kNoSize},
      {"no columns", MapBuilder().dimensions(4, 0).tiles({}).bytes(),
       MapPictureOutcome::Result::kNoSize},
      {"no tile map", MapBuilder().dimensions(3, 4).bytes(), MapPictureOutcome::Result::kNoTileMap},
      {"an empty file", {}, MapPictureOutcome::Result::kNoSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = draw(c.map);
    EXPECT_EQ(drawn.outcome.result, c.result);
    EXPECT_TRUE(drawn.bytes.empty());
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
