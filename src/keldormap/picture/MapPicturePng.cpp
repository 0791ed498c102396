#include "keldormap/picture/MapPicturePng.hpp"

#include <algorithm>

#include "keldormap/picture/PictureCanvas.hpp"

namespace keldorscan::keldormap {

namespace {

// The first pass: whether there is a tile map, and the problems.
class SurveySink : public MapSink {
 public:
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

MapCanvas drawMapCanvas(MapDecoder& decoder,
                        const std::function<void(const MapProblem&)>& problem) {
  MapCanvas drawing;
  MapPictureOutcome& outcome = drawing.outcome;
  SurveySink survey(problem);
  outcome.facts = decoder.decode(survey, kDecodeSections | kDecodeProblems);
  const std::optional<MapDimensions>& size = outcome.facts.size;
  if (!size || size->rows == 0 || size->columns == 0) {
    outcome.result = MapPictureOutcome::Result::kNoSize;
    return drawing;
  }
  if (!survey.hasTileMap()) {
    outcome.result = MapPictureOutcome::Result::kNoTileMap;
    return drawing;
  }

  PictureCanvas& canvas = drawing.canvas.emplace(size->rows, size->columns);
  CanvasSink fill(canvas);
  // Units are read also when they are not drawn: one outside the map is a
  // problem of the map whatever is drawn.
  decoder.decode(fill, kDecodeTiles | kDecodeUnits);
  outcome.drawn = {static_cast<std::uint16_t>(canvas.rows()),
                   static_cast<std::uint16_t>(canvas.columns())};
  outcome.cut = canvas.isCut();
  outcome.unitsOutside = canvas.unitsOutside();
  return drawing;
}

MapPictureOutcome writeMapPicturePng(MapDecoder& decoder, const PictureStyle& style, ByteSink& sink,
                                     const std::function<void(const MapProblem&)>& problem) {
  MapCanvas drawing = drawMapCanvas(decoder, problem);
  MapPictureOutcome& outcome = drawing.outcome;
  if (!drawing.canvas) return outcome;
  outcome.failure = writePicturePng(*drawing.canvas, style, sink);
  if (outcome.failure.failed()) outcome.result = MapPictureOutcome::Result::kWriteFailed;
  return outcome;
}

}  // namespace keldorscan::keldormap
