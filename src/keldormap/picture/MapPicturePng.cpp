/*
 * Draws a map onto a canvas and writes it as a PNG, with an outcome that tells what was drawn or
 * why there is no picture. The short path is one decoder pass: PictureSink starts its canvas at
 * the tile map, draws rows and units as they come, and its finish checks the canvas against the
 * final facts. If they disagree, drawMapCanvas reads the map twice more, first for size and
 * sections, then for tiles and units. The decoder must therefore be able to decode repeatedly.
 */
#include "keldormap/picture/MapPicturePng.hpp"

#include <algorithm>

#include "format/FanOutSink.hpp"
#include "keldormap/picture/PictureCanvas.hpp"

namespace keldorscan::keldormap {

namespace {

// The first pass: whether there is a tile map, and the problems.
class SurveySink : public MapSink {
 public:
  // Keeps a reference to the function, not a copy, so the function must outlive the sink.
  explicit SurveySink(const std::function<void(const MapProblem&)>& problem) : problem_(problem) {}
  void section(const SectionSpan& section) override {
    hasTileMap_ = hasTileMap_ || section.tag == kTileMapTag;
  }
  void problem(const MapProblem& problem) override {
    // Calling an empty std::function throws, so a caller without interest in problems may pass an
    // empty one.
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
    // Rows and columns beyond the canvas are dropped: 200 tiles on a canvas of 128 columns set
    // 128. A shorter row leaves the remaining columns as they were.
    if (row >= canvas_.rows()) return;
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

// What the outcome tells of a drawn canvas.
void describeCanvas(MapPictureOutcome& outcome, const PictureCanvas& canvas) {
  outcome.drawn = {static_cast<std::uint16_t>(canvas.rows()),
                   static_cast<std::uint16_t>(canvas.columns())};
  outcome.cut = canvas.isCut();
  outcome.unitsOutside = canvas.unitsOutside();
}

// Why a map of `size`, with or without a tile map, has no picture; nothing
// when it has one.
std::optional<MapPictureOutcome::Result> nothingToDraw(const std::optional<MapDimensions>& size,
                                                       bool hasTileMap) {
  // The size is tested first, so a map with neither size nor tile map gives kNoSize. Callers
  // dereference the size only after this test has passed.
  if (!size || size->rows == 0 || size->columns == 0) return MapPictureOutcome::Result::kNoSize;
  if (!hasTileMap) return MapPictureOutcome::Result::kNoTileMap;
  return std::nullopt;
}

}  // namespace

MapCanvas drawMapCanvas(MapDecoder& decoder,
                        const std::function<void(const MapProblem&)>& problem) {
  MapCanvas drawing;
  MapPictureOutcome& outcome = drawing.outcome;
  SurveySink survey(problem);
  // The canvas needs the final size, which is known only after a whole pass, so nothing is drawn
  // in this one.
  outcome.facts = decoder.decode(survey, kDecodeSections | kDecodeProblems);
  const std::optional<MapDimensions>& size = outcome.facts.size;
  if (const auto none = nothingToDraw(size, survey.hasTileMap())) {
    outcome.result = *none;
    return drawing;
  }

  PictureCanvas& canvas = drawing.canvas.emplace(size->rows, size->columns);
  CanvasSink fill(canvas);
  // Units are read also when they are not drawn: one outside the map is not
  // drawn, and counted.
  decoder.decode(fill, kDecodeTiles | kDecodeUnits);
  describeCanvas(outcome, canvas);
  return drawing;
}

void PictureSink::section(const SectionSpan& section) {
  hasTileMap_ = hasTileMap_ || section.tag == kTileMapTag;
}

void PictureSink::tileMap(const TileMapStart& start) {
  // The first tile map with a usable size fixes the canvas; rows of a later one go onto the same
  // canvas.
  if (canvas_ || start.size.rows == 0 || start.size.columns == 0) return;
  canvasSize_ = start.size;
  canvas_.emplace(start.size.rows, start.size.columns);
}

void PictureSink::tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) {
  // A temporary CanvasSink holds just a reference, and gives both paths the same clipping.
  if (canvas_) CanvasSink(*canvas_).tileRow(row, tiles);
}

void PictureSink::unit(const UnitRecordFields& record) {
  if (canvas_) {
    canvas_->addUnit(record.x, record.y, record.type, record.owner);
  } else {
    // The unit itself is not kept: the flag makes finish draw the map afresh.
    unitBeforeCanvas_ = true;
  }
}

MapCanvas PictureSink::finish(const MapFacts& facts, MapDecoder& decoder) {
  MapCanvas drawing;
  drawing.outcome.facts = facts;
  if (const auto none = nothingToDraw(facts.size, hasTileMap_)) {
    drawing.outcome.result = *none;
    return drawing;
  }
  // A canvas begun at 64 x 64 is given up if the facts end at 128 x 128, and so is one that missed
  // early units.
  if (!canvas_ || unitBeforeCanvas_ || canvasSize_.rows != facts.size->rows ||
      canvasSize_.columns != facts.size->columns) {
    return drawMapCanvas(decoder);
  }
  // Moves the canvas out, so finish is meant for one call per sink.
  drawing.canvas = std::move(canvas_);
  describeCanvas(drawing.outcome, *drawing.canvas);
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

MapPictureOutcome writeMapPicturePng(MapDecoder& decoder, const PictureStyle& style, ByteSink& sink,
                                     const std::function<void(const MapProblem&)>& problem) {
  PictureSink picture;
  // A named object of the same type as `problem`, so that the conditional below yields one of the
  // two and no temporary; ProblemSink keeps a reference, and calls it without testing for empty.
  const std::function<void(const MapProblem&)> none = [](const MapProblem&) {};
  ProblemSink problems(problem ? problem : none);
  FanOutSink pass({&picture, &problems});
  const MapFacts facts = decoder.decode(pass, PictureSink::kParts | kDecodeProblems);
  MapCanvas drawing = picture.finish(facts, decoder);
  MapPictureOutcome& outcome = drawing.outcome;
  // No canvas means that finish has already set the reason as the result.
  if (!drawing.canvas) return outcome;
  outcome.failure = writePicturePng(*drawing.canvas, style, sink);
  if (outcome.failure.failed()) outcome.result = MapPictureOutcome::Result::kWriteFailed;
  return outcome;
}

}  // namespace keldorscan::keldormap
