/*
 * Works out where the catalog's files stand, as relative paths made from map names and page
 * numbers. A map's path goes through mapPageStem, which joins a readable name and a hash of the
 * whole path; mapFolder hashes that stem again to pick a folder, and mapFiles puts the file names
 * below both. The same hash serves both steps, so a change to it moves the maps' addresses.
 * siteWrites asks the reverse, whether a path falls on one of the site's names, and must follow
 * when a name is added at the top.
 */
#include "keldormap/catalog/site/SiteLayout.hpp"

#include <algorithm>
#include <cstdint>

#include "keldormap/catalog/site/HtmlEscape.hpp"
#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

namespace {

constexpr std::size_t kMaxStemNameBytes = 48;

// FNV-1a, 64 bits: stable across runs and machines, which is all a page name
// needs; distinct paths that collide are told apart by the caller.
std::uint64_t pathHash(std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const char character : path) {
    // The cast keeps the hash the same where char is signed: byte 0xE9 would otherwise be extended
    // to 0xFFFFFFFFFFFFFFE9 and change the upper bits too.
    hash ^= static_cast<unsigned char>(character);
    hash *= 0x100000001b3U;
  }
  return hash;
}

constexpr char kHexDigits[] = "0123456789abcdef";

constexpr std::string_view kMarkerName = ".keldormap-catalog";

// Whether `path` (a folder's with a '/' after) is one that the catalog of a
// version that listed nothing in its marker wrote: the files at the top,
// and the maps' pages and pictures in "maps".
bool writtenByVersionWithoutList(std::string_view path) {
  if (path == "maps/" || path == kIndexName || path == kCatalogName || path == kStylesheetName ||
      path == kScriptName || path == kMarkerName) {
    return true;
  }
  // The search starts after the five bytes of "maps/": "maps/a.png" goes on to the check of its
  // ending, while "maps/eb/a.png" has a second slash and is refused.
  if (!path.starts_with("maps/") || path.find('/', 5) != std::string_view::npos) return false;
  return path.ends_with(".html") || path.ends_with(".png");
}

bool endsWithPud(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'p' && (end[2] | 0x20) == 'u' &&
         (end[3] | 0x20) == 'd';
}

}  // namespace

const SiteLayout& catalogSiteLayout() {
  static constexpr SiteLayout kLayout{
      .markerName = kMarkerName,
      .markerFirstLine = "keldormap catalog\n",
      .markerListLine = "files written by catalog runs, one a line:\n",
      .writtenWithoutList = writtenByVersionWithoutList,
      .madeBy = "a catalog run",
      // maps/XY/: 256 folders, each of a few hundred maps' folders.
      .spreadDepth = 2,
  };
  return kLayout;
}

std::string downloadName(std::string_view name) {
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A name is never empty, "." or "..": a map is a file. Should it be,
  // ".pud" after it makes a name of one.
  std::string download(name);
  // A bare ".pud" becomes ".pud.pud"; "Forest.PUD" stays as it is, since the ending counts in any
  // case.
  if (!endsWithPud(download) || download == ".pud") download += ".pud";
  // No file system takes a name of more than 255 bytes: a longer one keeps
  // its first characters.
  constexpr std::size_t kLongestName = 255;
  // Cuts `name`, not `download`, to at most 251 bytes, so that the four of ".pud" still fit in
  // 255. A long name that already had the ending loses it in the cut and gets it back here.
  if (download.size() > kLongestName) {
    download = std::string(leadingCharacters(name, kLongestName - 4)) + ".pud";
  }
  return download;
}

std::vector<std::string> MapFiles::all(bool hasPicture, bool hasDownload, bool hasInfo) const {
  std::vector<std::string> files = {page};
  if (hasInfo) files.push_back(info);
  if (hasPicture) files.push_back(picture);
  if (hasDownload) files.push_back(download);
  return files;
}

bool siteWrites(std::string_view path) {
  const std::string_view top = path.substr(0, path.find('/'));
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
  };
  // "page-N.html" and "rows-N.js", N a number.
  const auto numbered = [&](std::string_view start, std::string_view end) {
    // At least one byte must stand between start and end, which also keeps the two from
    // overlapping: "page-.html" is refused, "page-12.html" leaves "12".
    if (top.size() <= start.size() + end.size() || !same(top.substr(0, start.size()), start) ||
        !same(top.substr(top.size() - end.size()), end)) {
      return false;
    }
    const std::string_view digits =
        top.substr(start.size(), top.size() - start.size() - end.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  for (const std::string_view name :
       {kIndexName, kCatalogName, kStylesheetName, kScriptName, kIconName, kOwnStylesheetName,
        kLegendName, kMapsFolder, kMarkerName}) {
    if (same(top, name)) return true;
  }
  // A longer name that begins with the marker's counts too, which covers kStampsName without
  // listing it above.
  return (top.size() > kMarkerName.size() &&
          same(top.substr(0, kMarkerName.size()), kMarkerName)) ||
         numbered("page-", ".html") || numbered("rows-", ".js");
}

std::string indexPageName(std::size_t page) {
  return page == 0 ? std::string(kIndexName) : "page-" + std::to_string(page + 1) + ".html";
}

std::string indexPartName(std::size_t part) {
  return "rows-" + std::to_string(part + 1) + ".js";
}

MapFiles mapFiles(std::string_view name, std::string_view stem) {
  MapFiles files;
  files.folder = mapFolder(stem) + "/" + std::string(stem);
  const auto in = [&files](std::string_view file) {
    return files.folder + "/" + std::string(file);
  };
  files.page = in(kMapPageName);
  files.picture = in(kMapPictureName);
  files.info = in(kMapInfoName);
  files.download = in(downloadName(name));
  return files;
}

std::string siteAddress(std::string_view path) {
  std::string address;
  for (;;) {
    const std::size_t slash = path.find('/');
    // Each step is encoded alone, so that the '/' stays a separator; with no slash left, substr(0,
    // npos) takes the rest.
    appendUrlSegment(address, path.substr(0, slash));
    if (slash == std::string_view::npos) return address;
    address += '/';
    path.remove_prefix(slash + 1);
  }
}

std::string mapFolder(std::string_view stem) {
  const std::uint64_t hash = pathHash(stem);
  std::string folder(kMapsFolder);
  folder += '/';
  // The lowest byte of the hash, its high digit first: a hash that ends in 0xeb gives "maps/eb".
  folder += kHexDigits[(hash >> 4) & 0x0F];
  folder += kHexDigits[hash & 0x0F];
  return folder;
}

std::string mapPageStem(std::string_view path) {
  std::string_view name = path;
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // A dot at the very start begins no extension: ".pud" keeps its four bytes and becomes "_pud"
  // below.
  if (const auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  std::string stem;
  // The cut by bytes may split a UTF-8 character, which does not matter here: each of its bytes
  // turns into '_' anyway.
  for (const char character : name.substr(0, kMaxStemNameBytes)) {
    const auto byte = static_cast<unsigned char>(character);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
    stem += kept ? character : '_';
  }
  if (stem.empty()) {
    stem = "map";
  }
  return stem + '-' + hexHash(path);
}

std::string hexHash(std::string_view text) {
  std::uint64_t hash = pathHash(text);
  std::string digits(16, '0');
  // Filled from the last digit back, lowest four bits first, so a small hash keeps its leading
  // zeros and the length stays 16.
  for (auto position = digits.rbegin(); position != digits.rend(); ++position) {
    *position = kHexDigits[hash & 0x0F];
    hash >>= 4;
  }
  return digits;
}

}  // namespace keldorscan::keldormap
