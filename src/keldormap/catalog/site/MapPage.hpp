#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/MapDecoder.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

// What a map's page of the catalog shows: the map's description
// (MapDescription.hpp) through the page's backend (PagePrinter.hpp), and its
// pictures. Lists that a file can make as long as it likes (units, sections,
// problems) show their first entries only, up to the limits below, and count
// the rest (in `facts`), so that a page stays readable in a browser and its
// making bounded in memory; every entry is in catalog.json.
struct MapPage {
  static constexpr std::size_t kShownUnits = 10'000;
  static constexpr std::size_t kShownSections = 1'000;
  static constexpr std::size_t kShownProblems = 1'000;

  std::string name;  // below its operand (MapInput::name)
  std::string stem;  // the page's files, from mapPageStem
  SiteSettings site;
  bool download = false;  // the file is in the site, as `stem`.pud
  MapFacts facts;
  // The lists of the map's pass as kept (MapFindings), in file order.
  std::span<const UnitRecordFields> units;
  std::span<const SectionSpan> sections;
  std::span<const MapProblem> problems;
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

}  // namespace keldorscan::keldormap
