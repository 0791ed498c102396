#pragma once

#include <cstdint>
#include <string>

#include "keldormap/CatalogIndex.hpp"
#include "map/MapDecoder.hpp"
#include "platform/SiteOutput.hpp"

namespace keldorscan::keldormap {

// The outcome of putting one map into the catalog.
struct CatalogMapOutcome {
  CatalogRow row;  // the map's row of the index
  // Why a file of the map's could not be written; empty when all were.
  std::string outputFailure;
};

// Reads one map through its decoder and writes its page, picture and
// thumbnail into the site's "maps" folder as `stem`.html, `stem`.png and
// `stem`-thumbnail.png (no pictures for a map without a size and a tile
// map). `path` is the map as named.
CatalogMapOutcome catalogMap(const std::string& path, const std::string& stem, MapDecoder& decoder,
                             SiteOutput& output);

// The scale of a map's picture on its page, and of its thumbnail on the
// index: the most pixels per tile (1 to 16) that keep the longer side within
// kPictureSide or kThumbnailSide pixels, and at least 1.
inline constexpr unsigned kPictureSide = 512;
inline constexpr unsigned kThumbnailSide = 96;
unsigned pictureScale(std::uint32_t rows, std::uint32_t columns, unsigned side);

}  // namespace keldorscan::keldormap
