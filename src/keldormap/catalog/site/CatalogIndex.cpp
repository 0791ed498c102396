#include "keldormap/catalog/site/CatalogIndex.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/MapPage.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

// The index's columns, in order. A sortable column's heading is a button
// and has a key, by which the address names the sort. The stylesheet gives
// each column its share of the width by its class.
struct IndexColumn {
  std::string_view heading;
  std::string_view key;  // empty: not sortable
  bool aligned;          // shows a number, aligned on the right
};
constexpr IndexColumn kIndexColumns[] = {
    {"Picture", "", false},         {"Map", "name", false},        {"Description", "", false},
    {"Size", "size", true},         {"Tileset", "tileset", false}, {"Players", "players", false},
    {"Units", "units", true},       {"Gold", "gold", true},        {"Oil", "oil", true},
    {"Problems", "problems", true},
};

// The longest description an index row shows, in bytes; a longer one is cut
// at a character's start and ends in "…", its whole text on the map's page
// and in the index's data, which the search reads.
constexpr std::size_t kShownDescriptionBytes = 160;

void appendColumns(std::string& page) {
  page += "<colgroup>";
  for (const IndexColumn& column : kIndexColumns) {
    page += "<col class=\"column-";
    for (const char letter : column.heading) {
      page += static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
    }
    page += "\">";
  }
  page += "</colgroup>\n";
}

void appendHeadings(std::string& page) {
  page += "<thead>\n<tr>";
  for (const IndexColumn& column : kIndexColumns) {
    page += "<th scope=\"col\"";
    if (column.aligned) {
      page += " class=\"number\"";
    }
    if (!column.key.empty()) {
      page += " data-key=\"";
      page += column.key;
      page += "\"><button type=\"button\">";
      page += column.heading;
      page += "</button>";
    } else {
      page += '>';
      page += column.heading;
    }
    page += "</th>";
  }
  page += "</tr>\n</thead>\n";
}

void appendNumberCell(std::string& page, std::uint64_t value) {
  page += "<td class=\"number\">";
  appendGroupedNumber(page, value);
  page += "</td>";
}

// The name's cell, its links to the map's files in `folder` (with its '/'),
// and the folder that tells it from a map of the same name.
void appendNameCell(std::string& page, const CatalogRow& row, bool readable,
                    std::string_view folder) {
  page += "<th scope=\"row\" class=\"name\">";
  if (readable) {
    page += "<a href=\"";
    page += folder;
    page += kMapPageName;
    page += "\">";
    appendMapName(page, row.name);
    page += "</a>";
  } else {
    appendMapName(page, row.name);
  }
  if (!row.folder.empty()) {
    page += "<br><span class=\"folder\">in ";
    appendMapName(page, row.folder);
    page += "</span>";
  }
  if (readable && row.download) {
    page += "<br>";
    appendDownloadLink(page, folder, row.name, row.bytes);
  }
  page += "</th>";
}

