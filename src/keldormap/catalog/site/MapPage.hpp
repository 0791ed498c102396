#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

// The units of a map counted by their player and type, and its places (its
// start locations, gold mines and oil patches) listed, from every unit
// record of a pass, however many: a map page shows counts, not a row a unit.
class UnitTally {
 public:
  // The places kept, in file order; the rest are counted.
  static constexpr std::size_t kKeptPlaces = 1'000;

  void add(const UnitRecordFields& unit);

  // The number of units of each player (its owner byte) and type, by owner
  // then type; the places are not among them.
  const std::map<std::uint16_t, std::uint64_t>& counts() const { return counts_; }
  std::span<const UnitRecordFields> places() const { return places_; }
  std::uint64_t placeCount() const { return placeCount_; }

  // The key of counts() for a unit's owner and type.
  static std::uint16_t key(std::uint8_t owner, std::uint8_t type) {
    return static_cast<std::uint16_t>((owner << 8U) | type);
  }

 private:
  std::map<std::uint16_t, std::uint64_t> counts_;
  std::vector<UnitRecordFields> places_;
  std::uint64_t placeCount_ = 0;
};

// Whether a unit type is a place of the map rather than a unit a player
// commands: a start location, a gold mine, an oil patch.
bool isPlaceType(std::uint8_t type);

// What a map's page of the catalog shows, for a player choosing a map: its
// picture, its size and tileset, the players in play, its units counted by
// player and type, its start locations and resource sites; the file's make
// (its sections, offsets, digest) in a closed block at the bottom. Lists
// that a file can make as long as it likes (sections, problems, places)
// show their first entries only, up to the limits below, and count the
// rest, so that a page stays short in a browser and its making bounded in
// memory.
struct MapPage {
  static constexpr std::size_t kShownSections = 1'000;
  static constexpr std::size_t kShownProblems = 1'000;

  std::string name;  // below its operand (MapInput::name)
  std::string stem;  // the page's files, from mapPageStem
  // The folder that tells the map from others of the same name; empty when
  // no other has its name.
  std::string folder;
  SiteSettings site;
  bool download = false;  // the file is in the site, as `stem`.pud
  MapFacts facts;
  const UnitTally* units = nullptr;  // none: no units to show
  // The lists of the map's pass as kept (MapFindings), in file order.
  std::span<const SectionSpan> sections;
  std::span<const MapProblem> problems;
  // The picture's size in pixels, which the page shows twice as large, and
  // its pixels per tile; no picture when either size is 0.
  unsigned pictureWidth = 0;
  unsigned pictureHeight = 0;
  unsigned pictureScale = 1;
};

// The map's page, index.html in its folder (SiteLayout's mapFiles).
std::string mapPage(const MapPage& map);

// The name of a unit type as a page counts it: "1 Town Hall", "4 Peasants",
// "2 Footmen", "3 Human Barracks", "2 Circles of Power".
std::string countedUnits(std::uint64_t count, std::uint8_t type);

// A race's name as visitors read it: "human", "orc", "race 7" for a code
// without a name, "race not in the file".
std::string raceWords(const std::optional<std::uint8_t>& race);

// A controller's name as visitors read it: "person", "computer",
// "rescue (passive)"; "controller N" for a code without a name.
std::string controllerWords(std::uint8_t controller);

}  // namespace keldorscan::keldormap
