#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

// One map as its row of the catalog's index shows it.
struct CatalogRow {
  std::string name;  // below its operand (MapInput::name), as the site shows it
  std::string stem;  // its files in the "maps" folder, from mapPageStem
  // Why the map could not be read at all; empty when it was read.
  std::string error;
  std::optional<std::string> description;
  std::optional<unsigned> rows;
  std::optional<unsigned> columns;
  std::optional<std::string> tileset;
  // The races of the players the map plays with, in player order ("human",
  // "orc", or the code in decimal where it has no name).
  std::vector<std::string> races;
  std::uint64_t bytes = 0;  // the file's size
  bool download = false;    // the file is in the site, as `stem`.pud
  std::uint64_t units = 0;
  std::uint64_t gold = 0;
  std::uint64_t oil = 0;
  std::uint64_t problems = 0;
  // The size in pixels of the map's picture, which the index shows as its
  // thumbnail; no picture when either is 0.
  unsigned pictureWidth = 0;
  unsigned pictureHeight = 0;
};

// The whole index page: a table of every map, in the order given, with its
// sort buttons, search box and filters.
std::string indexPage(const std::vector<CatalogRow>& rows, const SiteSettings& settings);

// The index page in parts, so that its rows may be made a part at a time:
// the page up to its first row (which counts `rows`), the rows of any run
// of maps, in order, and the page after its last row. indexPage is the
// start, every row, and the end.
std::string indexPageStart(const std::vector<CatalogRow>& rows, const SiteSettings& settings);
void appendIndexRows(std::string& page, std::span<const CatalogRow> rows);
std::string indexPageEnd();

}  // namespace keldorscan::keldormap
