#include "keldormap/picture/PictureRenderer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/TileClasses.hpp"
#include "keldormap/picture/LegendFont.hpp"
#include "keldormap/picture/PicturePalette.hpp"

namespace keldorscan::keldormap {

namespace {

// What a pixel of a unit's or mark's shape is: left as it is, the fill
// colour, or the edge colour.
enum Role : std::uint8_t { kClear, kFill, kEdge };

// A shape of scale x scale pixels, row after row.
using Shape = std::vector<std::uint8_t>;

// The four shapes at one scale. Positions are measured from the tile's
// centre in half pixels (`dx`, `dy` odd for scale even, even for odd), so
// that every shape is centred whatever the scale.
struct Shapes {
  Shape unit;
  Shape startLocation;
  Shape goldMine;
  Shape oilPatch;

  explicit Shapes(unsigned n) {
    const auto make = [n](auto roleAt) {
      Shape shape(static_cast<std::size_t>(n) * n);
      for (unsigned y = 0; y < n; ++y) {
        for (unsigned x = 0; x < n; ++x) shape[y * n + x] = roleAt(x, y);
      }
      return shape;
    };
    const int size = static_cast<int>(n);
    const auto dx = [size](unsigned x) { return std::abs(2 * static_cast<int>(x) + 1 - size); };

    // A square of half the tile (the whole tile up to scale 4), outlined
    // from a side of 3.
    const unsigned margin = n <= 4 ? 0 : n / 4;
    const unsigned side = n - 2 * margin;
    unit = make([=](unsigned x, unsigned y) -> std::uint8_t {
      if (x < margin || y < margin || x >= n - margin || y >= n - margin) return kClear;
      const bool edge = x == margin || y == margin || x == n - 1 - margin || y == n - 1 - margin;
      return side >= 3 && edge ? kEdge : kFill;
    });
    // A ring along the tile's edge, an eighth of the tile wide, with a
    // ring of the edge colour inside it from scale 4 (at 4 a square of 2 x
    // 2); what is inside shows through.
    const unsigned width = std::max(1U, n / 8);
    startLocation = make([=](unsigned x, unsigned y) -> std::uint8_t {
      if (n <= 2) return kFill;
      const unsigned depth = std::min({x, y, n - 1 - x, n - 1 - y});
      if (depth < width) return kFill;
      return n >= 4 && depth == width ? kEdge : kClear;
    });
    // A diamond touching the middle of each edge.
    goldMine = make([=](unsigned x, unsigned y) -> std::uint8_t {
      if (n <= 2) return kFill;
      const int distance = dx(x) + dx(y);
      if (distance > size) return kClear;
      return n >= 6 && distance > size - 2 ? kEdge : kFill;
    });
    // A disc touching each edge.
    oilPatch = make([=](unsigned x, unsigned y) -> std::uint8_t {
      if (n <= 2) return kFill;
      const int distance = dx(x) * dx(x) + dx(y) * dx(y);
      if (distance > size * size) return kClear;
      return n >= 6 && distance > (size - 2) * (size - 2) ? kEdge : kFill;
    });
  }
};

// Paints one row of a shape over the tile's pixels.
void paint(const Shape& shape, unsigned scale, unsigned shapeRow, std::uint8_t fill,
           std::uint8_t edge, std::uint8_t* pixels) {
  const std::uint8_t* roles = shape.data() + static_cast<std::size_t>(shapeRow) * scale;
  for (unsigned x = 0; x < scale; ++x) {
    if (roles[x] == kFill) pixels[x] = fill;
    if (roles[x] == kEdge) pixels[x] = edge;
  }
}

// The units and marks of one tile, painted over its pixels of one row.
void paintUnits(const PictureCanvas& canvas, const Shapes& shapes, unsigned scale,
                std::uint32_t tileRow, std::uint32_t column, unsigned shapeRow,
                std::uint8_t* pixels) {
  const std::uint8_t unit = canvas.unit(tileRow, column);
  if (unit != PictureCanvas::kNoUnit) {
    paint(shapes.unit, scale, shapeRow, unit, palette::edgeSlot(unit), pixels);
  }
  switch (canvas.mark(tileRow, column)) {
    case PictureCanvas::Mark::kNone:
      break;
    case PictureCanvas::Mark::kStartLocation: {
      const std::uint8_t owner = canvas.markOwner(tileRow, column);
      paint(shapes.startLocation, scale, shapeRow, owner, palette::edgeSlot(owner), pixels);
      break;
    }
    case PictureCanvas::Mark::kGoldMine:
      paint(shapes.goldMine, scale, shapeRow, palette::kGoldMine, palette::kOutline, pixels);
      break;
    case PictureCanvas::Mark::kOilPatch:
      paint(shapes.oilPatch, scale, shapeRow, palette::kOilPatch, palette::kOilRing, pixels);
      break;
  }
}

}  // namespace

namespace {

// The pixels of one tile row without its units, in both phases of the
// checkerboard of tiles the file does not hold (the shifted phase made only
// for a row that has such tiles), and the columns that hold units or marks
// when they are drawn.
class TerrainRow {
 public:
  TerrainRow(std::uint32_t width, unsigned scale)
      : scale_(scale), checker_(std::max(1U, scale / 4)), terrain_(width), shifted_(width) {}