// A row of the index. catalog.js makes the same from a row's data (its
// makeRow), for the rows a search, a filter, a sort or a page shows.
void appendRow(std::string& page, const CatalogRow& row) {
  const bool readable = row.error.empty();
  page += "<tr";
  if (!readable) {
    page += " class=\"unreadable\"";
  } else if (row.problems > 0) {
    page += " class=\"damaged\"";
  }
  page += "><td class=\"picture\">";
  // The map's folder as an address, with a '/' after.
  const std::string folder = siteAddress(mapFiles(row.name, row.stem).folder) + "/";
  if (readable && row.pictureWidth > 0 && row.pictureHeight > 0) {
    page += "<img class=\"thumbnail\" src=\"";
    page += folder;
    page += kMapPictureName;
    page += "\" width=\"" + std::to_string(row.pictureWidth) + "\" height=\"" +
            std::to_string(row.pictureHeight) + "\" loading=\"lazy\" alt=\"Picture of ";
    appendHtmlAttribute(page, row.name);
    page += "\">";
  }
  page += "</td>";
  appendNameCell(page, row, readable, folder);
  if (!readable) {
    page += "<td class=\"description\"><div class=\"text\">Not readable: ";
    appendHtmlText(page, row.error);
    page += "</div></td><td></td><td></td><td></td><td></td><td></td><td></td>";
    page += "<td class=\"number problems\">unreadable</td></tr>\n";
    return;
  }
  const std::string& description = row.description ? *row.description : std::string();
  const std::string_view shown = leadingCharacters(description, kShownDescriptionBytes);
  page += "<td class=\"description\"><div class=\"text\">";
  appendHtmlText(page, shown);
  if (shown.size() < description.size()) page += "…";
  page += "</div></td>";
  if (row.rows && row.columns) {
    page += "<td class=\"number\">" + std::to_string(*row.rows) + " × " +
            std::to_string(*row.columns) + "</td>";
  } else {
    page += "<td></td>";
  }
  page += "<td>";
  if (row.tileset) {
    appendHtmlText(page, *row.tileset);
  }
  page += "</td><td class=\"players\">";
  page += std::to_string(row.players.size());
  for (std::size_t player = 0; player < row.players.size(); ++player) {
    page += player == 0 ? ": " : ", ";
    appendHtmlText(page, raceWords(row.players[player].race));
  }
  page += "</td>";
  appendNumberCell(page, row.units);
  appendNumberCell(page, row.gold);
  appendNumberCell(page, row.oil);
  page += "<td class=\"number problems\">";
  if (row.problems == 0) {
    page += "none";
  } else {
    appendGroupedNumber(page, row.problems);
  }
  page += "</td></tr>\n";
}

// "1–100 of 3,005 maps": the rows a page shows and how many there are.
void appendRange(std::string& page, std::size_t first, std::size_t last, std::size_t count) {
  if (count == 0) {
    page += "no maps";
    return;
  }
  appendGroupedNumber(page, first);
  if (last > first) {
    page += "–";
    appendGroupedNumber(page, last);
  }
  page += " of ";
  appendGroupedNumber(page, count);
  page += count == 1 ? " map" : " maps";
}

// An option of a filter; a size class's with the longest side it takes, by
// which the script finds a map's class.
struct FilterOption {
  std::string value;
  std::string words;
  unsigned longestSide = 0;  // none
};

void appendOption(std::string& page, const FilterOption& option) {
  page += "<option value=\"";
  appendHtmlAttribute(page, option.value);
  page += '"';
  if (option.longestSide > 0) {
    page += " data-longest=\"" + std::to_string(option.longestSide) + '"';
  }
  page += '>';
  appendHtmlText(page, option.words);
  page += "</option>";
}

void appendSelect(std::string& page, std::string_view id, std::string_view label,
                  const std::vector<FilterOption>& options) {
  page += "<span class=\"control\"><label for=\"";
  page += id;
  page += "\">";
  page += label;
  page += "</label><select id=\"";
  page += id;
  page += "\"><option value=\"\">any</option>";
  for (const FilterOption& option : options) appendOption(page, option);
  page += "</select></span>";
}

}  // namespace

const SizeClass& sizeClassOf(unsigned rows, unsigned columns) {
  const unsigned longer = std::max(rows, columns);
  for (const SizeClass& size : kSizeClasses) {
    if (longer <= size.longestSide) return size;
  }
  return kSizeClasses[std::size(kSizeClasses) - 1];
}

CatalogIndex::CatalogIndex(const std::vector<CatalogRow>& rows, SiteSettings settings)
    : rows_(rows), settings_(std::move(settings)) {
  std::set<unsigned> players;
  std::set<std::string> tilesets;
  std::set<std::string_view> sizes;
  for (const CatalogRow& row : rows) {
    if (!row.error.empty()) {
      ++unreadable_;
      continue;
    }
    if (row.problems > 0) ++damaged_;
    players.insert(static_cast<unsigned>(row.players.size()));
    if (row.tileset) tilesets.insert(*row.tileset);
    if (row.rows && row.columns) sizes.insert(sizeClassOf(*row.rows, *row.columns).key);
  }
  playerCounts_.assign(players.begin(), players.end());
  tilesets_.assign(tilesets.begin(), tilesets.end());
  for (const SizeClass& size : kSizeClasses) {
    if (sizes.count(size.key) != 0) sizes_.push_back(size.key);
  }
}

