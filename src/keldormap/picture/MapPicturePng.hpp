#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "format/MapDecoder.hpp"
#include "keldormap/picture/IndexedPng.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "keldormap/picture/PictureRenderer.hpp"

namespace keldorscan::keldormap {

struct MapPictureOutcome {
  enum class Result {
    kWritten,      // the image went to the sink whole
    kNoSize,       // no "DIM " section, or a size of 0 rows or columns: no image
    kNoTileMap,    // no "MTXM" section: no image
    kWriteFailed,  // the sink or the encoder failed: `failure` says which
  };
  Result result = Result::kWritten;
  MapFacts facts;       // what the decoder found
  MapDimensions drawn;  // rows and columns drawn: the map's, at most 512 each
  bool cut = false;     // the map is larger than what is drawn
  // Units outside the map, not drawn: problems of the map, which the
  // decoder counts among the facts' problems.
  std::uint64_t unitsOutside = 0;
  PngFailure failure;
};

// What the picture of a map shows, before it becomes an image: the canvas
// (empty when there is nothing to draw, the result saying why) and the
// outcome so far. For a caller that writes one map at several scales.
struct MapCanvas {
  MapPictureOutcome outcome;
  std::optional<PictureCanvas> canvas;
};
MapCanvas drawMapCanvas(MapDecoder& decoder,
                        const std::function<void(const MapProblem&)>& problem = {});

// Draws the picture of a map as a PNG image to the sink: the terrain of
// every tile map in the file (a later one over an earlier one), the tiles
// the file does not hold as "no data", and the units over them unless the
// style says otherwise. The image covers the map's size as the last "DIM "
// section gives it, cut to its first 512 rows and columns. `problem` (when
// set) is told every problem the decoder meets, in file order. Nothing
// reaches the sink unless there is an image to draw.
MapPictureOutcome writeMapPicturePng(MapDecoder& decoder, const PictureStyle& style, ByteSink& sink,
                                     const std::function<void(const MapProblem&)>& problem = {});

}  // namespace keldorscan::keldormap
