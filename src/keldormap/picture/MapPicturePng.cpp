/*
 * Turns a decoded map into a canvas of tiles and units, or into a reason why there is none.
 * drawMapPicture tries to do it in one pass: PictureSink makes its canvas when a tile map starts
 * and fills it as the parts arrive. Its finish, called after that pass, keeps the canvas if no
 * unit came too early and the size still fits; otherwise it has drawMapCanvas decode the map
 * again, first to learn the size and then to draw.
 */
#include "keldormap/picture/MapPicturePng.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "format/FanOutSink.hpp"
#include "keldormap/picture/PictureCanvas.hpp"

namespace keldorscan::keldormap {

namespace {

// The first pass: whether there is a tile map, and the problems.
class SurveySink : public MapSink {
 public:
  // Keeps a reference to the caller's function, which must outlive the sink; an empty function is
  // allowed and skipped in problem().
  explicit SurveySink(const std::function<void(const MapProblem&)>& problem) : problem_(problem) {}
  void section(const SectionSpan& section) override {
    hasTileMap_ = hasTileMap_ || section.tag == kTileMapTag;
  }
  void problem(const MapProblem& problem) override {
    if (problem_) problem_(problem);
  }
  bool hasTileMap() const { return hasTileMap_; }

 private:
  const std::function<void(const MapProblem&)>& problem_;
  bool hasTileMap_ = false;
};

// The second pass: the tiles and units, into the canvas.
class CanvasSink : public MapSink {
 public:
  explicit CanvasSink(PictureCanvas& canvas) : canvas_(canvas) {}
  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override {
    if (row >= canvas_.rows()) return;
    // A row shorter than the canvas leaves its remaining tiles as they were, and a longer one is
    // cut.
    const std::size_t columns = std::min<std::size_t>(tiles.size(), canvas_.columns());
    for (std::size_t column = 0; column < columns; ++column) {
      canvas_.setTile(row, static_cast<std::uint32_t>(column), tiles[column]);
    }
  }
  void unit(const UnitRecordFields& record) override {
    canvas_.addUnit(record.x, record.y, record.type, record.owner);
  }

 private:
  PictureCanvas& canvas_;
};

}  // namespace

namespace {

// Why a map of `size`, with or without a tile map, has no picture; nothing
// when it has one.
std::optional<std::string> nothingToDraw(const std::optional<MapDimensions>& size,
                                         bool hasTileMap) {
  if (!size) return "no map size (no \"DIM \" section): no picture to draw";
  if (size->rows == 0 || size->columns == 0) {
    return "the map is " + std::to_string(size->rows) + " x " + std::to_string(size->columns) +
           " tiles: no picture to draw";
  }
  if (!hasTileMap) return "no tile map (no \"MTXM\" section): no picture to draw";
  return std::nullopt;
}

}  // namespace

MapCanvas drawMapCanvas(MapDecoder& decoder,
                        const std::function<void(const MapProblem&)>& problem) {
  SurveySink survey(problem);
  // The canvas starts as a failure with an empty text, replaced below by a reason or by a real
  // canvas.
  MapCanvas drawing{decoder.decode(survey, kDecodeSections | kDecodeProblems), failWith({})};
  const std::optional<MapDimensions>& size = drawing.facts.size;
  if (std::optional<std::string> none = nothingToDraw(size, survey.hasTileMap())) {
    drawing.canvas = failWith(std::move(*none));
    return drawing;
  }

  drawing.canvas.emplace(size->rows, size->columns);
  PictureCanvas& canvas = *drawing.canvas;
  // The pass that fills this sink does not ask for problems, since the first pass has already told
  // them.
  CanvasSink fill(canvas);
  // Units are read also when they are not drawn: one outside the map is not
  // drawn, and counted.
  decoder.decode(fill, kDecodeTiles | kDecodeUnits);
  return drawing;
}

void PictureSink::section(const SectionSpan& section) {
  hasTileMap_ = hasTileMap_ || section.tag == kTileMapTag;
}

void PictureSink::tileMap(const TileMapStart& start) {
  if (canvas_ || start.size.rows == 0 || start.size.columns == 0) return;
  // The size is kept uncut, unlike the canvas's own rows and columns, so that finish can compare
  // it with the map's final size.
  canvasSize_ = start.size;
  canvas_.emplace(start.size.rows, start.size.columns);
}

void PictureSink::tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) {
  if (canvas_) CanvasSink(*canvas_).tileRow(row, tiles);
}

void PictureSink::unit(const UnitRecordFields& record) {
  if (canvas_) {
    canvas_->addUnit(record.x, record.y, record.type, record.owner);
  } else {
    // With no canvas to hold it, the unit is lost to this pass, so finish has to draw again.
    unitBeforeCanvas_ = true;
  }
}

MapCanvas PictureSink::finish(const MapFacts& facts, MapDecoder& decoder) {
  if (std::optional<std::string> none = nothingToDraw(facts.size, hasTileMap_)) {
    return {facts, failWith(std::move(*none))};
  }
  // A canvas made at 64 x 64 is of no use when a later section makes the map 128 x 128. The size
  // can be dereferenced here because nothingToDraw has already turned away a map without one.
  if (!canvas_ || unitBeforeCanvas_ || canvasSize_.rows != facts.size->rows ||
      canvasSize_.columns != facts.size->columns) {
    return drawMapCanvas(decoder);
  }
  MapCanvas drawing{facts, std::move(*canvas_)};
  // A second call then finds no canvas and decodes again instead of using the moved-from one.
  canvas_.reset();
  return drawing;
}

namespace {

// Hands each problem of a pass to a function.
class ProblemSink final : public MapSink {
 public:
  explicit ProblemSink(const std::function<void(const MapProblem&)>& problem) : problem_(problem) {}
  void problem(const MapProblem& problem) override { problem_(problem); }

 private:
  const std::function<void(const MapProblem&)>& problem_;
};

}  // namespace

MapCanvas drawMapPicture(MapDecoder& decoder,
                         const std::function<void(const MapProblem&)>& problem) {
  PictureSink picture;
  // Named rather than temporary because ProblemSink keeps a reference, which has to stay valid
  // through the decode.
  const std::function<void(const MapProblem&)> none = [](const MapProblem&) {};
  ProblemSink problems(problem ? problem : none);
  FanOutSink pass({&picture, &problems});
  const MapFacts facts = decoder.decode(pass, PictureSink::kParts | kDecodeProblems);
  return picture.finish(facts, decoder);
}

}  // namespace keldorscan::keldormap
