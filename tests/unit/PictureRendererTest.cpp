#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "keldormap/picture/PicturePalette.hpp"
#include "keldormap/picture/PictureRenderer.hpp"
#include "support/DecodedPng.hpp"
#include "support/PictureColours.hpp"

namespace keldorscan::keldormap {
namespace {

using testing::DecodedPng;
using testing::decodePng;
using Colour = DecodedPng::Colour;
namespace colours = testing::colours;

struct Rendered {
  std::vector<std::uint8_t> bytes;
  DecodedPng image;
};

Rendered render(const PictureCanvas& canvas, PictureStyle style = {}) {
  Rendered out;
  testing::ImageSink sink;
  EXPECT_TRUE(writePicturePng(canvas, style, sink));
  out.bytes = std::move(sink.bytes);
  out.image = decodePng(out.bytes);
  EXPECT_EQ(out.image.error, "");
  return out;
}

// The colours of the pixels of one tile, row after row.
std::vector<Colour> tilePixels(const DecodedPng& image, unsigned scale, std::uint32_t row,
                               std::uint32_t column) {
  std::vector<Colour> pixels;
  for (unsigned y = 0; y < scale; ++y) {
    for (unsigned x = 0; x < scale; ++x)
      pixels.push_back(image.at(column * scale + x, row * scale + y));
  }
  return pixels;
}

TEST(PictureRenderer, EveryTileHasTheColourOfItsClassAtItsBounds) {
  // Row 0 holds the lowest value of each class, row 1 the highest, row 2
  // the value one above the highest (the next class's lowest, 0 after the
  // last).
  PictureCanvas canvas(3, kTileClasses.size());
  for (std::size_t c = 0; c < kTileClasses.size(); ++c) {
    const auto column = static_cast<std::uint32_t>(c);
    canvas.setTile(0, column, kTileClasses[c].low);
    canvas.setTile(1, column, kTileClasses[c].high);
    canvas.setTile(2, column, static_cast<std::uint16_t>(kTileClasses[c].high + 1));
  }
  for (const unsigned scale : {1U, 4U, 16U}) {
    SCOPED_TRACE(scale);
    const Rendered out = render(canvas, {.scale = scale});
    ASSERT_EQ(out.image.width, kTileClasses.size() * scale);
    ASSERT_EQ(out.image.height, 3 * scale);
    for (std::size_t c = 0; c < kTileClasses.size(); ++c) {
      const Colour own = colours::kTerrain.at(c);
      const Colour next = colours::kTerrain.at((c + 1) % kTileClasses.size());
      for (const Colour pixel : tilePixels(out.image, scale, 0, c)) ASSERT_EQ(pixel, own) << c;
      for (const Colour pixel : tilePixels(out.image, scale, 1, c)) ASSERT_EQ(pixel, own) << c;
      for (const Colour pixel : tilePixels(out.image, scale, 2, c)) ASSERT_EQ(pixel, next) << c;
    }
  }
}

TEST(PictureRenderer, TilesTheFileDoesNotHoldShowTheNoDataCheckerboard) {
  // A map cut short: the first row and a half of a 3 x 4 map.
  PictureCanvas canvas(3, 4);
  for (std::uint32_t i = 0; i < 6; ++i) canvas.setTile(i / 4, i % 4, 96);
  const unsigned scale = 4;
  const Rendered out = render(canvas, {.scale = scale});
  const Colour dark = colours::kNoDataDark;
  const Colour light = colours::kNoDataLight;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::vector<Colour> pixels = tilePixels(out.image, scale, i / 4, i % 4);
    if (i < 6) {
      for (const Colour pixel : pixels) EXPECT_EQ(pixel, colours::kGrass) << i;
      continue;
    }
    int darkPixels = 0;
    for (const Colour pixel : pixels) {
      EXPECT_TRUE(pixel == dark || pixel == light) << i;
      darkPixels += pixel == dark;
    }
    EXPECT_EQ(darkPixels, 8) << i;  // half and half: a pattern, not a colour
  }
  // No tile class has either colour of the pattern.
  for (const Colour own : colours::kTerrain) {
    EXPECT_NE(own, dark);
    EXPECT_NE(own, light);
  }
}

// A 5 x 5 map of grass with one unit in the middle tile (x 2, y 2), drawn
// at scale 8: the tile is pixels 16 to 23 each way.
struct ShapeCase {
  const char* what;
  std::uint8_t type;
  std::uint8_t owner;
  // At scale 8, the colours at the tile's pixel row 4 (its middle), from
  // left to right; 'g' grass, 'o' owner, 'k' black outline, 'l' the light
  // outline of dark owners, 'G' gold, 'O' oil, 'w' white ring.
  const char* middleRow;
  Colour ownerColour;
};

TEST(PictureRenderer, UnitsAndMarksAreDrawnAtTheirTileInTheirColours) {
  const std::vector<ShapeCase> cases{
      {"footman of player 2", 0, 1, "ggkookgg", colours::kPlayers[1]},
      {"unit of owner 15 is neutral", 57, 15, "ggloolgg", colours::kNeutral},
      {"unit of owner 200 is neutral", 2, 200, "ggloolgg", colours::kNeutral},
      {"footman of player 8", 0, 7, "ggloolgg", colours::kPlayers[7]},
      {"start location of player 8", 94, 7, "olgggglo", colours::kPlayers[7]},
      {"orc start location of player 1", 95, 0, "okggggko", colours::kPlayers[0]},
      {"gold mine", 92, 15, "kGGGGGGk", {}},
      {"oil patch", 93, 15, "wOOOOOOw", {}},
  };
  const unsigned scale = 8;
  const Colour grass = colours::kGrass;
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PictureCanvas canvas(5, 5);
    for (std::uint32_t i = 0; i < 25; ++i) canvas.setTile(i / 5, i % 5, 96);
    canvas.addUnit(2, 2, c.type, c.owner);
    const Rendered out = render(canvas, {.scale = scale});
    std::string expected = c.middleRow;
    expected.resize(scale, 'g');
    for (unsigned x = 0; x < scale; ++x) {
      Colour want{};
      switch (expected[x]) {
        case 'g':
          want = grass;
          break;
        case 'o':
          want = c.ownerColour;
          break;
        case 'k':
          want = colours::kOutline;
          break;
        case 'l':
          want = colours::kLightOutline;
          break;
        case 'G':
          want = colours::kGoldMine;
          break;
        case 'O':
          want = colours::kOilPatch;
          break;
        case 'w':
          want = colours::kOilRing;
          break;
      }
      EXPECT_EQ(out.image.at(16 + x, 16 + 4), want) << "pixel " << x;
    }
    // Every other tile is grass alone.
    for (std::uint32_t i = 0; i < 25; ++i) {
      if (i == 12) continue;
      for (const Colour pixel : tilePixels(out.image, scale, i / 5, i % 5)) {
        ASSERT_EQ(pixel, grass) << "tile " << i;
      }
    }
    // Without units, the tile is grass too.
    const Rendered terrainOnly = render(canvas, {.scale = scale, .units = false});
    for (const Colour pixel : tilePixels(terrainOnly.image, scale, 2, 2)) ASSERT_EQ(pixel, grass);
  }
}

