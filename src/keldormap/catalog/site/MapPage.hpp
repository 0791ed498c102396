#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

// What a map's page of the catalog shows, as the decoder found it. Lists that
// a file can make as long as it likes (units, sections, problems) keep their
// first entries only, up to the limits below, and count the rest, so that a
// page stays readable in a browser and its making bounded in memory; every
// entry is in catalog.json.
struct MapPage {
  static constexpr std::size_t kShownUnits = 10'000;
  static constexpr std::size_t kShownSections = 1'000;
  static constexpr std::size_t kShownProblems = 1'000;

  // A code with its name; the name is empty where the code has none.
  struct Code {
    unsigned code = 0;
    std::string name;
  };
  struct Player {
    std::optional<Code> race;
    std::optional<Code> controller;
    std::optional<Code> ai;
    std::optional<unsigned> gold;
    std::optional<unsigned> lumber;
    std::optional<unsigned> oil;
  };
  struct Unit {
    unsigned x = 0;
    unsigned y = 0;
    unsigned type = 0;
    std::string_view typeName;  // from the format's table; empty where the code has none
    unsigned player = 0;        // owner + 1
    unsigned value = 0;
    unsigned extra = 0;
    std::optional<std::uint64_t> amount;  // gold mines and oil patches
    std::uint8_t owner = 0;               // the owner byte, for the mark's colour
  };
  struct Section {
    std::string tag;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };
  struct Problem {
    std::uint64_t offset = 0;
    std::string section;  // empty outside any section
    std::string message;
  };

  std::string name;  // below its operand (MapInput::name)
  std::string stem;  // the page's files, from mapPageStem
  SiteSettings site;
  bool download = false;  // the file is in the site, as `stem`.pud
  std::uint64_t bytes = 0;
  std::optional<std::string> type;
  std::optional<unsigned> version;
  std::optional<std::string> description;
  std::optional<Code> tileset;
  std::optional<unsigned> rows;
  std::optional<unsigned> columns;
  std::array<Player, 8> players;
  std::vector<Unit> units;  // the first kShownUnits
  std::uint64_t unitCount = 0;
  std::uint64_t trees = 0;
  std::uint64_t gold = 0;
  std::uint64_t oil = 0;
  std::vector<Section> sections;  // the first kShownSections
  std::uint64_t sectionCount = 0;
  std::vector<Problem> problems;  // the first kShownProblems
  std::uint64_t problemCount = 0;
  // The picture's size in pixels, which the page shows twice as large, and
  // its pixels per tile; no picture when either size is 0.
  unsigned pictureWidth = 0;
  unsigned pictureHeight = 0;
  unsigned pictureScale = 1;
};

// The map's page, in the site's "maps" folder, as `stem`.html.
std::string mapPage(const MapPage& map);

// The page of the map's picture shown large, its longer side up to
// kLargePictureSide pixels, with the marks and the legend, as
// `stem`.picture.html beside the map's page. Only for a map with a picture.
inline constexpr unsigned kLargePictureSide = 1024;
std::string largePicturePage(const MapPage& map);

// The legend's picture at the site's top, which every map page shows.
inline constexpr std::string_view kLegendName = "legend.png";

}  // namespace keldorscan::keldormap
