#include "keldormap/catalog/CatalogMap.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "common/CodePage437.hpp"
#include "format/FormatCodes.hpp"
#include "format/MapDecoder.hpp"
#include "format/UnitTypeNames.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SitePaths.hpp"
#include "keldormap/picture/MapPicturePng.hpp"
#include "keldormap/picture/PictureRenderer.hpp"

namespace keldorscan::keldormap {

namespace {

std::string tagText(const Tag& tag) {
  return codePage437ToUtf8(
      std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
}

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

// Gathers, in one pass of the decoder, the lists of the map's page.
class PageSink final : public MapSink {
 public:
  explicit PageSink(MapPage& page) : page_(page) {}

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

  void unit(const UnitRecordFields& record) override {
    if (page_.units.size() < MapPage::kShownUnits) {
      const auto name = knownUnitTypeName(record.type);
      MapPage::Unit unit{.x = record.x,
                         .y = record.y,
                         .type = record.type,
                         .typeName = name.value_or(std::string_view()),
                         .player = record.owner + 1U,
                         .value = record.value,
                         .extra = record.extra,
                         .amount = std::nullopt,
                         .owner = record.owner};
      if (isResourceType(record.type)) {
        unit.amount = std::uint64_t{record.value} * kAmountPerValue;
      }
      page_.units.push_back(unit);
    }
  }

 private:
  MapPage& page_;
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
  row.name = page.name;
  row.stem = page.stem;
  row.bytes = page.bytes;
  row.download = page.download;
  row.description = page.description;
  row.rows = page.rows;
  row.columns = page.columns;
  if (page.tileset) {
    row.tileset = page.tileset->name.empty() ? "code " + std::to_string(page.tileset->code)
                                             : page.tileset->name;
  }
  // The players who play: those whose controller is a computer, a person or
  // one of the rescue kinds.
  for (const MapPage::Player& player : page.players) {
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
  StringSink bytes;
  const PngFailure rendering =
      writePicturePng(canvas, PictureStyle{.scale = scale, .units = true}, bytes);
  if (rendering.failed()) {
    // Memory never refuses bytes: the encoder failed.
    failure = path + ": " + rendering.encoder;
    return false;
  }
  if (!output.writeFile(path, bytes.bytes(), failure)) {
    return false;
  }
  width = canvas.columns() * scale;
  height = canvas.rows() * scale;
  return true;
}

}  // namespace

unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side) {
  const std::uint32_t longer = std::max({rows, columns, std::uint32_t{1}});
  return std::clamp<unsigned>(side / longer, PictureStyle::kMinScale, PictureStyle::kMaxScale);
}

CatalogMapOutcome catalogMap(const CatalogEntry& entry, MapDecoder& decoder, SiteOutput& output) {
  MapPage page;
  page.name = entry.name;
  page.stem = entry.stem;
  page.site = entry.site;
  page.download = entry.site.downloads;
  PageSink sink(page);
  fillFacts(page, decoder.decode(sink, kDecodeSections | kDecodeProblems | kDecodeUnits));
  CatalogMapOutcome outcome;
  outcome.row = rowOf(page);
  const std::string maps = "maps/";
  // The picture as keldormap picture draws it.
  const MapCanvas drawing = drawMapCanvas(decoder);
  if (const std::optional<PictureCanvas>& canvas = drawing.canvas) {
    page.pictureScale = pictureScale(canvas->rows(), canvas->columns(), kPictureSide);
    if (!writePicture(*canvas, page.pictureScale, maps + pictureFileName(entry.stem), output,
                      page.pictureWidth, page.pictureHeight, outcome.outputFailure) ||
        !output.writeFile(maps + largePictureFileName(entry.stem), largePicturePage(page),
                          outcome.outputFailure)) {
      return outcome;
    }
    outcome.row.pictureWidth = page.pictureWidth;
    outcome.row.pictureHeight = page.pictureHeight;
  }
  output.writeFile(maps + pageFileName(entry.stem), mapPage(page), outcome.outputFailure);
  return outcome;
}

}  // namespace keldorscan::keldormap
