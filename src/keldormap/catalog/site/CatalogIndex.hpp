#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldormap/catalog/site/SitePage.hpp"

namespace keldorscan::keldormap {

// One map as its row of the catalog's index shows it.
struct CatalogRow {
  std::string name;  // below its operand (MapInput::name), as the site shows it
  std::string stem;  // its files in the "maps" folder, from mapPageStem
  // The folder that tells the map from another of the same name (its
  // operand's path); empty when no other map has its name.
  std::string folder;
  // Why the map could not be read at all; empty when it was read. Data, not
  // a failure: the run goes on, and the map's row shows it.
  std::string error;
  std::optional<std::string> description;
  std::optional<unsigned> rows;
  std::optional<unsigned> columns;
  std::optional<std::string> tileset;
  // The players the map plays with, in player order: their race and
  // controller codes, which a page shows in words (raceWords,
  // controllerWords). Codes, not words: a run of 100,000 maps holds every
  // row.
  struct Player {
    std::optional<std::uint8_t> race;  // none: not in the file
    std::uint8_t controller = 0;
    bool operator==(const Player&) const = default;
  };
  std::vector<Player> players;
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

// The size classes of the index's filter, by a map's longer side in tiles:
// the largest side of each class, the last class open above.
struct SizeClass {
  std::string_view key;    // in the address and the data: "s"
  std::string_view words;  // the filter's option
  unsigned longestSide;    // 0 for the last, open class
};
inline constexpr SizeClass kSizeClasses[] = {
    {"s", "small (up to 32 tiles a side)", 32},
    {"m", "medium (33 to 64)", 64},
    {"l", "large (65 to 96)", 96},
    {"h", "huge (97 to 128)", 128},
    {"x", "larger than 128", 0},
};
// The class of a map by its size.
const SizeClass& sizeClassOf(unsigned rows, unsigned columns);

// The catalog's index: static pages of rows (index.html, page-2.html, …)
// linked to each other, which need no script, and the compact data of every
// row in parts (rows-1.js, …), which the script loads only when a search,
// a filter, a sort or a page asks for them; each part is a <script src>
// file, which loads from file:// as from a web server, and calls
// catalogRows(part, words, rows) (catalog.js tells its layout). Every
// method may be called from several threads at once.
class CatalogIndex {
 public:
  static constexpr std::size_t kPageRows = 100;
  static constexpr std::size_t kPartRows = 5'000;

  // (It keeps `rows`, which must outlive it.)
  CatalogIndex(const std::vector<CatalogRow>& rows, SiteSettings settings);

  std::size_t pages() const;                      // at least 1
  static std::string pageName(std::size_t page);  // from 0: "index.html", "page-2.html"
  std::string page(std::size_t number) const;

  std::size_t parts() const;
  static std::string partName(std::size_t part);  // from 0: "rows-1.js"
  std::string part(std::size_t number) const;

 private:
  std::span<const CatalogRow> rows_;
  SiteSettings settings_;
  std::size_t damaged_ = 0;
  std::size_t unreadable_ = 0;
  std::vector<unsigned> playerCounts_;   // the distinct counts of players in play
  std::vector<std::string> tilesets_;    // the distinct tilesets, in order
  std::vector<std::string_view> sizes_;  // the keys of the size classes met
};

}  // namespace keldorscan::keldormap
