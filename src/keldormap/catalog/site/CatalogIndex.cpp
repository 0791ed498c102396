#include "keldormap/catalog/site/CatalogIndex.hpp"

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

// The index's columns, in order. A sortable column's heading is a button
// and has a key, by which the address names the sort; a numeric one sorts
// by its cells' data-value; the search box searches the columns marked for
// it. The stylesheet gives each column its share of the width by its class.
struct IndexColumn {
  std::string_view heading;
  std::string_view key;  // empty: not sortable
  bool numeric;          // sorts by number
  bool aligned;          // shows a number, aligned on the right
  bool searched;
};
constexpr IndexColumn kIndexColumns[] = {
    {"Picture", "", false, false, false},
    {"Map", "name", false, false, true},
    {"Description", "description", false, false, true},
    {"Size", "size", true, true, false},
    {"Tileset", "tileset", false, false, true},
    {"Players", "players", true, false, false},
    {"Units", "units", true, true, false},
    {"Gold", "gold", true, true, false},
    {"Oil", "oil", true, true, false},
    {"Problems", "problems", true, true, false},
};

// The longest description an index row shows, in bytes; a longer one is cut
// at a character's start and ends in "…", its whole text on the map's page
// and in the row's data-text, which the search box reads.
constexpr std::size_t kShownDescriptionBytes = 160;

void appendColumns(std::string& page) {
  page += "<colgroup>";
  for (const IndexColumn& column : kIndexColumns) {
    page += "<col class=\"column-";
    page += column.key.empty() ? std::string_view("picture") : column.key;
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
    if (column.numeric) {
      page += " data-type=\"number\"";
    }
    if (column.searched) {
      page += " data-filter";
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
  page += "<td class=\"number\" data-value=\"";
  page += std::to_string(value);
  page += "\">";
  appendGroupedNumber(page, value);
  page += "</td>";
}

void appendEmptyCells(std::string& page, int count) {
  for (int cell = 0; cell < count; ++cell) {
    page += "<td></td>";
  }
}

void appendDescriptionCell(std::string& page, const std::string& description) {
  const std::string_view shown = leadingCharacters(description, kShownDescriptionBytes);
  page += "<td class=\"description\"";
  if (shown.size() < description.size()) {
    page += " data-text=\"";
    appendHtmlAttribute(page, description);
    page += "\"><div class=\"text\">";
    appendHtmlText(page, shown);
    page += "…</div></td>";
  } else {
    page += "><div class=\"text\">";
    appendHtmlText(page, description);
    page += "</div></td>";
  }
}

// The name's cell, its links to the map's files in `folder` (with its '/').
void appendNameCell(std::string& page, const CatalogRow& row, bool readable,
                    std::string_view folder) {
  page += "<th scope=\"row\" class=\"name\">";
  if (!readable) {
    appendMapName(page, row.name);
    page += "</th>";
    return;
  }
  page += "<a href=\"";
  page += folder;
  page += kMapPageName;
  page += "\">";
  appendMapName(page, row.name);
  page += "</a>";
  if (row.download) {
    page += "<br>";
    appendDownloadLink(page, folder, row.name, row.bytes);
  }
  page += "</th>";
}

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
  if (row.pictureWidth > 0 && row.pictureHeight > 0) {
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
    page += "<td class=\"description text\">Not readable: ";
    appendHtmlText(page, row.error);
    page += "</td>";
    appendEmptyCells(page, 6);
    page += "<td class=\"number problems\" data-value=\"Infinity\">unreadable</td></tr>\n";
    return;
  }
  appendDescriptionCell(page, row.description.value_or(std::string()));
  if (row.rows && row.columns) {
    page += "<td class=\"number\" data-value=\"";
    page += std::to_string(std::uint64_t{*row.rows} * *row.columns);
    page += "\">" + std::to_string(*row.rows) + " × " + std::to_string(*row.columns) + "</td>";
  } else {
    page += "<td></td>";
  }
  page += "<td>";
  if (row.tileset) {
    appendHtmlText(page, *row.tileset);
  }
  page += "</td><td class=\"players\" data-value=\"" + std::to_string(row.races.size()) + "\">";
  page += std::to_string(row.races.size());
  for (std::size_t player = 0; player < row.races.size(); ++player) {
    page += player == 0 ? ": " : ", ";
    appendHtmlText(page, row.races[player]);
  }
  page += "</td>";
  appendNumberCell(page, row.units);
  appendNumberCell(page, row.gold);
  appendNumberCell(page, row.oil);
  page += "<td class=\"number problems\" data-value=\"" + std::to_string(row.problems) + "\">";
  page += row.problems == 0 ? std::string("none") : std::to_string(row.problems);
  page += "</td></tr>\n";
}

// The search box and the filters. A select with data-column keeps the rows
// whose cell in that column matches its value (the cell's data-value with
// data-by="value", else its text); the script gives it its options.
void appendControls(std::string& page, std::size_t count) {
  page +=
      "<div class=\"controls\" role=\"search\">"
      "<span class=\"control\"><label for=\"search\">Search names, descriptions and "
      "tilesets</label>"
      "<input id=\"search\" type=\"search\" data-filter-table=\"maps\" autocomplete=\"off\">"
      "</span>";
  const struct {
    std::string_view id;
    std::string_view label;
    int column;
    bool byValue;
  } kFilters[] = {
      {"players", "Players", 5, true},
      {"size", "Size", 3, false},
      {"tileset", "Tileset", 4, false},
  };
  for (const auto& filter : kFilters) {
    page += "<span class=\"control\"><label for=\"";
    page += filter.id;
    page += "\">";
    page += filter.label;
    page += "</label><select id=\"";
    page += filter.id;
    page += "\" data-filter-table=\"maps\" data-column=\"" + std::to_string(filter.column) + "\"";
    if (filter.byValue) {
      page += " data-by=\"value\"";
    }
    page += "><option value=\"\">any</option></select></span>";
  }
  page +=
      "<output class=\"count\" for=\"search players size tileset\" data-count-for=\"maps\" "
      "aria-live=\"polite\">";
  page += std::to_string(count) + " of " + std::to_string(count) + " shown";
  page += "</output></div>\n";
}

}  // namespace

