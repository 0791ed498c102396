#include "keldormap/catalog/site/MapPage.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "common/CodePage437.hpp"
#include "format/MapFormat.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/catalog/site/SitePaths.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// A number in decimal, without a temporary string.
void appendNumber(std::string& page, std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  page.append(digits.data(), end);
}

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

// What a page shows where the file has no such section.
constexpr std::string_view kAbsent = "<span class=\"count\">not in the file</span>";

// A code's name, or "code N" for a code without one.
std::string codeText(const CodeFact& code) {
  if (!code.name) return "code " + std::to_string(code.code);
  std::string escaped;
  appendHtmlText(escaped, *code.name);
  return escaped;
}

void appendCode(std::string& page, const std::optional<CodeFact>& code) {
  page += "<td>";
  page += code ? codeText(*code) : std::string(kAbsent);
  page += "</td>";
}

// A tag as the file holds it, its bytes read as code page 437.
std::string tagText(const Tag& tag) {
  return codePage437ToUtf8(
      std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
}

void appendAmount(std::string& page, const std::optional<std::uint16_t>& amount) {
  page += "<td class=\"number\">";
  if (amount) {
    appendGroupedNumber(page, *amount);
  } else {
    page += kAbsent;
  }
  page += "</td>";
}

void appendFact(std::string& page, std::string_view label, std::string_view htmlValue) {
  page += "<tr><th scope=\"row\">";
  page += label;
  page += "</th><td class=\"text\">";
  page += htmlValue;
  page += "</td></tr>\n";
}

std::string escapedText(const std::optional<std::string>& text) {
  if (!text) {
    return std::string(kAbsent);
  }
  std::string escaped;
  appendHtmlText(escaped, *text);
  return escaped;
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
  page += " are shown; <a href=\"../catalog.json\">catalog.json</a> holds them all.</p>\n";
}

void appendHeader(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Header</h2>\n<table class=\"facts\">\n<tbody>\n";
  const MapFacts& facts = map.facts;
  appendFact(page, "File type", escapedText(facts.type));
  appendFact(page, "Version",
             facts.version ? std::to_string(*facts.version) : std::string(kAbsent));
  appendFact(page, "Description", escapedText(facts.description));
  const std::optional<CodeFact> tileset = codeFact(kTilesetCodes, facts.tileset);
  appendFact(page, "Tileset", tileset ? codeText(*tileset) : std::string(kAbsent));
  appendFact(page, "Size",
             facts.size ? std::to_string(facts.size->rows) + " rows × " +
                              std::to_string(facts.size->columns) + " columns"
                        : std::string(kAbsent));
  std::string bytes;
  appendGroupedNumber(bytes, facts.bytes);
  appendFact(page, "File size", bytes + " bytes");
  page += "</tbody>\n</table>\n</section>\n";
}

void appendPlayers(std::string& page, const MapPage& map) {
  page +=
      "<section>\n<h2>Players</h2>\n<div class=\"scroll\">\n<table>\n<thead>\n<tr>"
      "<th scope=\"col\">Player</th><th scope=\"col\">Race</th>"
      "<th scope=\"col\">Controller</th><th scope=\"col\">AI</th>"
      "<th scope=\"col\" class=\"number\">Gold</th>"
      "<th scope=\"col\" class=\"number\">Lumber</th>"
      "<th scope=\"col\" class=\"number\">Oil</th></tr>\n</thead>\n<tbody>\n";
  for (std::size_t index = 0; index < map.facts.players.size(); ++index) {
    const PlayerFacts& player = map.facts.players[index];
    page += "<tr><th scope=\"row\">" + std::to_string(index + 1) + "</th>";
    appendCode(page, codeFact(kRaceCodes, player.race));
    appendCode(page, codeFact(kControllerCodes, player.controller));
    appendCode(page, codeFact(kAiCodes, player.ai));
    appendAmount(page, player.gold);
    appendAmount(page, player.lumber);
    appendAmount(page, player.oil);
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

void appendUnits(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Units</h2>\n";
  page +=
      "<p class=\"controls\"><label for=\"unit-player\">Player</label>"
      "<select id=\"unit-player\" data-filter-table=\"units\" data-column=\"0\">"
      "<option value=\"\">all</option></select>"
      "<label for=\"unit-type\">Type</label>"
      "<select id=\"unit-type\" data-filter-table=\"units\" data-column=\"1\">"
      "<option value=\"\">all</option></select>"
      "<output class=\"count\" data-count-for=\"units\" aria-live=\"polite\"></output></p>\n";
  appendCutNote(page, map.units.size(), map.facts.units, "units");
  page += "<div class=\"scroll\">\n<table id=\"units\" class=\"sortable\">\n<thead>\n<tr>";
  constexpr std::string_view kHeadings[] = {"Player", "Type", "X", "Y", "Value", "Extra", "Amount"};
  for (const std::string_view heading : kHeadings) {
    page += heading == "Type" ? "<th scope=\"col\">"
                              : "<th scope=\"col\" class=\"number\" data-type=\"number\">";
    page += "<button type=\"button\">";
    page += heading;
    page += "</button></th>";
  }
  page += "</tr>\n</thead>\n<tbody>\n";
  // End tags left out, as HTML allows: a page of many units stays small.
  for (const UnitRecordFields& unit : map.units) {
    page += "<tr><td>";
    appendNumber(page, playerNumber(unit.owner));
    page += "<td>";
    if (const std::optional<std::string_view> name = knownUnitTypeName(unit.type)) {
      appendHtmlText(page, *name);
    } else {
      page += "type ";
      appendNumber(page, unit.type);
    }
    for (const unsigned field :
         {unsigned{unit.x}, unsigned{unit.y}, unsigned{unit.value}, unsigned{unit.extra}}) {
      page += "<td>";
      appendNumber(page, field);
    }
    page += "<td>";
    if (const std::optional<std::uint64_t> amount = resourceAmount(unit)) {
      appendGroupedNumber(page, *amount);
    }
    page += '\n';
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

// "At byte 1,234, in section “UNIT”: MESSAGE".
void appendProblem(std::string& page, const MapProblem& problem) {
  page += "At byte ";
  appendNumber(page, problem.offset);
  if (problem.section) {
    page += ", in section “";
    appendHtmlText(page, tagText(*problem.section));
    page += "”";
  }
  page += ": <span class=\"text\">";
  appendHtmlText(page, problem.message);
  page += "</span>";
}

void appendTotals(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Totals</h2>\n<table class=\"facts\">\n<tbody>\n";
  const std::pair<std::string_view, std::uint64_t> totals[] = {{"Trees", map.facts.totals.trees},
                                                               {"Gold", map.facts.totals.gold},
                                                               {"Oil", map.facts.totals.oil}};
  for (const auto& [label, value] : totals) {
    page += "<tr><th scope=\"row\">";
    page += label;
    page += "</th><td class=\"number\">";
    appendGroupedNumber(page, value);
    page += "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</section>\n";
}

void appendSections(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Sections</h2>\n";
  appendCutNote(page, map.sections.size(), map.facts.sections, "sections");
  page +=
      "<div class=\"scroll\">\n<table>\n<thead>\n<tr><th scope=\"col\">Tag</th>"
      "<th scope=\"col\" class=\"number\">Offset</th>"
      "<th scope=\"col\" class=\"number\">Length</th></tr>\n</thead>\n<tbody>\n";
  for (const SectionSpan& section : map.sections) {
    page += "<tr><td class=\"text\">";
    appendHtmlText(page, tagText(section.tag));
    page += "</td><td class=\"number\">" + std::to_string(section.offset) +
            "</td><td class=\"number\">" + std::to_string(section.length) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

void appendProblems(std::string& page, const MapPage& map) {
  page += "<section id=\"problems\">\n<h2>Problems</h2>\n";
  if (map.facts.problems == 0) {
    page += "<p>None: the file was read whole.</p>\n</section>\n";
    return;
  }
  appendCutNote(page, map.problems.size(), map.facts.problems, "problems");
  page += "<ol class=\"problem-list\">\n";
  for (const MapProblem& problem : map.problems) {
    page += "<li>";
    appendProblem(page, problem);
    page += "</li>\n";
  }
  page += "</ol>\n</section>\n";
}

// At the top of a damaged map's page: how many problems, the first, and a
// link to the list.
void appendProblemSummary(std::string& page, const MapPage& map) {
  if (map.facts.problems == 0) {
    return;
  }
  page += "<p class=\"problem-summary\" role=\"note\"><strong>";
  appendGroupedNumber(page, map.facts.problems);
  page += map.facts.problems == 1 ? " problem" : " problems";
  page +=
      "</strong>: this file does not hold all a map should, and the facts below are what "
      "could be read.";
  if (!map.problems.empty()) {
    page += " The first: ";
    appendProblem(page, map.problems.front());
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
    appendDownloadLink(page, "", map.stem, map.name, map.facts.bytes);
    page += " · ";
  }
  page += "<a href=\"";
  appendUrlSegment(page, infoFileName(map.stem));
  page += "\" type=\"application/json\">Its facts as JSON</a>";
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    page += " · <a href=\"";
    appendUrlSegment(page, largePictureFileName(map.stem));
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
  appendNumber(page, columns);
  page += ' ';
  appendNumber(page, rows);
  page += "\" preserveAspectRatio=\"none\" aria-hidden=\"true\">";
  // A mark's half width in tiles: at least 5 pixels, at least half a tile.
  const double half = std::max(0.5, 5.0 / std::max(1U, pixelsPerTile));
  const double corner = half * 1.3;  // of the diamond, as large to the eye as the discs
  const auto point = [&page](double x, double y) {
    appendCoordinate(page, x);
    page += ',';
    appendCoordinate(page, y);
  };
  const auto circle = [&page, half](std::string_view kind, double x, double y) {
    page += "<circle class=\"";
    page += kind;
    page += "\" cx=\"";
    appendCoordinate(page, x);
    page += "\" cy=\"";
    appendCoordinate(page, y);
    page += "\" r=\"";
    appendCoordinate(page, half);
    page += '"';
  };
  for (const UnitRecordFields& unit : map.units) {
    if (unit.x >= columns || unit.y >= rows) {
      continue;
    }
    const double x = unit.x + 0.5;
    const double y = unit.y + 0.5;
    if (unit.type == kHumanStartLocation || unit.type == kOrcStartLocation) {
      circle("start", x, y);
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
      circle("oil", x, y);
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
  appendUrlSegment(page, pictureFileName(map.stem));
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
  page += "<figure class=\"legend\"><img src=\"../";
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
  std::string page;
  page.reserve(8192 + map.units.size() * 48);
  appendPageStart(page, map.name + " - " + map.site.title, "../", map.site.generator);
  page += "<nav><a href=\"../index.html\">All maps</a></nav>\n<main>\n<h1 class=\"name\">";
  appendMapName(page, map.name);
  page += "</h1>\n";
  appendProblemSummary(page, map);
  appendFileLinks(page, map);
  page += "<div class=\"overview\">\n";
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    page += "<figure class=\"map-picture\">";
    appendPicture(page, map, pageScale(map), largePictureFileName(map.stem));
    page +=
        "<figcaption>Rows from top to bottom, one square a tile; units in their player's "
        "colour. The picture links to a larger one.</figcaption></figure>\n";
  }
  appendHeader(page, map);
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    appendLegend(page);
  }
  page += "</div>\n";
  appendPlayers(page, map);
  appendUnits(page, map);
  appendTotals(page, map);
  appendSections(page, map);
  appendProblems(page, map);
  page += "</main>\n";
  appendPageEnd(page);
  return page;
}

std::string largePicturePage(const MapPage& map) {
  std::string page;
  page.reserve(4096 + map.units.size() * 32);
  appendPageStart(page, "Picture of " + map.name + " - " + map.site.title, "../",
                  map.site.generator);
  page += "<nav><a href=\"../index.html\">All maps</a> · <a href=\"";
  appendUrlSegment(page, pageFileName(map.stem));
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