TEST(PictureRenderer, EveryOwnerHasItsOwnColour) {
  // At scale 1 a unit is its tile's pixel: owners 0 to 7 are players 1 to
  // 8, and any other owner is neutral.
  const std::array<std::uint8_t, 10> owners{0, 1, 2, 3, 4, 5, 6, 7, 15, 200};
  PictureCanvas canvas(1, owners.size());
  for (std::size_t column = 0; column < owners.size(); ++column) {
    canvas.setTile(0, static_cast<std::uint32_t>(column), 96);
    canvas.addUnit(static_cast<std::uint16_t>(column), 0, 0, owners[column]);
  }
  const Rendered out = render(canvas, {.scale = 1});
  for (std::uint32_t column = 0; column < owners.size(); ++column) {
    EXPECT_EQ(out.image.at(column, 0),
              column < 8 ? colours::kPlayers.at(column) : colours::kNeutral)
        << "owner " << int{owners[column]};
  }
}

// Units on the last row and column that a picture shows are drawn; those
// just past the cut are on the map, so neither drawn nor a problem.
TEST(PictureRenderer, UnitsAtThe512CutAreDrawnAndThoseJustPastItAreNot) {
  PictureCanvas canvas(520, 600);
  for (std::uint32_t row = 0; row < 512; ++row) {
    for (std::uint32_t column = 0; column < 512; ++column) canvas.setTile(row, column, 96);
  }
  struct Unit {
    std::uint16_t x, y;
    std::uint8_t owner;
  };
  const std::vector<Unit> drawn{{511, 511, 1}, {511, 0, 2}, {0, 511, 3}};
  const std::vector<Unit> past{{512, 0, 4}, {0, 512, 5}, {512, 511, 6}, {511, 512, 0}};
  for (const Unit& unit : drawn) canvas.addUnit(unit.x, unit.y, 0, unit.owner);
  for (const Unit& unit : past) canvas.addUnit(unit.x, unit.y, 0, unit.owner);
  EXPECT_EQ(canvas.unitsOutside(), 0U);
  const Rendered out = render(canvas, {.scale = 1});
  ASSERT_EQ(out.image.width, 512U);
  ASSERT_EQ(out.image.height, 512U);
  std::size_t units = 0;
  for (std::uint32_t y = 0; y < 512; ++y) {
    for (std::uint32_t x = 0; x < 512; ++x) {
      if (out.image.at(x, y) == colours::kGrass) continue;
      ++units;
      const auto unit = std::find_if(drawn.begin(), drawn.end(),
                                     [&](const Unit& u) { return u.x == x && u.y == y; });
      ASSERT_NE(unit, drawn.end()) << "a unit drawn at " << x << ", " << y;
      EXPECT_EQ(out.image.at(x, y), colours::kPlayers.at(unit->owner));
    }
  }
  EXPECT_EQ(units, drawn.size());
}