  void fill(const PictureCanvas& canvas, std::uint32_t tileRow, bool units,
            std::vector<std::uint32_t>& withUnits) {
    bool noData = false;
    withUnits.clear();
    for (std::uint32_t column = 0; column < canvas.columns(); ++column) {
      std::uint8_t* pixels = terrain_.data() + static_cast<std::size_t>(column) * scale_;
      const std::uint8_t slot = canvas.terrain(tileRow, column);
      if (slot == PictureCanvas::kNoData) {
        noData = true;
        for (unsigned x = 0; x < scale_; ++x) {
          const bool light = ((column * scale_ + x) / checker_) % 2 != 0;
          pixels[x] = light ? palette::kNoDataLight : palette::kNoDataDark;
        }
      } else {
        std::memset(pixels, slot, scale_);
      }
      if (units && canvas.hasUnits(tileRow, column)) withUnits.push_back(column);
    }
    if (noData) {
      for (std::size_t x = 0; x < terrain_.size(); ++x) {
        const std::uint8_t pixel = terrain_[x];
        shifted_[x] = pixel == palette::kNoDataDark    ? palette::kNoDataLight
                      : pixel == palette::kNoDataLight ? palette::kNoDataDark
                                                       : pixel;
      }
    }
    noData_ = noData;
  }

  // The ground of pixel row `y`: the checkerboard changes phase every
  // quarter tile.
  const std::vector<std::uint8_t>& ground(std::uint32_t y) const {
    return noData_ && (y / checker_) % 2 != 0 ? shifted_ : terrain_;
  }

