#include "keldormap/PictureRenderer.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keldormap/PicturePalette.hpp"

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
    // black ring inside it from scale 5; what is inside shows through.
    const unsigned width = std::max(1U, n / 8);
    startLocation = make([=](unsigned x, unsigned y) -> std::uint8_t {
      if (n <= 2) return kFill;
      const unsigned depth = std::min({x, y, n - 1 - x, n - 1 - y});
      if (depth < width) return kFill;
      return n >= 5 && depth == width ? kEdge : kClear;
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

}  // namespace

PngFailure writePicturePng(const PictureCanvas& canvas, const PictureStyle& style,
                           const ByteSink& sink) {
  const unsigned scale = std::clamp(style.scale, PictureStyle::kMinScale, PictureStyle::kMaxScale);
  const std::uint32_t width = canvas.columns() * scale;
  const std::uint32_t height = canvas.rows() * scale;
  IndexedPng png(width, height, palette::kColours, sink);
  if (png.failed()) return png.failure();

  const Shapes shapes(scale);
  // The checkerboard of tiles the file does not hold, in squares of a
  // quarter tile, so that it reads as a pattern at every scale.
  const unsigned checker = std::max(1U, scale / 4);
  std::vector<std::uint8_t> row(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t tileRow = y / scale;
    const unsigned shapeRow = y % scale;
    for (std::uint32_t column = 0; column < canvas.columns(); ++column) {
      std::uint8_t* pixels = row.data() + static_cast<std::size_t>(column) * scale;
      const std::uint8_t terrain = canvas.terrain(tileRow, column);
      if (terrain == PictureCanvas::kNoData) {
        for (unsigned x = 0; x < scale; ++x) {
          const bool light = ((column * scale + x) / checker + y / checker) % 2 != 0;
          pixels[x] = light ? palette::kNoDataLight : palette::kNoDataDark;
        }
      } else {
        std::memset(pixels, terrain, scale);
      }
      if (!style.units) continue;
      const std::uint8_t unit = canvas.unit(tileRow, column);
      if (unit != PictureCanvas::kNoUnit) {
        paint(shapes.unit, scale, shapeRow, unit, palette::kOutline, pixels);
      }
      switch (canvas.mark(tileRow, column)) {
        case PictureCanvas::Mark::kNone:
          break;
        case PictureCanvas::Mark::kStartLocation:
          paint(shapes.startLocation, scale, shapeRow, canvas.markOwner(tileRow, column),
                palette::kOutline, pixels);
          break;
        case PictureCanvas::Mark::kGoldMine:
          paint(shapes.goldMine, scale, shapeRow, palette::kGoldMine, palette::kOutline, pixels);
          break;
        case PictureCanvas::Mark::kOilPatch:
          paint(shapes.oilPatch, scale, shapeRow, palette::kOilPatch, palette::kOilRing, pixels);
          break;
      }
    }
    if (!png.writeRow(row)) return png.failure();
  }
  return {};
}

}  // namespace keldorscan::keldormap
