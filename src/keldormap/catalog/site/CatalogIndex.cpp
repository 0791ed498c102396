#include "keldormap/catalog/site/CatalogIndex.hpp"

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

// The index's columns, in order. A sortable column's heading is a button; a
// numeric one sorts by its cells' data-value; the filter box searches the
// columns marked for it.
struct IndexColumn {
  std::string_view heading;
  bool sortable;
  bool numeric;  // sorts by number
  bool aligned;  // shows a number, aligned on the right
  bool searched;
};
constexpr IndexColumn kIndexColumns[] = {
    {"Picture", false, false, false, false},   {"Map", true, false, false, true},
    {"Description", true, false, false, true}, {"Size", true, true, true, false},
    {"Tileset", true, false, false, false},    {"Players", true, true, false, false},
    {"Units", true, true, true, false},        {"Gold", true, true, true, false},
    {"Oil", true, true, true, false},          {"Problems", true, true, true, false},
};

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
    page += '>';
    if (column.sortable) {
      page += "<button type=\"button\">";
      page += column.heading;
      page += "</button>";
    } else {
      page += column.heading;
    }
    page += "</th>";
  }
  page += "</tr>\n</thead>\n";
}

void appendNumberCell(std::string& page, std::uint64_t sortValue, std::uint64_t shown) {
  page += "<td class=\"number\" data-value=\"";
  page += std::to_string(sortValue);
  page += "\">";
  appendGroupedNumber(page, shown);
  page += "</td>";
}

void appendEmptyCells(std::string& page, int count) {
  for (int cell = 0; cell < count; ++cell) {
    page += "<td></td>";
  }
}

void appendRow(std::string& page, const CatalogRow& row) {
  const bool readable = row.error.empty();
  page += "<tr";
  if (!readable) {
    page += " class=\"unreadable\"";
  } else if (row.problems > 0) {
    page += " class=\"damaged\"";
  }
  page += "><td>";
  if (row.pictureWidth > 0 && row.pictureHeight > 0) {
    page += "<img class=\"thumbnail\" src=\"maps/";
    appendUrlSegment(page, row.stem + ".png");
    page += "\" width=\"" + std::to_string(row.pictureWidth) + "\" height=\"" +
            std::to_string(row.pictureHeight) + "\" loading=\"lazy\" alt=\"Picture of ";
    appendHtmlAttribute(page, row.path);
    page += "\">";
  }
  page += "</td><th scope=\"row\" class=\"name\">";
  if (readable) {
    page += "<a href=\"maps/";
    appendUrlSegment(page, row.stem + ".html");
    page += "\">";
    appendHtmlText(page, row.path);
    page += "</a>";
  } else {
    appendHtmlText(page, row.path);
  }
  page += "</th><td class=\"description text\">";
  if (!readable) {
    page += "Not readable: ";
    appendHtmlText(page, row.error);
    page += "</td>";
    appendEmptyCells(page, 6);
    page += "<td class=\"number problems\" data-value=\"Infinity\">unreadable</td></tr>\n";
    return;
  }
  if (row.description) {
    appendHtmlText(page, *row.description);
  }
  page += "</td>";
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
  appendNumberCell(page, row.units, row.units);
  appendNumberCell(page, row.gold, row.gold);
  appendNumberCell(page, row.oil, row.oil);
  page += "<td class=\"number problems\" data-value=\"" + std::to_string(row.problems) + "\">";
  page += row.problems == 0 ? std::string("none") : std::to_string(row.problems);
  page += "</td></tr>\n";
}

}  // namespace

std::string indexPage(const std::vector<CatalogRow>& rows) {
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
  page.reserve(1024 + rows.size() * 768);
  appendPageStart(page, "Map catalog", "");
  page += "<header>\n<h1>Map catalog</h1>\n<p class=\"summary\">";
  appendGroupedNumber(page, rows.size());
  page += rows.size() == 1 ? " map" : " maps";
  page += ", " + std::to_string(damaged) + " with problems, " + std::to_string(unreadable) +
          " unreadable. Click a heading to sort by it, again for the other way. The maps' "
          "facts as JSON Lines: <a href=\"catalog.json\">catalog.json</a>.</p>\n</header>\n";
  page +=
      "<main>\n<p class=\"controls\"><label for=\"filter\">Filter by name or description</label>";
  page += "<input id=\"filter\" type=\"search\" data-filter-table=\"maps\" autocomplete=\"off\">";
  page += "<output class=\"count\" for=\"filter\" data-count-for=\"maps\" aria-live=\"polite\">";
  page += std::to_string(rows.size()) + " of " + std::to_string(rows.size()) + " shown";
  page += "</output></p>\n<div class=\"scroll\">\n<table id=\"maps\" class=\"sortable\">\n";
  page +=
      "<caption>Every map of the catalog, one a row; its size in rows × columns of "
      "tiles</caption>\n";
  appendHeadings(page);
  page += "<tbody>\n";
  for (const CatalogRow& row : rows) {
    appendRow(page, row);
  }
  page += "</tbody>\n</table>\n</div>\n</main>\n";
  appendPageEnd(page);
  return page;
}

}  // namespace keldorscan::keldormap