TEST(PictureRenderer, AMapLargerThan512TilesIsCutToItsFirst512RowsAndColumns) {
  struct SizeCase {
    std::uint16_t rows, columns;
    std::uint32_t drawnRows, drawnColumns;
    bool cut;
  };
  for (const SizeCase& c : {SizeCase{512, 512, 512, 512, false}, SizeCase{513, 40, 512, 40, true},
                            SizeCase{7, 65535, 7, 512, true}, SizeCase{1, 1, 1, 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.columns);
    PictureCanvas canvas(c.rows, c.columns);
    EXPECT_EQ(canvas.rows(), c.drawnRows);
    EXPECT_EQ(canvas.columns(), c.drawnColumns);
    EXPECT_EQ(canvas.isCut(), c.cut);
    // The last drawn tile is set; the ones past the cut are passed over.
    canvas.setTile(c.drawnRows - 1, c.drawnColumns - 1, 16);
    canvas.setTile(c.drawnRows, 0, 16);
    canvas.setTile(0, c.drawnColumns, 16);
    const Rendered out = render(canvas, {.scale = 1});
    EXPECT_EQ(out.image.width, c.drawnColumns);
    EXPECT_EQ(out.image.height, c.drawnRows);
    EXPECT_EQ(out.image.at(c.drawnColumns - 1, c.drawnRows - 1), colours::kTerrain[1]);
  }
  // 512 tiles of 16 pixels: the largest image there is, read from its header.
  testing::ImageSink sink(24);
  const Expected<> written = writePicturePng(PictureCanvas(65535, 65535), {.scale = 16}, sink);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "");
  const std::vector<std::uint8_t>& header = sink.bytes;
  ASSERT_GE(header.size(), 24U);
  const auto word = [&](std::size_t at) {
    return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
           std::uint32_t{header[at + 2]} << 8 | header[at + 3];
  };
  EXPECT_EQ(word(16), 8192U);  // IHDR width
  EXPECT_EQ(word(20), 8192U);  // IHDR height
}

