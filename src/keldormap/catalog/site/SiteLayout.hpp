#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SiteOutput.hpp"

namespace keldorscan::keldormap {

// Where everything of the catalog's site stands, below its top. Every file
// a run writes is named here, and nowhere else:
//
//   .keldormap-catalog   the marker: what the runs wrote (SiteOutput)
//   .keldormap-catalog-stamps  the maps' stamps when they were read (kStampsName)
//   index.html           the index's first page of rows
//   page-2.html, ...     its other pages (indexPageName)
//   rows-1.js, ...       the data of its rows, in parts (indexPartName)
//   catalog.json         the maps' objects, with their files' addresses
//   catalog.css, catalog.js, favicon.svg, legend.png
//   own.css              the owner's stylesheet, with --css
//   maps/XY/STEM/        one folder for each map's files (mapFiles)

inline constexpr std::string_view kIndexName = "index.html";
inline constexpr std::string_view kCatalogName = "catalog.json";
// The site's own stylesheet, script and icon, and the owner's stylesheet.
inline constexpr std::string_view kStylesheetName = "catalog.css";
inline constexpr std::string_view kScriptName = "catalog.js";
inline constexpr std::string_view kIconName = "favicon.svg";
inline constexpr std::string_view kOwnStylesheetName = "own.css";
// The index's static page `page` (from 0) and its data part `part` (from
// 0): "index.html", "page-2.html"; "rows-1.js".
std::string indexPageName(std::size_t page);
std::string indexPartName(std::size_t part);
// The legend's picture, which every map page shows.
inline constexpr std::string_view kLegendName = "legend.png";
// The stamp of each map when the run read it (FileStamp), a line each: its
// page's address, then its device, inode, size, modification time and change
// time, in nanoseconds, in decimal, apart by spaces. A later run that finds a
// map with the same stamp takes its earlier files without reading it.
inline constexpr std::string_view kStampsName = ".keldormap-catalog-stamps";
// The folder of the maps' folders.
inline constexpr std::string_view kMapsFolder = "maps";

// Whether the site writes a file or folder at `path` (below its top, its
// steps joined by '/'), or one inside it: one of the names above, or
// inside "maps". Letter case aside, so that a site copied to a file system
// that ignores it keeps its files apart. The owner's files (--include) must
// take none of them.
bool siteWrites(std::string_view path);

// The layout as the site's output needs it: the marker, and the folders
// maps/XY/ over which the maps' folders are spread.
const SiteLayout& catalogSiteLayout();

// The name of a map's files in the catalog's "maps" folder, from its name
// below its operand (MapInput::name): the file name without its extension,
// every byte but letters, digits, '-' and '_' made '_', cut to 48 bytes,
// then '-' and 16 hexadecimal digits of a hash of the whole name. So maps of
// the same file name in different folders get different pages, a map keeps
// its page's address from run to run however its folder is named on the
// command line, and no name holds anything a URL or a file system would
// read as more than a name.
//
//   mapPageStem("north/Forest Pass.pud") == "Forest_Pass-0123456789abcdef"
std::string mapPageStem(std::string_view path);

// The folder of the site that holds a map's folder, from its stem: "maps/"
// and two hexadecimal digits of a hash of the stem. The maps' folders are
// spread over 256 folders, so that no folder holds many thousands of them
// (entries added to or removed from one folder wait on each other), and
// each map's stay in one place from run to run.
//
//   mapFolder("Forest_Pass-0123456789abcdef") == "maps/eb"
std::string mapFolder(std::string_view stem);

// The path from a page in a map's folder to the site's top.
inline constexpr std::string_view kMapFolderToTop = "../../../";

// The names of a map's files in its folder, but its download's. None ends
// in ".pud", as every download does: a map's name never takes one of them.
inline constexpr std::string_view kMapPageName = "index.html";
inline constexpr std::string_view kMapPictureName = "picture.png";
// Its whole info object, with --map-json.
inline constexpr std::string_view kMapInfoName = "info.json";

// The name of a map's download in its folder: the map's own file name (the
// last part of MapInput::name), so that a browser saves it under that name
// from disk and over HTTP alike, with ".pud" after a name that does not end
// so (in any case), so that no server takes it for a page or a picture; a
// name longer than a file system takes keeps its first characters.
std::string downloadName(std::string_view name);

// One map's files, below the site's top.
struct MapFiles {
  std::string folder;    // "maps/eb/Forest_Pass-0123456789abcdef"
  std::string page;      // its page, folder + "/index.html"
  std::string picture;   // its picture
  std::string info;      // its whole info object
  std::string download;  // the map's own bytes, under downloadName

  // The files a map has in the site: its page always, its picture when it
  // has one, its download when the site has downloads, its info object with
  // --map-json.
  std::vector<std::string> all(bool picture, bool download, bool info) const;
};
// The files of the map named `name` (MapInput::name), its files as `stem`.
MapFiles mapFiles(std::string_view name, std::string_view stem);

// Sixteen hexadecimal digits of a hash of `text`, the same on every run and
// machine: a name, never a check against tampering.
std::string hexHash(std::string_view text);

// A path below the site's top as a relative URL: each of its parts
// percent-encoded (appendUrlSegment), the '/' between them kept.
std::string siteAddress(std::string_view path);

}  // namespace keldorscan::keldormap