std::size_t CatalogIndex::pages() const {
  return std::max<std::size_t>(1, (rows_.size() + kPageRows - 1) / kPageRows);
}

std::string CatalogIndex::pageName(std::size_t page) {
  return page == 0 ? std::string("index.html") : "page-" + std::to_string(page + 1) + ".html";
}

std::string CatalogIndex::page(std::size_t number) const {
  const std::size_t first = std::min(number * kPageRows, rows_.size());
  const std::size_t last = std::min(first + kPageRows, rows_.size());
  std::string page;
  page.reserve(16384 + (last - first) * 1024);
  appendPageStart(page, settings_.title, kTopToTop, settings_);
  page += "<header>\n<h1>";
  appendHtmlText(page, settings_.title);
  page += "</h1>\n<p class=\"summary\">";
  appendGroupedNumber(page, rows_.size());
  page += rows_.size() == 1 ? " map" : " maps";
  page += ", ";
  appendGroupedNumber(page, damaged_);
  page += " with problems, ";
  appendGroupedNumber(page, unreadable_);
  page +=
      " unreadable. The maps' facts as JSON Lines: <a href=\"catalog.json\">catalog.json</a>."
      "</p>\n</header>\n<main>\n";
  // The search box and the filters, which only the script can work: shown
  // by it.
  page +=
      "<div class=\"controls\" role=\"search\" hidden>"
      "<span class=\"control\"><label for=\"search\">Search names, descriptions, tilesets, "
      "races and players</label>"
      "<input id=\"search\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\"></span>";
  std::vector<FilterOption> options;
  for (const unsigned count : playerCounts_) {
    options.push_back({std::to_string(count), std::to_string(count)});
  }
  appendSelect(page, "players", "Players", options);
  options.clear();
  for (const std::string_view key : sizes_) {
    const auto found = std::find_if(std::begin(kSizeClasses), std::end(kSizeClasses),
                                    [key](const SizeClass& size) { return size.key == key; });
    options.push_back({std::string(key), std::string(found->words), found->longestSide});
  }
  appendSelect(page, "size", "Size", options);
  options.clear();
  for (const std::string& tileset : tilesets_) options.push_back({tileset, tileset});
  appendSelect(page, "tileset", "Tileset", options);
  page += "</div>\n<p class=\"count\"><output id=\"count\" aria-live=\"polite\">";
  appendRange(page, first + 1, last, rows_.size());
  page += "</output></p>\n";
  page += "<div class=\"scroll\">\n<table id=\"maps\" class=\"index\" data-rows=\"";
  appendPlainNumber(page, rows_.size());
  page += "\" data-parts=\"";
  appendPlainNumber(page, parts());
  page += "\" data-page=\"";
  appendPlainNumber(page, number);
  page += settings_.downloads ? "\" data-downloads>\n" : "\">\n";
  page +=
      "<caption>The maps of the catalog, one a row; its size in rows × columns of "
      "tiles</caption>\n";
  appendColumns(page);
  appendHeadings(page);
  page += "<tbody>\n";
  for (const CatalogRow& row : rows_.subspan(first, last - first)) appendRow(page, row);
  page += "</tbody>\n</table>\n</div>\n<nav class=\"pager\" aria-label=\"Pages of maps\">";
  if (number > 0) {
    page += "<a rel=\"prev\" href=\"" + pageName(number - 1) + "\">Previous page</a> ";
  }
  page += "<span>Page " + std::to_string(number + 1) + " of " + std::to_string(pages()) + "</span>";
  if (number + 1 < pages()) {
    page += " <a rel=\"next\" href=\"" + pageName(number + 1) + "\">Next page</a>";
  }
  page += "</nav>\n</main>\n";
  appendPageEnd(page, kTopToTop, settings_);
  return page;
}

