#include "keldormap/catalog/site/MapPage.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "format/DerivedValues.hpp"
#include "format/FieldNames.hpp"
#include "format/FormatCodes.hpp"
#include "format/MapFormat.hpp"
#include "format/UnitTypeNames.hpp"
#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/PagePrinter.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"
#include "keldormap/model/MapDescription.hpp"

namespace keldorscan::keldormap {

namespace {

// A coordinate of a mark, in tiles, to a hundredth.
void appendCoordinate(std::string& page, double value) {
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                 std::chars_format::fixed, 2)
                       .ptr;
  page.append(digits.data(), end);
}

// "The first 1,000 of 25,000 sections are shown.", where a list is cut.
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
  page += " are shown.</p>\n";
}

// The first `shown` of a list, or all of it.
template <typename Entry>
std::span<const Entry> firstOf(std::span<const Entry> entries, std::size_t shown) {
  return entries.first(std::min(shown, entries.size()));
}

// The lists of the map's description that the page's closed block shows:
// its sections and problems, up to the bounds it shows; the units are
// counted instead.
struct PageLists {
  const MapPage& map;

  template <typename Function>
  void units(Function /*function*/) const {}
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
void appendFactTable(std::string& page, const PagePartHtml& part) {
  page += "<table class=\"facts\">\n<tbody>\n";
  page += part.body;
  page += "</tbody>\n</table>\n";
}

// A table of `part`'s entries, a row an entry.
void appendTable(std::string& page, const PagePartHtml& part, std::string_view kind) {
  page += "<div class=\"scroll\">\n<table class=\"";
  page += kind;
  page += "\">\n<thead>\n<tr>";
  page += part.head;
  page += "</tr>\n</thead>\n<tbody>\n";
  page += part.body;
  page += "</tbody>\n</table>\n</div>\n";
}

// One row of a table of facts: its label, its value as HTML.
void appendFact(std::string& page, std::string_view label, std::string_view html,
                std::string_view cell = "<td>") {
  page += "<tr><th scope=\"row\">";
  page += label;
  page += "</th>";
  page += cell;
  page += html;
  page += "</td></tr>\n";
}

std::string groupedNumber(std::uint64_t value) {
  std::string text;
  appendGroupedNumber(text, value);
  return text;
}

// "Player 1, human" for a player of the player sections who plays, else
// "Player 16".
std::string playerWords(const MapFacts& facts, std::uint8_t owner) {
  std::string words = "Player " + std::to_string(playerNumber(owner));
  if (owner < facts.players.size()) {
    const PlayerFacts& player = facts.players[owner];
    if (player.controller && controllerPlays(*player.controller) && player.race) {
      words += ", " + raceWords(player.race);
    }
  }
  return words;
}

// The facts a player looks for first, beside the picture.
void appendMapFacts(std::string& page, const MapPage& map) {
  const MapFacts& facts = map.facts;
  page += "<section class=\"facts\">\n<h2>The map</h2>\n<table class=\"facts\">\n<tbody>\n";
  std::string html;
  if (facts.description) {
    appendHtmlText(html, *facts.description);
    appendFact(page, "Description", html, "<td class=\"text\">");
  }
  if (facts.size) {
    html.clear();
    appendPlainNumber(html, facts.size->rows);
    html += " rows × ";
    appendPlainNumber(html, facts.size->columns);
    html += " columns";
    appendFact(page, "Size", html);
  }
  if (const std::optional<CodeFact> tileset = codeFact(NamedField::kTileset, facts.tileset)) {
    html.clear();
    if (tileset->name) {
      appendHtmlText(html, *tileset->name);
    } else {
      html += "code " + std::to_string(tileset->code);
    }
    appendFact(page, "Tileset", html);
  }
  appendFact(page, "Players", std::to_string(playersInPlay(facts).size()) + " in play");
  appendFact(page, "Units", groupedNumber(facts.units));
  appendFact(page, "Gold", groupedNumber(facts.totals.gold), "<td class=\"number\">");
  appendFact(page, "Oil", groupedNumber(facts.totals.oil), "<td class=\"number\">");
  appendFact(page, "Trees", groupedNumber(facts.totals.trees), "<td class=\"number\">");
  page += "</tbody>\n</table>\n</section>\n";
}

// The players in play: each one's race, controller and starting resources.
void appendPlayers(std::string& page, const MapFacts& facts) {
  page += "<section>\n<h2>Players</h2>\n";
  const std::vector<unsigned> inPlay = playersInPlay(facts);
  if (inPlay.empty()) {
    page += "<p>No player is in play.</p>\n</section>\n";
    return;
  }
  page +=
      "<div class=\"scroll\">\n<table class=\"players\">\n<thead>\n<tr><th scope=\"col\">Player"
      "</th><th scope=\"col\">Race</th><th scope=\"col\">Controller</th>"
      "<th scope=\"col\">Gold</th><th scope=\"col\">Lumber</th>"
      "<th scope=\"col\">Oil</th></tr>\n</thead>\n<tbody>\n";
  const auto resource = [&page](const std::optional<std::uint16_t>& amount) {
    page += "<td>";
    if (amount) {
      appendGroupedNumber(page, *amount);
    } else {
      page += "<span class=\"count\">not in the file</span>";
    }
  };
  for (const unsigned number : inPlay) {
    const PlayerFacts& player = facts.players[number - 1];
    page += "<tr><th scope=\"row\">";
    appendPlainNumber(page, number);
    page += "<td>";
    appendHtmlText(page, raceWords(player.race));
    page += "<td>";
    appendHtmlText(page, controllerWords(*player.controller));
    resource(player.gold);
    resource(player.lumber);
    resource(player.oil);
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

// The units counted by player and type: "Player 1, human: 1 Town Hall, 4
// Peasants", a player a line.
void appendUnitCounts(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Units</h2>\n";
  if (map.units == nullptr || map.units->counts().empty()) {
    page += "<p>No units.</p>\n</section>\n";
    return;
  }
  page += "<ul class=\"unit-counts\">\n";
  int owner = -1;
  for (const auto& [key, count] : map.units->counts()) {
    const int unitOwner = key >> 8U;
    if (unitOwner != owner) {
      if (owner >= 0) page += "</li>\n";
      owner = unitOwner;
      page += "<li><strong>";
      appendHtmlText(page, playerWords(map.facts, static_cast<std::uint8_t>(owner)));
      page += ":</strong> ";
    } else {
      page += ", ";
    }
    appendHtmlText(page, countedUnits(count, static_cast<std::uint8_t>(key & 0xFFU)));
  }
  page += "</li>\n</ul>\n</section>\n";
}

// Where a place is, in tiles from the top left.
void appendWhere(std::string& page, const UnitRecordFields& unit) {
  page += "x ";
  appendPlainNumber(page, unit.x);
  page += ", y ";
  appendPlainNumber(page, unit.y);
}

// Each start location, and each gold mine and oil patch with its amount.
void appendPlaces(std::string& page, const MapPage& map) {
  if (map.units == nullptr) return;
  const std::span<const UnitRecordFields> places = map.units->places();
  page += "<section>\n<h2>Start locations</h2>\n";
  std::size_t starts = 0;
  for (const UnitRecordFields& unit : places) {
    if (!isStartLocationType(unit.type)) continue;
    page += starts++ == 0 ? "<ul class=\"starts\">\n" : "";
    page += "<li>";
    appendHtmlText(page, playerWords(map.facts, unit.owner));
    page += ": ";
    appendWhere(page, unit);
    page += "</li>\n";
  }
  page += starts == 0 ? "<p>None.</p>\n" : "</ul>\n";
  page += "</section>\n<section>\n<h2>Resources</h2>\n";
  if (std::none_of(places.begin(), places.end(),
                   [](const UnitRecordFields& unit) { return isResourceType(unit.type); })) {
    page += "<p>No gold mine and no oil patch.</p>\n";
  } else {
    page +=
        "<div class=\"scroll\">\n<table class=\"resources\">\n<thead>\n<tr><th scope=\"col\">"
        "Resource</th><th scope=\"col\">Where</th><th scope=\"col\">Amount"
        "</th></tr>\n</thead>\n<tbody>\n";
    for (const UnitRecordFields& unit : places) {
      const std::optional<std::uint64_t> amount = resourceAmount(unit);
      if (!amount) continue;
      // (Without the cells' end tags, as HTML allows, as the tables of the
      // file's make.)
      page += unit.type == kGoldMineType ? "<tr><td>Gold mine<td>" : "<tr><td>Oil patch<td>";
      appendWhere(page, unit);
      page += "<td>";
      appendGroupedNumber(page, *amount);
      page += "</tr>\n";
    }
    page += "</tbody>\n</table>\n</div>\n";
  }
  appendCutNote(page, places.size(), map.units->placeCount(),
                "start locations, gold mines and oil patches");
  page += "</section>\n";
}

void appendProblems(std::string& page, const MapPage& map, PagePrinter& facts) {
  if (map.facts.problems == 0) return;
  page += "<section id=\"problems\">\n<h2>Problems</h2>\n";
  const PagePartHtml& problems = facts.part(PagePart::kProblems);
  appendCutNote(page, problems.entries, map.facts.problems, "problems");
  page += "<ol class=\"problem-list\">\n";
  page += problems.body;
  page += "</ol>\n</section>\n";
}

// The file's make, closed until asked for: its facts as the file gives
// them (digest and whether it was read whole among them), its player
// sections whole, and its sections with their offsets.
void appendFileDetails(std::string& page, const MapPage& map, PagePrinter& facts) {
  page +=
      "<details class=\"file\">\n<summary>The file: its sections, offsets and SHA-256"
      "</summary>\n";
  appendFactTable(page, facts.part(PagePart::kHeader));
  page += "<h3>Player sections</h3>\n";
  appendTable(page, facts.part(PagePart::kPlayers), "player-sections");
  page += "<h3>Sections</h3>\n";
  const PagePartHtml& sections = facts.part(PagePart::kSections);
  appendCutNote(page, sections.entries, map.facts.sections, "sections");
  appendTable(page, sections, "sections");
  page += "</details>\n";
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

// The map's download and, when the site has it, its info object.
void appendFileLinks(std::string& page, const MapPage& map) {
  if (!map.download && !map.site.mapJson) return;
  page += "<p class=\"files\">";
  if (map.download) {
    appendDownloadLink(page, "", map.name, map.facts.bytes);
  }
  if (map.site.mapJson) {
    page += map.download ? " · <a href=\"" : "<a href=\"";
    page += kMapInfoName;
    page += "\" type=\"application/json\">All its facts as JSON</a>";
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
  // The marks of a page are many: each is written in few bytes. Each circle
  // ends with its radius, the same for every mark; the gold mines are one
  // path, each a diamond as large to the eye as the discs drawn from its
  // centre; and every mark stands at a tile's corner moved half a tile.
  std::string circleEnd = "\" r=\"";
  appendCoordinate(circleEnd, half);
  circleEnd += "\"/>";
  std::string corner;
  appendCoordinate(corner, half * 1.3);
  const std::string diamond = "m0-" + corner + 'l' + corner + ' ' + corner + '-' + corner + ' ' +
                              corner + '-' + corner + '-' + corner + 'z';
  // The start locations by their owner's colour, the gold mines, the oil
  // patches.
  std::array<std::string, 9> starts;
  std::string gold;
  std::string oil;
  const auto circle = [&circleEnd](std::string& marks, const UnitRecordFields& unit) {
    marks += "<circle cx=\"";
    appendPlainNumber(marks, unit.x);
    marks += "\" cy=\"";
    appendPlainNumber(marks, unit.y);
    marks += circleEnd;
  };
  const std::span<const UnitRecordFields> places =
      map.units == nullptr ? std::span<const UnitRecordFields>() : map.units->places();
  for (const UnitRecordFields& unit : places) {
    if (unit.x >= columns || unit.y >= rows) {
      continue;
    }
    if (isStartLocationType(unit.type)) {
      circle(starts[std::min<std::size_t>(unit.owner, 8)], unit);
    } else if (unit.type == kGoldMineType) {
      gold += 'M';
      appendPlainNumber(gold, unit.x);
      gold += ' ';
      appendPlainNumber(gold, unit.y);
      gold += diamond;
    } else if (unit.type == kOilPatchType) {
      circle(oil, unit);
    }
  }
  page += "<g transform=\"translate(.5 .5)\">";
  for (std::size_t owner = 0; owner < starts.size(); ++owner) {
    if (starts[owner].empty()) continue;
    page += "<g class=\"start\" stroke=\"";
    page += markColour(static_cast<std::uint8_t>(owner));
    page += "\">";
    page += starts[owner];
    page += "</g>";
  }
  if (!gold.empty()) {
    page += "<path class=\"gold\" d=\"";
    page += gold;
    page += "\"/>";
  }
  if (!oil.empty()) {
    page += "<g class=\"oil\">";
    page += oil;
    page += "</g>";
  }
  page += "</g></svg>";
}

// The legend of the picture, under it, closed until asked for: it is as
// tall as a page.
void appendLegend(std::string& page) {
  page += "<details class=\"legend\"><summary>Legend</summary><img src=\"";
  page += kMapFolderToTop;
  page += kLegendName;
  page +=
      "\" alt=\"Legend: each terrain's colour (shallow water, deep water, coast, grass, forest, "
      "rock, wall, shore, rock edge, dirt, grass edge, forest edge, other), a dark checkerboard "
      "where the file holds no tile, each player's colour, and the marks: a start location is a "
      "ring in its player's colour, a gold mine a yellow diamond, an oil patch a dark disc with "
      "a white ring\"></details>";
}

// The picture at twice its pixels, with the marks over it, a link to the
// picture's file, which a browser shows at its own size.
void appendPicture(std::string& page, const MapPage& map) {
  const unsigned pixelsPerTile = 2 * map.pictureScale;
  page += "<figure class=\"map-picture\"><a class=\"picture\" href=\"";
  page += kMapPictureName;
  page += "\"><img src=\"";
  page += kMapPictureName;
  page += "\" width=\"" + std::to_string(2 * map.pictureWidth) + "\" height=\"" +
          std::to_string(2 * map.pictureHeight) + "\" alt=\"Picture of the terrain and units of ";
  appendHtmlAttribute(page, map.name);
  page += "; a link to the picture's file\">";
  appendMarks(page, map, pixelsPerTile);
  page +=
      "</a><figcaption>Rows from top to bottom, one square a tile; units in their player's "
      "colour.";
  appendLegend(page);
  page += "</figcaption></figure>\n";
}

// A unit type's name as a page shows it: the table's, but for a name the
// table cuts short.
std::string unitTypeWords(std::uint8_t type) {
  constexpr std::uint8_t kFlyingMachine = 40;
  if (type == kFlyingMachine) return "Gnomish Flying Machine";
  if (const std::optional<std::string_view> name = knownUnitTypeName(type)) {
    return std::string(*name);
  }
  return "unit of type " + std::to_string(type);
}

// The plural of a name's last word, in English: "Footman" and "Footmen",
// "Refinery" and "Refineries", "Church" and "Churches"; one that ends in
// "s" stays ("Barracks").
std::string pluralOf(std::string name) {
  if (name.ends_with("man")) {
    name.replace(name.size() - 3, 3, "men");
  } else if (name.ends_with("s")) {
  } else if (name.ends_with("ch") || name.ends_with("sh") || name.ends_with("x")) {
    name += "es";
  } else if (name.size() >= 2 && name.back() == 'y' &&
             std::string_view("aeiou").find(name[name.size() - 2]) == std::string_view::npos) {
    name.replace(name.size() - 1, 1, "ies");
  } else {
    name += 's';
  }
  return name;
}

}  // namespace

bool isPlaceType(std::uint8_t type) {
  return isStartLocationType(type) || isResourceType(type);
}

void UnitTally::add(const UnitRecordFields& unit) {
  if (isPlaceType(unit.type)) {
    ++placeCount_;
    if (places_.size() < kKeptPlaces) places_.push_back(unit);
    return;
  }
  ++counts_[key(unit.owner, unit.type)];
}

std::string countedUnits(std::uint64_t count, std::uint8_t type) {
  std::string name = unitTypeWords(type);
  if (count != 1) {
    // "Circle of Power": the word before "of" is the one counted.
    const std::size_t of = name.find(" of ");
    name =
        of == std::string::npos ? pluralOf(name) : pluralOf(name.substr(0, of)) + name.substr(of);
  }
  return groupedNumber(count) + " " + name;
}

std::string raceWords(const std::optional<std::uint8_t>& race) {
  if (!race) return "race not in the file";
  if (const std::optional<std::string_view> name = nameOfCode(NamedField::kRace, *race)) {
    return std::string(*name);
  }
  return "race " + std::to_string(*race);
}

std::string controllerWords(std::uint8_t controller) {
  switch (controller) {
    case 4:
      return "computer";
    case 5:
      return "person";
    case 6:
      return "rescue (passive)";
    case 7:
      return "rescue (active)";
    default:
      return "controller " + std::to_string(controller);
  }
}

std::string mapPage(const MapPage& map) {
  PagePrinter facts;
  PageLists lists{map};
  describeMap(facts, map.facts, lists);
  std::string page;
  page.reserve(8192 + facts.part(PagePart::kSections).body.size());
  appendPageStart(page, map.name + " - " + map.site.title, kMapFolderToTop, map.site);
  page += "<nav><a href=\"";
  page += kMapFolderToTop;
  page += kIndexName;
  page += "\">All maps</a></nav>\n<main>\n<h1 class=\"name\">";
  appendMapName(page, map.name);
  page += "</h1>\n";
  if (!map.folder.empty()) {
    page += "<p class=\"folder\">In ";
    appendMapName(page, map.folder);
    page += "</p>\n";
  }
  appendProblemSummary(page, map, facts);
  appendFileLinks(page, map);
  page += "<div class=\"overview\">\n";
  const bool picture = map.pictureWidth > 0 && map.pictureHeight > 0;
  if (picture) appendPicture(page, map);
  appendMapFacts(page, map);
  page += "</div>\n";
  appendPlayers(page, map.facts);
  appendUnitCounts(page, map);
  appendPlaces(page, map);
  appendProblems(page, map, facts);
  appendFileDetails(page, map, facts);
  page += "</main>\n";
  appendPageEnd(page, kMapFolderToTop, map.site);
  return page;
}

}  // namespace keldorscan::keldormap
