#include "keldormap/catalog/site/MapPage.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

// A number in decimal, without a temporary string.
void appendNumber(std::string& page, std::uint64_t value) {
  std::array<char, 20> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  page.append(digits.data(), end);
}

// What a page shows where the file has no such section.
constexpr std::string_view kAbsent = "<span class=\"count\">not in the file</span>";

void appendCode(std::string& page, const std::optional<MapPage::Code>& code) {
  if (!code) {
    page += "<td>";
    page += kAbsent;
    page += "</td>";
    return;
  }
  page += "<td>";
  if (code->name.empty()) {
    page += "code " + std::to_string(code->code);
  } else {
    appendHtmlText(page, code->name);
  }
  page += "</td>";
}

void appendAmount(std::string& page, const std::optional<unsigned>& amount) {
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
  appendFact(page, "File type", escapedText(map.type));
  appendFact(page, "Version", map.version ? std::to_string(*map.version) : std::string(kAbsent));
  appendFact(page, "Description", escapedText(map.description));
  std::string tileset(kAbsent);
  if (map.tileset) {
    tileset = map.tileset->name.empty() ? "code " + std::to_string(map.tileset->code)
                                        : escapedText(map.tileset->name);
  }
  appendFact(page, "Tileset", tileset);
  appendFact(page, "Size",
             map.rows && map.columns ? std::to_string(*map.rows) + " rows × " +
                                           std::to_string(*map.columns) + " columns"
                                     : std::string(kAbsent));
  std::string bytes;
  appendGroupedNumber(bytes, map.bytes);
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
  for (std::size_t index = 0; index < map.players.size(); ++index) {
    const MapPage::Player& player = map.players[index];
    page += "<tr><th scope=\"row\">" + std::to_string(index + 1) + "</th>";
    appendCode(page, player.race);
    appendCode(page, player.controller);
    appendCode(page, player.ai);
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
  appendCutNote(page, map.units.size(), map.unitCount, "units");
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
  for (const MapPage::Unit& unit : map.units) {
    page += "<tr><td>";
    appendNumber(page, unit.player);
    page += "<td>";
    if (unit.typeName.empty()) {
      page += "type ";
      appendNumber(page, unit.type);
    } else {
      appendHtmlText(page, unit.typeName);
    }
    for (const unsigned field : {unit.x, unit.y, unit.value, unit.extra}) {
      page += "<td>";
      appendNumber(page, field);
    }
    page += "<td>";
    if (unit.amount) {
      appendNumber(page, *unit.amount);
    }
    page += '\n';
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

void appendTotals(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Totals</h2>\n<table class=\"facts\">\n<tbody>\n";
  const std::pair<std::string_view, std::uint64_t> totals[] = {
      {"Trees", map.trees}, {"Gold", map.gold}, {"Oil", map.oil}};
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
  appendCutNote(page, map.sections.size(), map.sectionCount, "sections");
  page +=
      "<div class=\"scroll\">\n<table>\n<thead>\n<tr><th scope=\"col\">Tag</th>"
      "<th scope=\"col\" class=\"number\">Offset</th>"
      "<th scope=\"col\" class=\"number\">Length</th></tr>\n</thead>\n<tbody>\n";
  for (const MapPage::Section& section : map.sections) {
    page += "<tr><td class=\"text\">";
    appendHtmlText(page, section.tag);
    page += "</td><td class=\"number\">" + std::to_string(section.offset) +
            "</td><td class=\"number\">" + std::to_string(section.length) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n</section>\n";
}

void appendProblems(std::string& page, const MapPage& map) {
  page += "<section>\n<h2>Problems</h2>\n";
  if (map.problemCount == 0) {
    page += "<p>None: the file was read whole.</p>\n</section>\n";
    return;
  }
  appendCutNote(page, map.problems.size(), map.problemCount, "problems");
  page += "<ol class=\"problem-list\">\n";
  for (const MapPage::Problem& problem : map.problems) {
    page += "<li>At byte " + std::to_string(problem.offset);
    if (!problem.section.empty()) {
      page += ", in section “";
      appendHtmlText(page, problem.section);
      page += "”";
    }
    page += ": <span class=\"text\">";
    appendHtmlText(page, problem.message);
    page += "</span></li>\n";
  }
  page += "</ol>\n</section>\n";
}

}  // namespace

std::string mapPage(const MapPage& map) {
  std::string page;
  page.reserve(8192 + map.units.size() * 48);
  appendPageStart(page, map.path + " - Map catalog", "../");
  page += "<nav><a href=\"../index.html\">All maps</a></nav>\n<main>\n<h1 class=\"text\">";
  appendHtmlText(page, map.path);
  page += "</h1>\n<div class=\"overview\">\n";
  if (map.pictureWidth > 0 && map.pictureHeight > 0) {
    page += "<figure><img src=\"";
    appendUrlSegment(page, map.stem + ".png");
    page += "\" width=\"" + std::to_string(2 * map.pictureWidth) + "\" height=\"" +
            std::to_string(2 * map.pictureHeight) + "\" alt=\"Picture of the terrain and units of ";
    appendHtmlAttribute(page, map.path);
    page +=
        "\"><figcaption>Rows from top to bottom, one square a tile; units in their "
        "player's colour.</figcaption></figure>\n";
  }
  appendHeader(page, map);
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

}  // namespace keldorscan::keldormap
