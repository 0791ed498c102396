#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "format/MapDecoder.hpp"
#include "keldormap/picture/PictureCanvas.hpp"
#include "keldormap/picture/PictureRenderer.hpp"
#include "platform/Expected.hpp"

namespace keldorscan::keldormap {

// What the picture of a map shows, before it becomes an image: what the
// decoder found, and the canvas (PictureCanvas says how much of the map it
// covers and which units it left out), or why there is no picture to draw
// in the user's words, which the caller names the map before: no "DIM "
// section or a size of 0 rows or columns, or no "MTXM" section. (No
// picture is a fault of the map, not of the run: picture tells it as a
// problem, the catalog shows the page without one.)
struct MapCanvas {
  MapFacts facts;
  Expected<PictureCanvas> canvas;
};

// The picture of a map in two passes of its decoder: its size and whether
// it has a tile map, then its tiles and its units. `problem` (when set) is
// told every problem the decoder meets, in file order.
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

// The picture of a map, gathered in one pass of its decoder where the
// sections come in the usual order (PictureSink), as drawMapCanvas draws it:
// the terrain of every tile map in the file (a later one over an earlier
// one), the tiles the file does not hold as "no data", and the units over
// them; the map's size as the last "DIM " section gives it, cut to its
// first 512 rows and columns. `problem` (when set) is told every problem
// the decoder meets, in file order. writePicturePng makes the image.
MapCanvas drawMapPicture(MapDecoder& decoder,
                         const std::function<void(const MapProblem&)>& problem = {});

}  // namespace keldorscan::keldormap
