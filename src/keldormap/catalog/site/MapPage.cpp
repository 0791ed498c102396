#include "keldormap/catalog/site/MapPage.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "format/MapFormat.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/PagePrinter.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// The start locations of the two races.
constexpr unsigned kHumanStartLocation = 94;
constexpr unsigned kOrcStartLocation = 95;

// A coordinate of a mark, in tiles, to a hundredth.
void appendCoordinate(std::string& page, double value) {
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                 std::chars_format::fixed, 2)
                       .ptr;
  page.append(digits.data(), end);
}

// "first 10,000 of 25,000 units shown; catalog.json holds them all", where a
// list is cut.
void appendCutNote(std::string& page, std::size_t shown, std::uint64_t count,
                   std::string_view what) {
  if (shown >= count) {
    return;
  }
  page += "<p class=\"count\">The first ";
  appendGroupedNumber(page, shown);
  page += " of ";
  appendGroupedNumber(page, count);
  page += ' ';
  page += what;
  page += " are shown; <a href=\"";
  page += kMapFolderToTop;
  page += "catalog.json\">catalog.json</a> holds them all.</p>\n";
}

// The first `shown` of a list, or all of it.
template <typename Entry>
std::span<const Entry> firstOf(std::span<const Entry> entries, std::size_t shown) {
  return entries.first(std::min(shown, entries.size()));
}

// The lists of the map's description: those of the page, up to the bounds
// it shows.
struct PageLists {
  const MapPage& map;

  template <typename Function>
  void units(Function function) const {
    for (const UnitRecordFields& unit : firstOf(map.units, MapPage::kShownUnits)) function(unit);
  }
  template <typename Function>
  void sections(Function function) const {
    for (const SectionSpan& section : firstOf(map.sections, MapPage::kShownSections)) {
      function(section);
    }
  }
  template <typename Function>
  void problems(Function function) const {
    for (const MapProblem& problem : firstOf(map.problems, MapPage::kShownProblems)) {
      function(problem);
    }
  }
};

// A table of `part`'s facts, a row a fact.
void appendFacts(std::string& page, std::string_view heading, const PagePartHtml& part) {
  page += "<section>\n<h2>";
  page += heading;
  page += "</h2>\n<table class=\"facts\">\n<tbody>\n";
  page += part.body;
  page += "</tbody>\n</table>\n</section>\n";
}

// A table of `part`'s entries, a row an entry, from `table`'s start tag on.
void appendTable(std::string& page, std::string_view table, const PagePartHtml& part) {
  page += table;
  page += "\n<thead>\n<tr>";
  page += part.head;
  page += "</tr>\n</thead>\n<tbody>\n";
  page += part.body;
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

void appendPlayers(std::string& page, PagePrinter& facts) {
  page += "<section>\n<h2>Players</h2>\n";
  appendTable(page, "<div class=\"scroll\">\n<table>", facts.part(PagePart::kPlayers));
}

void appendUnits(std::string& page, const MapPage& map, PagePrinter& facts) {
  page += "<section>\n<h2>Units</h2>\n";
  page +=
      "<p class=\"controls\"><label for=\"unit-player\">Player</label>"
      "<select id=\"unit-player\" data-filter-table=\"units\" data-column=\"0\">"
      "<option value=\"\">all</option></select>"
      "<label for=\"unit-type\">Type</label>"
      "<select id=\"unit-type\" data-filter-table=\"units\" data-column=\"1\">"
      "<option value=\"\">all</option></select>"
      "<output class=\"count\" data-count-for=\"units\" aria-live=\"polite\"></output></p>\n";
  const PagePartHtml& units = facts.part(PagePart::kUnits);
  appendCutNote(page, units.entries, map.facts.units, "units");
  appendTable(page, "<div class=\"scroll\">\n<table id=\"units\" class=\"sortable\">", units);
}

void appendSections(std::string& page, const MapPage& map, PagePrinter& facts) {
  page += "<section>\n<h2>Sections</h2>\n";
  const PagePartHtml& sections = facts.part(PagePart::kSections);
  appendCutNote(page, sections.entries, map.facts.sections, "sections");
  appendTable(page, "<div class=\"scroll\">\n<table>", sections);
}

void appendProblems(std::string& page, const MapPage& map, PagePrinter& facts) {
  page += "<section id=\"problems\">\n<h2>Problems</h2>\n";
  if (map.facts.problems == 0) {
    page += "<p>None: the file was read whole.</p>\n</section>\n";
    return;
  }
  const PagePartHtml& problems = facts.part(PagePart::kProblems);
  appendCutNote(page, problems.entries, map.facts.problems, "problems");
  page += "<ol class=\"problem-list\">\n";
  page += problems.body;
  page += "</ol>\n</section>\n";
}

// At the top of a damaged map's page: how many problems, the first, and a
// link to the list.
void appendProblemSummary(std::string& page, const MapPage& map, const PagePrinter& facts) {
  if (map.facts.problems == 0) {
    return;
  }
  page += "<p class=\"problem-summary\" role=\"note\"><strong>";
  appendGroupedNumber(page, map.facts.problems);
  page += map.facts.problems == 1 ? " problem" : " problems";
  page +=
      "</strong>: this file does not hold all a map should, and the facts below are what "
      "could be read.";
  if (!facts.firstProblem().empty()) {
    page += " The first: ";
    page += facts.firstProblem();
    page += '.';
  }
  page += " <a href=\"#problems\">";
  page += map.facts.problems == 1 ? "See the problem" : "See the list";
  page += "</a>.</p>\n";
}

// The map's download, its info object and, where it has one, its picture
// shown large.
void appendFileLinks(std::string& page, const MapPage& map) {
  page += "<p class=\"files\">";
  if (map.download) {
    appendDownloadLink(page, "", map.name, map.facts.bytes);
    page += " · ";
  }
  page += "<a href=\"";
  page += kMapInfoName;
  page += "\" type=\"application/json\">Its facts as JSON</a>";
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    page += " · <a href=\"";
    page += kLargePictureName;
    page += "\">The picture, large</a>";
  }
  page += "</p>\n";
}