 private:
  unsigned scale_;
  unsigned checker_;  // the checkerboard's squares: a quarter tile
  std::vector<std::uint8_t> terrain_;
  std::vector<std::uint8_t> shifted_;
  bool noData_ = false;
};

}  // namespace

Expected<> writePicturePng(const PictureCanvas& canvas, const PictureStyle& style, ByteSink& sink) {
  const unsigned scale = std::clamp(style.scale, PictureStyle::kMinScale, PictureStyle::kMaxScale);
  const std::uint32_t width = canvas.columns() * scale;
  // (An image that could not start fails at its first row.)
  IndexedPng png(width, canvas.rows() * scale, palette::kColours, sink);

  const Shapes shapes(scale);
  TerrainRow terrain(width, scale);
  std::vector<std::uint8_t> row(width);
  std::vector<std::uint32_t> withUnits;  // the columns of a tile row holding units or marks
  for (std::uint32_t tileRow = 0; tileRow < canvas.rows(); ++tileRow) {
    terrain.fill(canvas, tileRow, style.units, withUnits);
    for (unsigned shapeRow = 0; shapeRow < scale; ++shapeRow) {
      const std::vector<std::uint8_t>& ground = terrain.ground(tileRow * scale + shapeRow);
      if (withUnits.empty()) {
        if (Expected<> written = png.writeRow(ground); !written) return written;
        continue;
      }
      std::memcpy(row.data(), ground.data(), width);
      for (const std::uint32_t column : withUnits) {
        paintUnits(canvas, shapes, scale, tileRow, column, shapeRow,
                   row.data() + static_cast<std::size_t>(column) * scale);
      }
      if (Expected<> written = png.writeRow(row); !written) return written;
    }
  }
  return {};
}

namespace {

// The legend: one line per colour, a swatch of one tile at the largest
// scale in a black frame, then its meaning in letters of twice the font's
// size.
constexpr unsigned kSwatch = PictureStyle::kMaxScale;
constexpr unsigned kLetterScale = 2;
constexpr unsigned kLineHeight = kSwatch + 10;
constexpr unsigned kMargin = 8;
constexpr unsigned kTextLeft = kMargin + kSwatch + 2 + 12;
constexpr unsigned kLegendColumns = 44;  // characters of the longest line
constexpr unsigned kLegendWidth =
    kTextLeft + kLegendColumns * (kGlyphWidth + 1) * kLetterScale + kMargin;

struct LegendLine {
  enum class Swatch { kNone, kTerrain, kNoData, kUnit, kStartLocation, kGoldMine, kOilPatch };
  Swatch swatch = Swatch::kNone;
  std::uint8_t colour = 0;  // the terrain's or the owner's palette index
  std::string text;
};

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

std::vector<LegendLine> legendLines() {
  using Swatch = LegendLine::Swatch;
  std::vector<LegendLine> lines;
  lines.push_back({Swatch::kNone, 0, "TERRAIN       TILE VALUES  REPORT"});
  for (const TileClass& tileClass : kTileClasses) {
    std::string name(tileClass.name);
    for (char& c : name) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const std::string values = std::to_string(tileClass.low) + "-" + std::to_string(tileClass.high);
    lines.push_back({Swatch::kTerrain,
                     static_cast<std::uint8_t>(palette::kFirstTileClass + tileClass.id),
                     padded(name, 14) + padded(values, 13) + '"' + tileClass.character + '"'});
  }
  lines.push_back({Swatch::kNoData, 0, "NO DATA: A TILE THE FILE DOES NOT HOLD"});
  lines.push_back({Swatch::kNone, 0, ""});
  lines.push_back({Swatch::kNone, 0, "UNITS, IN THEIR OWNER COLOUR"});
  for (unsigned player = 1; player <= palette::kPlayers; ++player) {
    lines.push_back({Swatch::kUnit, palette::ownerSlot(static_cast<std::uint8_t>(player - 1)),
                     "PLAYER " + std::to_string(player)});
  }
  lines.push_back({Swatch::kUnit, palette::kNeutral, "NEUTRAL: PLAYER 16, OR ANY OTHER OWNER"});
  lines.push_back(
      {Swatch::kStartLocation, palette::kFirstPlayer, "START LOCATION (HERE PLAYER 1)"});
  lines.push_back({Swatch::kGoldMine, 0, "GOLD MINE"});
  lines.push_back({Swatch::kOilPatch, 0, "OIL PATCH"});
  return lines;
}

// A swatch: one tile at the largest scale, as the map picture draws it.
void drawSwatch(const LegendLine& line, const Shapes& shapes, std::vector<std::uint8_t>& raster,
                unsigned left, unsigned top) {
  using Swatch = LegendLine::Swatch;
  const unsigned n = kSwatch;
  for (unsigned y = 0; y < n + 2; ++y) {
    std::uint8_t* pixels = raster.data() + static_cast<std::size_t>(top + y) * kLegendWidth + left;
    std::memset(pixels, palette::kOutline, n + 2);
    if (y == 0 || y == n + 1) continue;
    std::uint8_t* inside = pixels + 1;
    const unsigned shapeRow = y - 1;
    switch (line.swatch) {
      case Swatch::kNone:
        break;
      case Swatch::kTerrain:
        std::memset(inside, line.colour, n);
        break;
      case Swatch::kNoData:
        for (unsigned x = 0; x < n; ++x) {
          inside[x] =
              (x / 4 + shapeRow / 4) % 2 != 0 ? palette::kNoDataLight : palette::kNoDataDark;
        }
        break;
      case Swatch::kUnit:
        std::memset(inside, palette::kBackground, n);
        paint(shapes.unit, n, shapeRow, line.colour, palette::edgeSlot(line.colour), inside);
        break;
      case Swatch::kStartLocation:
        std::memset(inside, palette::kBackground, n);
        paint(shapes.startLocation, n, shapeRow, line.colour, palette::edgeSlot(line.colour),
              inside);
        break;
      case Swatch::kGoldMine:
        std::memset(inside, palette::kBackground, n);
        paint(shapes.goldMine, n, shapeRow, palette::kGoldMine, palette::kOutline, inside);
        break;
      case Swatch::kOilPatch:
        std::memset(inside, palette::kBackground, n);
        paint(shapes.oilPatch, n, shapeRow, palette::kOilPatch, palette::kOilRing, inside);
        break;
    }
  }
}

void drawText(std::string_view text, std::vector<std::uint8_t>& raster, unsigned left,
              unsigned top) {
  const unsigned advance = (kGlyphWidth + 1) * kLetterScale;
  for (std::size_t i = 0; i < text.size() && i < kLegendColumns; ++i) {
    const Glyph& glyph = glyphOf(text[i]);
    for (unsigned y = 0; y < kGlyphHeight * kLetterScale; ++y) {
      const std::uint8_t bits = glyph[y / kLetterScale];
      std::uint8_t* pixels =
          raster.data() + static_cast<std::size_t>(top + y) * kLegendWidth + left + i * advance;
      for (unsigned x = 0; x < kGlyphWidth * kLetterScale; ++x) {
        if ((bits >> (kGlyphWidth - 1 - x / kLetterScale) & 1U) != 0) pixels[x] = palette::kText;
      }
    }
  }
}

}  // namespace

Expected<> writeLegendPng(ByteSink& sink) {
  const std::vector<LegendLine> lines = legendLines();
  const unsigned height = 2 * kMargin + static_cast<unsigned>(lines.size()) * kLineHeight;
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(kLegendWidth) * height,
                                   palette::kBackground);
  const Shapes shapes(kSwatch);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const unsigned top = kMargin + static_cast<unsigned>(i) * kLineHeight;
    if (lines[i].swatch != LegendLine::Swatch::kNone)
      drawSwatch(lines[i], shapes, raster, kMargin, top);
    drawText(lines[i].text, raster, kTextLeft,
             top + (kSwatch + 2 - kGlyphHeight * kLetterScale) / 2);
  }
  IndexedPng png(kLegendWidth, height, palette::kColours, sink);
  for (unsigned y = 0; y < height; ++y) {
    Expected<> written =
        png.writeRow({raster.data() + static_cast<std::size_t>(y) * kLegendWidth, kLegendWidth});
    if (!written) return written;
  }
  return {};
}

}  // namespace keldorscan::keldormap