std::string indexPage(const std::vector<CatalogRow>& rows, const SiteSettings& settings) {
  std::string page = indexPageStart(rows, settings);
  page.reserve(page.size() + rows.size() * 1024);
  appendIndexRows(page, rows);
  page += indexPageEnd();
  return page;
}

std::string indexPageStart(const std::vector<CatalogRow>& rows, const SiteSettings& settings) {
  std::size_t damaged = 0;
  std::size_t unreadable = 0;
  for (const CatalogRow& row : rows) {
    if (!row.error.empty()) {
      ++unreadable;
    } else if (row.problems > 0) {
      ++damaged;
    }
  }
  std::string page;
  appendPageStart(page, settings.title, "", settings.generator);
  page += "<header>\n<h1>";
  appendHtmlText(page, settings.title);
  page += "</h1>\n<p class=\"summary\">";
  appendGroupedNumber(page, rows.size());
  page += rows.size() == 1 ? " map" : " maps";
  page += ", " + std::to_string(damaged) + " with problems, " + std::to_string(unreadable) +
          " unreadable. A click on a heading sorts by it, another the other way. The maps' "
          "facts as JSON Lines: <a href=\"catalog.json\">catalog.json</a>.</p>\n</header>\n"
          "<main>\n";
  appendControls(page, rows.size());
  page += "<div class=\"scroll\">\n<table id=\"maps\" class=\"sortable index\" data-state>\n";
  page +=
      "<caption>Every map of the catalog, one a row; its size in rows × columns of "
      "tiles</caption>\n";
  appendColumns(page);
  appendHeadings(page);
  page += "<tbody>\n";
  return page;
}

void appendIndexRows(std::string& page, std::span<const CatalogRow> rows) {
  for (const CatalogRow& row : rows) {
    appendRow(page, row);
  }
}

std::string indexPageEnd() {
  std::string page = "</tbody>\n</table>\n</div>\n</main>\n";
  appendPageEnd(page);
  return page;
}

}  // namespace keldorscan::keldormap