TEST(PictureRenderer, UnitsOutsideTheMapAreCountedAndNotDrawn) {
  PictureCanvas canvas(600, 3);  // drawn: 512 rows
  canvas.addUnit(3, 0, 0, 0);    // one column too far
  canvas.addUnit(0, 600, 0, 0);  // one row too far
  canvas.addUnit(65535, 65535, 92, 15);
  canvas.addUnit(0, 599, 0, 0);  // on the map, below the cut: not drawn, not a problem
  canvas.addUnit(2, 511, 0, 0);  // the last drawn tile
  EXPECT_EQ(canvas.unitsOutside(), 3U);
  EXPECT_EQ(canvas.unit(511, 2), palette::kFirstPlayer);
  for (std::uint32_t row = 0; row < 511; ++row) {
    for (std::uint32_t column = 0; column < 3; ++column) {
      ASSERT_EQ(canvas.unit(row, column), PictureCanvas::kNoUnit);
      ASSERT_EQ(canvas.mark(row, column), PictureCanvas::Mark::kNone);
    }
  }
}

TEST(PictureRenderer, TheSameCanvasGivesTheSameBytesAnIndexedImageWithoutTimeStamp) {
  PictureCanvas canvas(40, 30);
  for (std::uint32_t i = 0; i < 1000; ++i)
    canvas.setTile(i / 30, i % 30, static_cast<std::uint16_t>(i * 37));
  canvas.addUnit(3, 4, 94, 2);
  canvas.addUnit(10, 20, 1, 5);
  const Rendered first = render(canvas);
  const Rendered second = render(canvas);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_EQ(first.image.colourType, 3);  // indexed colour
  EXPECT_EQ(first.image.bitDepth, 8);
  ASSERT_GE(first.image.chunks.size(), 4U);
  EXPECT_EQ(first.image.chunks.front(), "IHDR");
  EXPECT_EQ(first.image.chunks.back(), "IEND");
  for (const std::string& chunk : first.image.chunks) {
    EXPECT_TRUE(chunk == "IHDR" || chunk == "sRGB" || chunk == "PLTE" || chunk == "IDAT" ||
                chunk == "IEND")
        << chunk;
  }
  // Small: 120 x 160 pixels in well under a byte each.
  EXPECT_LT(first.bytes.size(), 120U * 160U / 4U);
}

TEST(PictureRenderer, ASinkThatRefusesBytesEndsTheImageWithAFailure) {
  PictureCanvas canvas(64, 64);
  testing::ImageSink sink(0);
  const Expected<> written = writePicturePng(canvas, {}, sink);
  // The sink's own failure says why: the image's is empty.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "");
  EXPECT_EQ(sink.calls, 1U);
}

}  // namespace
}  // namespace keldorscan::keldormap

namespace keldorscan::keldormap {
namespace {

TEST(PictureLegend, ShowsASwatchOfEveryTerrainOwnerAndMarkColour) {
  testing::ImageSink sink;
  ASSERT_TRUE(writeLegendPng(sink));
  const std::vector<std::uint8_t>& bytes = sink.bytes;
  const DecodedPng image = decodePng(bytes);
  ASSERT_EQ(image.error, "");
  std::vector<Colour> wanted(colours::kTerrain.begin(), colours::kTerrain.end());
  wanted.insert(wanted.end(), colours::kPlayers.begin(), colours::kPlayers.end());
  for (const Colour colour :
       {colours::kNeutral, colours::kNoDataDark, colours::kNoDataLight, colours::kOutline,
        colours::kLightOutline, colours::kGoldMine, colours::kOilPatch, colours::kOilRing}) {
    wanted.push_back(colour);
  }
  std::vector<bool> seen(wanted.size());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (image.at(x, y) == wanted[i]) seen[i] = true;
      }
    }
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_TRUE(seen[i]) << i;
}

}  // namespace
}  // namespace keldorscan::keldormap