std::string_view markColour(std::uint8_t owner) {
  // The owner colours of the picture's palette, players 1 to 8, then neutral.
  constexpr std::string_view kOwners[] = {"#d55e00", "#0072b2", "#009e73", "#cc79a7", "#e69f00",
                                          "#56b4e9", "#ffffff", "#000000", "#606060"};
  return kOwners[owner < 8 ? owner : 8];
}

// The start locations, gold mines and oil patches drawn over the picture as
// shapes that keep their size in pixels whatever the picture's scale: a
// picture a few pixels a tile draws them as dots of colour that look alike.
// `pixelsPerTile` is the scale the page shows the picture at. A start
// location is a ring in its owner's colour, a gold mine a yellow diamond,
// an oil patch a dark disc with a white ring, as the legend shows.
void appendMarks(std::string& page, const MapPage& map, unsigned pixelsPerTile) {
  const unsigned columns = map.pictureWidth / map.pictureScale;
  const unsigned rows = map.pictureHeight / map.pictureScale;
  page += "<svg class=\"marks\" viewBox=\"0 0 ";
  appendPlainNumber(page, columns);
  page += ' ';
  appendPlainNumber(page, rows);
  page += "\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
  // A mark's half width in tiles: at least 5 pixels, at least half a tile.
  const double half = std::max(0.5, 5.0 / std::max(1U, pixelsPerTile));
  const double corner = half * 1.3;  // of the diamond, as large to the eye as the discs
  // The radius, the same for every mark: written out once.
  std::string radius;
  appendCoordinate(radius, half);
  // A tile's centre, as appendCoordinate writes it, without its arithmetic.
  const auto centre = [&page](std::uint16_t tile) {
    appendPlainNumber(page, tile);
    page += ".50";
  };
  const auto point = [&page](double x, double y) {
    appendCoordinate(page, x);
    page += ',';
    appendCoordinate(page, y);
  };
  const auto circle = [&](std::string_view kind, const UnitRecordFields& unit) {
    page += "<circle class=\"";
    page += kind;
    page += "\" cx=\"";
    centre(unit.x);
    page += "\" cy=\"";
    centre(unit.y);
    page += "\" r=\"";
    page += radius;
    page += '"';
  };
  for (const UnitRecordFields& unit : firstOf(map.units, MapPage::kShownUnits)) {
    if (unit.x >= columns || unit.y >= rows) {
      continue;
    }
    const double x = unit.x + 0.5;
    const double y = unit.y + 0.5;
    if (unit.type == kHumanStartLocation || unit.type == kOrcStartLocation) {
      circle("start", unit);
      page += " stroke=\"";
      page += markColour(unit.owner);
      page += "\"/>";
    } else if (unit.type == kGoldMineType) {
      page += "<polygon class=\"gold\" points=\"";
      point(x, y - corner);
      page += ' ';
      point(x + corner, y);
      page += ' ';
      point(x, y + corner);
      page += ' ';
      point(x - corner, y);
      page += "\"/>";
    } else if (unit.type == kOilPatchType) {
      circle("oil", unit);
      page += "/>";
    }
  }
  page += "</svg>";
}