std::size_t CatalogIndex::parts() const {
  return (rows_.size() + kPartRows - 1) / kPartRows;
}

std::string CatalogIndex::partName(std::size_t part) {
  return "rows-" + std::to_string(part + 1) + ".js";
}

// A part of the index's data: catalogRows(part, words, rows), `words` the
// texts its rows share (tilesets, races, controllers), each row an array:
//
//   [name, description (cut as its row shows it), whole description (0
//    when not cut), tileset (an index into words, -1 for none), players
//    (an index into words of each player's race, then of its controller),
//    rows, columns (null when not known), units, gold, oil, problems (-1:
//    unreadable), bytes (-1: no download), the map's folder below maps/
//    ("eb/forest-0123456789abcdef"), picture width, picture height, folder,
//    error, download's address in its folder ("" for none)]
std::string CatalogIndex::part(std::size_t number) const {
  const std::size_t first = std::min(number * kPartRows, rows_.size());
  const std::size_t last = std::min(first + kPartRows, rows_.size());
  // The texts the rows share, each once (a few dozen at most).
  std::map<std::string, std::size_t, std::less<>> words;
  std::vector<std::string> wordList;
  const auto word = [&](std::string text) {
    const auto found = words.find(text);
    if (found != words.end()) return found->second;
    wordList.push_back(text);
    words.emplace(std::move(text), wordList.size() - 1);
    return wordList.size() - 1;
  };
  std::string rows;
  rows.reserve((last - first) * 160);
  for (const CatalogRow& row : rows_.subspan(first, last - first)) {
    rows += rows.empty() ? "[" : ",\n[";
    appendScriptText(rows, row.name);
    rows += ',';
    const std::string& description = row.description ? *row.description : std::string();
    const std::string_view shown = leadingCharacters(description, kShownDescriptionBytes);
    appendScriptText(rows, shown);
    rows += ',';
    if (shown.size() < description.size()) {
      appendScriptText(rows, description);
    } else {
      rows += '0';
    }
    rows += ',';
    rows += row.tileset ? std::to_string(word(*row.tileset)) : std::string("-1");
    rows += ",[";
    for (std::size_t player = 0; player < row.players.size(); ++player) {
      if (player > 0) rows += ',';
      rows += std::to_string(word(raceWords(row.players[player].race))) + ',';
      rows += std::to_string(word(controllerWords(row.players[player].controller)));
    }
    rows += "],";
    if (row.rows && row.columns) {
      rows += std::to_string(*row.rows) + ',' + std::to_string(*row.columns);
    } else {
      rows += "null,null";
    }
    for (const std::uint64_t value : {row.units, row.gold, row.oil}) {
      rows += ',' + std::to_string(value);
    }
    rows += row.error.empty() ? ',' + std::to_string(row.problems) : std::string(",-1");
    rows += row.download ? ',' + std::to_string(row.bytes) + ',' : std::string(",-1,");
    appendScriptText(rows, mapFolder(row.stem).substr(kMapsFolder.size() + 1) + "/" + row.stem);
    rows += ',' + std::to_string(row.pictureWidth) + ',' + std::to_string(row.pictureHeight) + ',';
    appendScriptText(rows, row.folder);
    rows += ',';
    appendScriptText(rows, row.error);
    rows += ',';
    std::string download;
    if (row.error.empty() && row.download) appendUrlSegment(download, downloadName(row.name));
    appendScriptText(rows, download);
    rows += ']';
  }
  std::string part = "catalogRows(" + std::to_string(number) + ", [";
  for (std::size_t index = 0; index < wordList.size(); ++index) {
    if (index > 0) part += ',';
    appendScriptText(part, wordList[index]);
  }
  part += "], [\n";
  part += rows;
  part += "]);\n";
  return part;
}

}  // namespace keldorscan::keldormap
