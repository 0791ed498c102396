/*
 * Turns one map into a catalog page, a picture, a thumbnail and a row of the index. One decoding
 * pass feeds PageSink, which fills the page's capped lists and a canvas; the facts the decoder
 * returns fill in the rest. A second pass is made only when units came before the tile map. The
 * order of the last steps matters: the row is built before the thumbnail's size is stored in it,
 * and the page is written last because it needs the picture's size.
 */
#include "keldormap/CatalogMap.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "common/CodePage437.hpp"
#include "keldormap/MapPage.hpp"
#include "keldormap/PictureCanvas.hpp"
#include "keldormap/PictureRenderer.hpp"
#include "map/FormatCodes.hpp"
#include "map/MapDecoder.hpp"
#include "map/UnitTypeNames.hpp"

namespace keldorscan::keldormap {

namespace {

std::string tagText(const Tag& tag) {
  return codePage437ToUtf8(
      std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
}

// Keeps the code even when the table has no entry for it. The empty name then tells rowOf to show
// the number instead.
MapPage::Code codeOf(std::span<const CodeNames> table, unsigned code) {
  const CodeNames* entry = findCode(table, static_cast<std::uint16_t>(code));
  return {code, entry == nullptr ? std::string() : std::string(entry->dataName)};
}

template <typename T>
std::optional<MapPage::Code> optionalCode(std::span<const CodeNames> table,
                                          const std::optional<T>& code) {
  if (!code) {
    return std::nullopt;
  }
  return codeOf(table, *code);
}

// Gathers, in one pass of the decoder, what the map's page lists and what
// its picture shows.
class PageSink final : public MapSink {
 public:
  explicit PageSink(MapPage& page) : page_(page) {}

  // The lists of sections, problems and units stop at their limits, but the page's counts come
  // from the decoder's facts and so do not depend on what is listed.
  void section(const SectionSpan& section) override {
    if (page_.sections.size() < MapPage::kShownSections) {
      page_.sections.push_back({tagText(section.tag), section.offset, section.length});
    }
  }

  void problem(const MapProblem& problem) override {
    if (page_.problems.size() < MapPage::kShownProblems) {
      page_.problems.push_back({problem.offset,
                                problem.section ? tagText(*problem.section) : std::string(),
                                problem.message});
    }
  }

  // The picture shows the last tile map of the file, on the size that the
  // "DIM " section before it gives.
  void tileMap(const TileMapStart& start) override {
    // A size with a zero side cannot be drawn. Dropping the canvas also drops an earlier tile map,
    // so the map gets no picture unless another tile map follows.
    if (start.size.rows == 0 || start.size.columns == 0) {
      canvas_.reset();
      return;
    }
    canvas_.emplace(start.size.rows, start.size.columns);
    // Worked out anew for each tile map, because a new canvas does not hold the units added to the
    // one it replaces.
    unitsBeforeCanvas_ = unitsSeen_ > 0;
  }

  void tileRow(std::uint32_t row, std::span<const std::uint16_t> tiles) override {
    if (!canvas_) {
      return;
    }
    // Takes the shorter of the two widths: surplus tiles are dropped, and tiles missing from the
    // row stay as the canvas had them.
    const std::size_t drawn = std::min<std::size_t>(tiles.size(), canvas_->columns());
    for (std::size_t column = 0; column < drawn; ++column) {
      canvas_->setTile(row, static_cast<std::uint32_t>(column), tiles[column]);
    }
  }

  void unit(const UnitRecordFields& record) override {
    // Counted whether or not the unit is drawn or listed, so that tileMap can tell that units came
    // first.
    ++unitsSeen_;
    if (canvas_) {
      canvas_->addUnit(record.x, record.y, record.type, record.owner);
    }
    if (page_.units.size() < MapPage::kShownUnits) {
      const auto name = knownUnitTypeName(record.type);
      // Owners count from 0 in the record and from 1 on the page, so owner 0 is shown as 1.
      MapPage::Unit unit{
          record.x,          record.y,     {record.type, name ? std::string(*name) : std::string()},
          record.owner + 1U, record.value, record.extra,
          std::nullopt};
      if (isResourceType(record.type)) {
        // Widened before multiplying, so that a large value does not overflow a 32-bit product.
        unit.amount = std::uint64_t{record.value} * kAmountPerValue;
      }
      page_.units.push_back(std::move(unit));
    }
  }

  std::optional<PictureCanvas>& canvas() { return canvas_; }
  // Units that came before the tile map the picture shows, and so must be
  // drawn on it in a pass of their own.
  bool unitsBeforeCanvas() const { return unitsBeforeCanvas_; }

 private:
  MapPage& page_;
  std::optional<PictureCanvas> canvas_;
  std::uint64_t unitsSeen_ = 0;
  bool unitsBeforeCanvas_ = false;
};

// Draws the units alone on a canvas that already holds the terrain.
class UnitSink final : public MapSink {
 public:
  explicit UnitSink(PictureCanvas& canvas) : canvas_(canvas) {}
  void unit(const UnitRecordFields& record) override {
    canvas_.addUnit(record.x, record.y, record.type, record.owner);
  }

 private:
  PictureCanvas& canvas_;
};

void fillFacts(MapPage& page, const MapFacts& facts) {
  page.bytes = facts.bytes;
  page.type = facts.type;
  page.version = facts.version;
  page.description = facts.description;
  page.tileset = optionalCode(kTilesetCodes, facts.tileset);
  if (facts.size) {
    page.rows = facts.size->rows;
    page.columns = facts.size->columns;
  }
  for (std::size_t index = 0; index < page.players.size(); ++index) {
    const PlayerFacts& player = facts.players[index];
    page.players[index] = {optionalCode(kRaceCodes, player.race),
                           optionalCode(kControllerCodes, player.controller),
                           optionalCode(kAiCodes, player.ai),
                           player.gold,
                           player.lumber,
                           player.oil};
  }
  page.unitCount = facts.units;
  page.trees = facts.totals.trees;
  page.gold = facts.totals.gold;
  page.oil = facts.totals.oil;
  page.sectionCount = facts.sections;
  page.problemCount = facts.problems;
}

CatalogRow rowOf(const MapPage& page) {
  CatalogRow row;
  row.path = page.path;
  row.stem = page.stem;
  row.description = page.description;
  row.rows = page.rows;
  row.columns = page.columns;
  if (page.tileset) {
    // A code without a name, say 9, reads "code 9". A map without a tileset leaves the row's field
    // as it was.
    row.tileset = page.tileset->name.empty() ? "code " + std::to_string(page.tileset->code)
                                             : page.tileset->name;
  }
  // The players who play: those whose controller is a computer, a person or
  // one of the rescue kinds.
  for (const MapPage::Player& player : page.players) {
    // A controller code missing from the table leaves the player out, just as no controller does.
    // A player who counts but has no race still gets an entry, so the list holds one entry for
    // each such player.
    if (player.controller && findCode(kControllerCodes, player.controller->code) != nullptr) {
      if (!player.race) {
        row.races.emplace_back("unknown race");
      } else {
        row.races.push_back(player.race->name.empty() ? "race " + std::to_string(player.race->code)
                                                      : player.race->name);
      }
    }
  }
  row.units = page.unitCount;
  row.gold = page.gold;
  row.oil = page.oil;
  row.problems = page.problemCount;
  return row;
}

// Renders the canvas at `scale` into the site; false with `failure` set when
// it could not be made or written. Sets the picture's size in pixels.
bool writePicture(const PictureCanvas& canvas, unsigned scale, const std::string& path,
                  SiteOutput& output, unsigned& width, unsigned& height, std::string& failure) {
  // The whole picture is gathered in memory first, so a rendering failure is found before the site
  // is asked to write a file.
  std::string bytes;
  const PngFailure rendering =
      writePicturePng(canvas, PictureStyle{.scale = scale, .units = true},
                      [&bytes](std::span<const std::uint8_t> piece) {
                        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                        return true;
                      });
  if (!rendering.empty()) {
    failure = path + ": " + rendering;
    return false;
  }
  if (!output.writeFile(path, bytes, failure)) {
    return false;
  }
  // Set only after the file has been written; on failure the caller's sizes stay unchanged.
  width = canvas.columns() * scale;
  height = canvas.rows() * scale;
  return true;
}

}  // namespace

// Integer division rounds down, which keeps the longer side within the limit: 128 tiles in 512
// pixels give 4. For a thumbnail, 96 / 128 gives 0, which the clamp raises to the minimum, so that
// one is 128 pixels long and exceeds its limit. Counting the longer side as at least 1 avoids a
// division by zero.
unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side) {
  const std::uint32_t longer = std::max({rows, columns, std::uint32_t{1}});
  return std::clamp<unsigned>(side / longer, PictureStyle::kMinScale, PictureStyle::kMaxScale);
}

CatalogMapOutcome catalogMap(const std::string& path, const std::string& stem, MapFile& file,
                             std::uint64_t fileSize, SiteOutput& output) {
  MapPage page;
  page.path = path;
  page.stem = stem;
  MapDecoder decoder(file, fileSize);
  PageSink sink(page);
  fillFacts(page, decoder.decode(sink));
  CatalogMapOutcome outcome;
  // Units met before the canvas existed were listed but not drawn. The flag alone does not settle
  // it, because a later tile map of size zero removes the canvas and leaves the flag set.
  if (sink.canvas() && sink.unitsBeforeCanvas()) {
    UnitSink units(*sink.canvas());
    decoder.decode(units, kDecodeUnits);
  }
  outcome.row = rowOf(page);
  const std::string maps = "maps/";
  if (const std::optional<PictureCanvas>& canvas = sink.canvas()) {
    const unsigned scale = pictureScale(canvas->rows(), canvas->columns(), kPictureSide);
    const unsigned thumbnail = pictureScale(canvas->rows(), canvas->columns(), kThumbnailSide);
    // The thumbnail is tried only if the picture succeeded. When either fails, the row is returned
    // with the reason in outputFailure and no page is written.
    if (!writePicture(*canvas, scale, maps + stem + ".png", output, page.pictureWidth,
                      page.pictureHeight, outcome.outputFailure) ||
        !writePicture(*canvas, thumbnail, maps + stem + "-thumbnail.png", output,
                      outcome.row.thumbnailWidth, outcome.row.thumbnailHeight,
                      outcome.outputFailure)) {
      return outcome;
    }
  }
  // The returned flag is not needed here, since the outcome carries the failure text to the
  // caller.
  output.writeFile(maps + stem + ".html", mapPage(page), outcome.outputFailure);
  return outcome;
}

}  // namespace keldorscan::keldormap
