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

// The picture of a map gathered in a pass of its decoder that other sinks
// may share (FanOutSink): the canvas is made when the first tile map
// starts, and takes its tiles and the units as they come. In a map whose
// sections come in the usual order (its size, its tile maps, then its
// units) that pass is the only one; otherwise (a unit before the tile map,
// a later "DIM " of another size, a tile map without a size before it)
// finish() draws the canvas again, by drawMapCanvas.
class PictureSink final : public MapSink {
 public:
  void section(const SectionSpan& section) override;
  void tileMap(const TileMapStart& start) override;
  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override;
  void unit(const UnitRecordFields& record) override;

  // The parts of a pass this sink needs.
  static constexpr unsigned kParts = kDecodeSections | kDecodeTiles | kDecodeUnits;

  // After the pass that gave `facts`: the canvas, as drawMapCanvas draws it.
  MapCanvas finish(const MapFacts& facts, MapDecoder& decoder);

 private:
  bool hasTileMap_ = false;
  bool unitBeforeCanvas_ = false;
  MapDimensions canvasSize_;  // the map's size when the canvas was made
  std::optional<PictureCanvas> canvas_;
};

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
