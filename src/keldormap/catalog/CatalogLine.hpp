#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keldormap/catalog/site/CatalogIndex.hpp"
#include "keldormap/catalog/site/SiteLayout.hpp"

namespace keldorscan::keldormap {

// A map's line of catalog.json: its summary object (info --summary), and
// after it, in "site", the addresses of its page, picture and download,
// relative to the site's top (null where it has none). A map's row of the
// index is read from its line, and only from there, for a map made anew as
// for one taken from an earlier site; so both come from the one table of
// the row's fields, and a member that is missing or of another kind makes
// no row at all, never one of zeros.
struct CatalogLine {
  std::string text;  // the object and its line end
  CatalogRow row;
  std::string sha256;                   // of the map's bytes
  std::optional<std::string> modified;  // the file's time, as the line gives it
  bool picture = false;
};

// The line of the map whose summary object (one line, with its line end)
// is `summary`, its files `files`, with a picture and a download as told.
// Empty when the summary is not a map's object or gives no row.
std::optional<CatalogLine> catalogLine(std::string_view summary, const MapFiles& files,
                                       bool picture, bool download);

// A line of an earlier catalog.json read back: its row, its digest and
// whether it has a picture. Empty when it is not a line that catalogLine
// makes for the map named `name` with its files as `stem`, a download
// where `download` says: its "site" must give the addresses this run's
// layout gives.
std::optional<CatalogLine> readCatalogLine(std::string_view line, const std::string& name,
                                           const std::string& stem, bool download);

}  // namespace keldorscan::keldormap
