#pragma once

#include <cstdint>
#include <string>

#include "keldormap/picture/IndexedPng.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "platform/ByteSink.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

struct PictureStyle {
  static constexpr unsigned kMinScale = 1;
  static constexpr unsigned kMaxScale = 16;
  static constexpr unsigned kDefaultScale = 4;

  unsigned scale = kDefaultScale;  // pixels per tile each way, kMinScale to kMaxScale
  bool units = true;               // false: the terrain alone
};

// Writes the canvas as a PNG image to the sink: one square of scale x scale
// pixels per tile, rows top to bottom, tiles of a row left to right; the
// terrain colour of each tile's class, a dark checkerboard where the file
// holds no tile, then the units over it. The canvas must have at least one
// row and one column.
//
// Units: an ordinary unit is a square in its owner's colour, outlined in
// black from scale 3, centred in its tile; a start location is a ring in
// its owner's colour along the tile's edge (a black ring inside it from
// scale 5), a gold mine a yellow diamond and an oil patch a dark disc
// (outlined from scale 6). Marks are drawn over ordinary units.
//
// Fails as soon as the image cannot be written whole: with the encoder's
// reason alone ("out of memory"), which the caller names the image before,
// or with an empty text where the sink refused bytes (its own failure()
// says why).
Expected<> writePicturePng(const PictureCanvas& canvas, const PictureStyle& style, ByteSink& sink);

// Writes the legend: a swatch of each colour with what it stands for (tile
// class with its tile values and report character, "no data", the owners,
// the marks). Fails as writePicturePng does.
Expected<> writeLegendPng(ByteSink& sink);

}  // namespace keldorscan::keldormap