// The picture, at `pixelsPerTile` on the page, with the marks over it;
// `link` makes it a link to that page.
void appendPicture(std::string& page, const MapPage& map, unsigned pixelsPerTile,
                   std::string_view link) {
  const unsigned factor = pixelsPerTile / map.pictureScale;
  page += link.empty() ? "<div class=\"picture\">" : "<a class=\"picture\" href=\"";
  if (!link.empty()) {
    appendUrlSegment(page, link);
    page += "\">";
  }
  page += "<img src=\"";
  page += kMapPictureName;
  page += "\" width=\"" + std::to_string(factor * map.pictureWidth) + "\" height=\"" +
          std::to_string(factor * map.pictureHeight) +
          "\" alt=\"Picture of the terrain and units of ";
  appendHtmlAttribute(page, map.name);
  if (!link.empty()) {
    page += "; a link to it shown large";
  }
  page += "\">";
  appendMarks(page, map, pixelsPerTile);
  page += link.empty() ? "</div>" : "</a>";
}

void appendLegend(std::string& page) {
  page += "<figure class=\"legend\"><img src=\"";
  page += kMapFolderToTop;
  page += kLegendName;
  page +=
      "\" alt=\"Legend: each terrain's colour (shallow water, deep water, coast, grass, forest, "
      "rock, wall, shore, rock edge, dirt, grass edge, forest edge, other), a dark checkerboard "
      "where the file holds no tile, each player's colour, and the marks: a start location is a "
      "ring in its player's colour, a gold mine a yellow diamond, an oil patch a dark disc with "
      "a white ring\"><figcaption>Legend</figcaption></figure>\n";
}

// The scale a map page shows its picture at: twice its own.
unsigned pageScale(const MapPage& map) {
  return 2 * map.pictureScale;
}

}  // namespace

std::string mapPage(const MapPage& map) {
  PagePrinter facts;
  PageLists lists{map};
  describeMap(facts, map.facts, lists);
  std::string page;
  page.reserve(8192 + facts.part(PagePart::kUnits).body.size());
  appendPageStart(page, map.name + " - " + map.site.title, kMapFolderToTop, map.site.generator);
  page += "<nav><a href=\"";
  page += kMapFolderToTop;
  page += kIndexName;
  page += "\">All maps</a></nav>\n<main>\n<h1 class=\"name\">";
  appendMapName(page, map.name);
  page += "</h1>\n";
  appendProblemSummary(page, map, facts);
  appendFileLinks(page, map);
  page += "<div class=\"overview\">\n";
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    page += "<figure class=\"map-picture\">";
    appendPicture(page, map, pageScale(map), kLargePictureName);
    page +=
        "<figcaption>Rows from top to bottom, one square a tile; units in their player's "
        "colour. The picture links to a larger one.</figcaption></figure>\n";
  }
  appendFacts(page, "Header", facts.part(PagePart::kHeader));
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    appendLegend(page);
  }
  page += "</div>\n";
  appendPlayers(page, facts);
  appendUnits(page, map, facts);
  appendFacts(page, "Totals", facts.part(PagePart::kTotals));
  appendSections(page, map, facts);
  appendProblems(page, map, facts);
  page += "</main>\n";
  appendPageEnd(page);
  return page;
}

std::string largePicturePage(const MapPage& map) {
  std::string page;
  page.reserve(4096 + firstOf(map.units, MapPage::kShownUnits).size() * 32);
  appendPageStart(page, "Picture of " + map.name + " - " + map.site.title, kMapFolderToTop,
                  map.site.generator);
  page += "<nav><a href=\"";
  page += kMapFolderToTop;
  page += kIndexName;
  page += "\">All maps</a> · <a href=\"";
  page += kMapPageName;
  page += "\">";
  appendMapName(page, map.name);
  page += "</a></nav>\n<main>\n<h1>Picture of ";
  appendMapName(page, map.name);
  page += "</h1>\n<figure class=\"map-picture large\">";
  const unsigned longer = std::max(map.pictureWidth, map.pictureHeight);
  const unsigned factor = std::max(1U, kLargePictureSide / std::max(1U, longer));
  appendPicture(page, map, factor * map.pictureScale, "");
  page += "</figure>\n";
  appendLegend(page);
  page += "</main>\n";
  appendPageEnd(page);
  return page;
}

}  // namespace keldorscan::keldormap
