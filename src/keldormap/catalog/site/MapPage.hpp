#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  std::string path;  // as named
  std::string stem;  // the page's files, from mapPageStem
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
  // The picture's size in pixels, which the page shows twice as large; no
  // picture when either is 0.
  unsigned pictureWidth = 0;
  unsigned pictureHeight = 0;
};

// The map's page, in the site's "maps" folder.
std::string mapPage(const MapPage& map);

}  // namespace keldorscan::keldormap
